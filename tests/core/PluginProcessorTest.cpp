/*
 * Drives a PluginProcessor as a host would, from construction through prepareToPlay and
 * processBlock to destruction, and checks what each step leaves in runtimeStatus, the engine and
 * the output buffer. The fixture owns one processor at a time, so a second makeProcessor()
 * destroys the first and leaves earlier references dangling. The tests call the processor directly
 * and read its atomics between calls, but the start-up timer fires only while the message loop is
 * pumped. A play head made on a test's stack is detached at the end of its use, because the
 * processor outlives the test body.
 */
#include "core/ProcessorFixture.h"
#include "plugin/capture/CaptureManager.h"
#include "plugin/engine/RealtimeManager.h"
#include "support/AudioThreadGuard.h"

#include <cmath>
#if JUCE_INTEL
 #include <xmmintrin.h>
#endif
#include <limits>

using korvo::test::AudioThreadGuard;
using korvo::test::FakePlayHead;
using korvo::test::ProcessorFixture;

namespace
{
// Buses are added in list order, so the first output given is the main one. An empty list yields a
// layout with no bus at all, which differs from one whose bus is disabled.
juce::AudioProcessor::BusesLayout layoutWithOutputs (std::initializer_list<juce::AudioChannelSet> outputs,
                                                      std::initializer_list<juce::AudioChannelSet> inputs = {})
{
    juce::AudioProcessor::BusesLayout layout;
    for (const auto& set : outputs)
        layout.outputBuses.add (set);
    for (const auto& set : inputs)
        layout.inputBuses.add (set);
    return layout;
}

float originalTempoOfTrack (PluginProcessor& p, int track)
{
    return p.track (track).originalTempo.originalTempo.load();
}

// The buffer's samples are not initialised, so this helper suits checks of state and not checks of
// the output.
void runBlock (PluginProcessor& p, int samples = 256)
{
    juce::AudioBuffer<float> buffer (2, samples);
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
}

// Runs the message loop until the one-second start-up timer has fired.
bool waitForStartupTimer (PluginProcessor& p)
{
    // Sixty slices of 50 ms allow three seconds, which leaves slack on a slow machine. The loop
    // ends as soon as the flag drops, and a timeout returns false.
    for (int i = 0; i < 60 && p.runtimeStatus.startupPending.load(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    return ! p.runtimeStatus.startupPending.load();
}
} // namespace

using PluginProcessorTest = ProcessorFixture;

TEST_F (PluginProcessorTest, BootsReadyWithTheDefaultSession)
{
    auto& p = makeProcessor();
    EXPECT_TRUE (p.runtimeStatus.ready.load());
    // Still pending because the message loop has not run since construction.
    EXPECT_TRUE (p.runtimeStatus.startupPending.load());
    EXPECT_NE (p.getRealtimeManager(), nullptr);
    EXPECT_EQ (reinterpret_cast<std::uintptr_t> (p.getRealtimeManager()) % 64, 0u);
    EXPECT_EQ (p.getName(), "Korvo Sampler");
    EXPECT_EQ (p.getNumPrograms(), 1);
    // Indices outside the single program, such as 5 and -1, give the same name instead of failing.
    for (const int index : { 0, 5, -1 })
        EXPECT_EQ (p.getProgramName (index), "Default");
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_TRUE (p.getParameters().isEmpty());
    EXPECT_EQ (p.getWrapperTypeName(), "Unknown Format");
    EXPECT_EQ (p.getInputLayoutDescription(), "Unknown Channel Layout");
    // Construction alone must leave no session folder on disk.
    EXPECT_FALSE (p.getCurrentSessionFolder().exists());
    EXPECT_EQ (p.preset.presetName.get(), "Default Preset");
    EXPECT_EQ (originalTempoOfTrack (p, 0), 120.0f);
}

TEST_F (PluginProcessorTest, BootWritesMissingBooleanSettingsAndAdoptsStoredOnes)
{
    {
        // The scope ends only the reference. The processor lives on in the fixture, so the
        // settings read below were written by start-up and not by its destructor.
        auto& p = makeProcessor();
        EXPECT_TRUE (p.runtimeStatus.fastResampleOnImport.load());
        EXPECT_FALSE (p.runtimeStatus.alwaysPromptOriginalTempo.load());
    }
    SettingsManager settings;
    EXPECT_EQ (settings.getValue (SettingsManager::fastResampleOnImportKey), "true");
    EXPECT_EQ (settings.getValue (SettingsManager::alwaysPromptOriginalTempoKey), "false");

    // Both stored values are the opposite of the defaults seen above, so the second processor can
    // pass only by reading them back.
    ASSERT_TRUE (settings.setValue (SettingsManager::fastResampleOnImportKey, "no"));
    ASSERT_TRUE (settings.setValue (SettingsManager::alwaysPromptOriginalTempoKey, "true"));
    auto& second = makeProcessor();
    EXPECT_FALSE (second.runtimeStatus.fastResampleOnImport.load()) << "anything but \"true\" is false";
    EXPECT_TRUE (second.runtimeStatus.alwaysPromptOriginalTempo.load());
}

TEST_F (PluginProcessorTest, AcceptsOnlyMonoOrStereoMainOutput)
{
    auto& p = makeProcessor();
    using Set = juce::AudioChannelSet;
    struct Case
    {
        juce::AudioProcessor::BusesLayout layout;
        bool accepted;
        const char* name;
    };
    // The output side alone decides: a 5.1 input passes beside a stereo output, while a stereo
    // input without an output fails. A disabled output is a bus without channels and the empty
    // list is no bus, and both are refused.
    const Case cases[] = {
        { layoutWithOutputs ({ Set::stereo() }), true, "stereo" },
        { layoutWithOutputs ({ Set::mono() }), true, "mono" },
        { layoutWithOutputs ({ Set::stereo() }, { Set::create5point1() }), true, "stereo with a 5.1 input" },
        { layoutWithOutputs ({ Set::create5point1() }), false, "5.1" },
        { layoutWithOutputs ({ Set::disabled() }), false, "disabled output" },
        { layoutWithOutputs ({}), false, "no output bus" },
        { layoutWithOutputs ({}, { Set::stereo() }), false, "input only" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (p.isBusesLayoutSupported (c.layout), c.accepted) << c.name;
}

TEST_F (PluginProcessorTest, PrepareRecordsGeometryClearsHeldNotesAndSynchronisesOnce)
{
    auto& p = makeProcessor();
    // Note 127 is the highest MIDI note, so a clearing loop that stops one short would be caught.
    p.runtimeStatus.heldNotes[60].store (true);
    p.runtimeStatus.heldNotes[127].store (true);
    // Compared as a difference, so the test does not depend on how often the engine synchronised
    // during construction.
    const auto syncsBefore = p.getRealtimeManager()->getSyncCount();

    // A size that is no power of two shows that the block size is kept as given and not rounded.
    p.prepareToPlay (96000.0, 333);

    EXPECT_EQ (p.runtimeStatus.sampleRate.load(), 96000.0f);
    EXPECT_EQ (p.runtimeStatus.preparedBlockSize.load(), 333);
    EXPECT_EQ (p.runtimeStatus.maxBlockSize.load(), 333);
    EXPECT_EQ (p.runtimeStatus.numChannels.load(), 2);
    for (const auto& note : p.runtimeStatus.heldNotes)
        EXPECT_FALSE (note.load());
    EXPECT_EQ (p.getRealtimeManager()->getSyncCount(), syncsBefore + 1);
    EXPECT_EQ (p.getLatencySamples(), 0);
}

TEST_F (PluginProcessorTest, EmptyBlocksTouchNeitherEngineNorBlockGeometry)
{
    auto& p = makeProcessor();
    p.prepareToPlay (48000.0, 512);
    const auto syncs = p.getRealtimeManager()->getSyncCount();
    const auto blockSize = p.runtimeStatus.currentBlockSize.load();

    juce::MidiBuffer midi;
    // The two ways to be empty: channels without samples, then 64 samples without channels.
    // Handling either as a normal block would overwrite currentBlockSize with 0 or 64 and
    // synchronise the engine.
    juce::AudioBuffer<float> noSamples (2, 0);
    p.processBlock (noSamples, midi);
    juce::AudioBuffer<float> noChannels (0, 64);
    p.processBlock (noChannels, midi);

    EXPECT_EQ (p.getRealtimeManager()->getSyncCount(), syncs);
    EXPECT_EQ (p.runtimeStatus.currentBlockSize.load(), blockSize);
}

TEST_F (PluginProcessorTest, BlocksClearTheOutputAndTrackGeometry)
{
    auto& p = makeProcessor();
    // prepareToPlay does not set the rate that getSampleRate() reports; a host wrapper sets it
    // first through this call. Without it the next block could see a host rate that differs from
    // the prepared one.
    p.setRateAndBufferSizeDetails (48000.0, 256);
    p.prepareToPlay (48000.0, 256);

    // Four times the prepared size, since the processor must cope with a block larger than
    // announced. The 0.25 fill makes sure that the silence checked below comes from processBlock
    // and not from the buffer.
    juce::AudioBuffer<float> buffer (2, 1024);
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 0.25f, 1024);
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);

    EXPECT_EQ (buffer.getMagnitude (0, 1024), 0.0f);
    EXPECT_EQ (p.runtimeStatus.currentBlockSize.load(), 1024);
    EXPECT_EQ (p.runtimeStatus.maxBlockSize.load(), 1024) << "a larger block raises the maximum";

    runBlock (p, 64);
    EXPECT_EQ (p.runtimeStatus.currentBlockSize.load(), 64);
    EXPECT_EQ (p.runtimeStatus.maxBlockSize.load(), 1024) << "a smaller block leaves it";
}

TEST_F (PluginProcessorTest, FollowsHostSampleRateChangesBeyondAHundredthOfAHertz)
{
    auto& p = makeProcessor();
    p.setRateAndBufferSizeDetails (44100.0, 256);
    p.prepareToPlay (44100.0, 256);

    // Only 0.005 Hz away, so the stored rate must stay. Floats near 44100 are about 0.0039 apart,
    // so an adopted 44100.005 would not compare equal to 44100.
    p.setRateAndBufferSizeDetails (44100.005, 256);
    runBlock (p);
    EXPECT_EQ (p.runtimeStatus.sampleRate.load(), 44100.0f);

    // No second prepareToPlay follows: the block itself has to notice the new rate.
    p.setRateAndBufferSizeDetails (48000.0, 256);
    runBlock (p);
    EXPECT_EQ (p.runtimeStatus.sampleRate.load(), 48000.0f);
}

TEST_F (PluginProcessorTest, HandsTheHostTransportToTheEngine)
{
    auto& p = makeProcessor();
    p.prepareToPlay (48000.0, 256);
    FakePlayHead head;
    p.setPlayHead (&head);

    // The tempo is present but zero, unlike a tempo the host leaves out, so the value itself has
    // to be rejected.
    head.info.setBpm (0.0);
    head.info.setIsPlaying (false);
    head.info.setPpqPosition (8.5);
    runBlock (p);
    // A reference to the engine's live transport, so each later check sees what the latest block
    // wrote.
    const auto& transport = p.getRealtimeManager()->hostTransport;
    EXPECT_TRUE (transport.positionAvailable);
    EXPECT_FALSE (transport.playing);
    EXPECT_EQ (transport.bpm, 0.0) << "a tempo of 0 counts as none";
    EXPECT_TRUE (transport.musicalPositionKnown);
    EXPECT_EQ (transport.ppqPosition, 8.5);
    // The rejected tempo leaves the last known one at 120, and only the validity flag tells that
    // no host has supplied it.
    EXPECT_EQ (p.lastHostTempo.load(), 120.0f);
    EXPECT_FALSE (p.hostTempoValid.load());

    // The play head still reports a stopped transport here, so playing can only come from the
    // offline flag.
    p.setNonRealtime (true);
    runBlock (p);
    EXPECT_TRUE (transport.playing) << "offline renders count as playing";
    EXPECT_TRUE (p.runtimeStatus.hostPlaying.load());
    p.setNonRealtime (false);

    head.info.setIsPlaying (true);
    // 93 differs from the active track's original tempo of 120, so the same block also raises the
    // mismatch flag.
    head.info.setBpm (93.0);
    runBlock (p);
    EXPECT_EQ (transport.bpm, 93.0);
    EXPECT_EQ (p.lastHostTempo.load(), 93.0f);
    EXPECT_TRUE (p.hostTempoValid.load());
    EXPECT_TRUE (p.runtimeStatus.tempoMismatch.load());

    // The play head now returns an empty position. The engine's tempo must fall from 93 to 0, so
    // that no stale value outlives the host's answer.
    head.answers = false;
    runBlock (p);
    EXPECT_FALSE (transport.positionAvailable);
    EXPECT_TRUE (transport.playing) << "a host that does not answer is treated as playing";
    EXPECT_EQ (transport.bpm, 0.0);
    EXPECT_FALSE (p.runtimeStatus.hostPositionAvailable.load());

    p.setPlayHead (nullptr);
}

#if JUCE_INTEL
TEST_F (PluginProcessorTest, LeavesTheCallersFloatingPointModeAsItWas)
{
    auto& p = makeProcessor();
    p.prepareToPlay (48000.0, 256);
    // The register holds the denormal and rounding modes as well as the sticky exception flags,
    // and all of it is compared. The host's own code runs on the same thread, so a mode changed
    // for the block must be put back.
    const auto before = _mm_getcsr();
    runBlock (p);
    EXPECT_EQ (_mm_getcsr(), before);
}
#endif

TEST_F (PluginProcessorTest, BlocksAfterTheFirstAllocateAndLockNothing)
{
    auto& p = makeProcessor();
    p.setRateAndBufferSizeDetails (48000.0, 512);
    p.prepareToPlay (48000.0, 512);
    FakePlayHead head;
    head.info.setBpm (128.0);
    p.setPlayHead (&head);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    // Room is reserved before the guard exists, so the MIDI buffer has no reason to grow while
    // allocations are counted. The first block also runs unguarded, which permits one-time work
    // there.
    midi.ensureSize (64);
    p.processBlock (buffer, midi);

    AudioThreadGuard guard;
    for (int i = 0; i < 200; ++i)
    {
        // Cycles through 0, 128, 256 and 384 samples, so empty blocks are covered too. The last
        // argument keeps the existing storage, which was made for 512; otherwise the test's own
        // resizing could be counted as an allocation.
        buffer.setSize (2, (i % 4) * 128, false, false, true);
        p.processBlock (buffer, midi);
    }
    EXPECT_EQ (guard.allocations(), 0);
    EXPECT_EQ (guard.deallocations(), 0);
    // Locks cannot be counted in every build, and the check is left out where they are not.
    if (AudioThreadGuard::locksCounted())
    {
        EXPECT_EQ (guard.locks(), 0);
    }
    p.setPlayHead (nullptr);
}

TEST_F (PluginProcessorTest, AdoptsTheHostTempoOfTheFirstSecondForTheActiveTrack)
{
    // Pages count from 1 and tracks from 0, so page 4 expects track 3. Page 0, the record page,
    // falls back to track 0.
    struct Case
    {
        const char* name;
        double hostBpm;
        int activePage;
        bool restore;
        int expectedTrack;
        float expectedTempo;
    };
    const Case cases[] = {
        { "90 BPM on page 1", 90.0, 1, false, 0, 90.0f },
        { "the record page addresses track 1", 90.0, 0, false, 0, 90.0f },
        { "page 4", 77.0, 4, false, 3, 77.0f },
        { "a restore in the first second wins", 90.0, 1, true, 0, 120.0f },
        { "0 BPM is ignored", 0.0, 1, false, 0, 120.0f },
        { "a negative tempo is ignored", -50.0, 1, false, 0, 120.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto& p = makeProcessor();
        p.activePage.activePage.store (c.activePage);
        p.prepareToPlay (48000.0, 256);
        FakePlayHead head;
        head.info.setBpm (c.hostBpm);
        p.setPlayHead (&head);
        // One block must run before the timer fires, as it is what passes the play head's tempo to
        // the processor.
        runBlock (p);
        // Even a null state of size 0 counts as a restore and keeps the 90 BPM from being adopted,
        // so the track stays at 120.
        if (c.restore)
            p.setStateInformation (nullptr, 0);

        ASSERT_TRUE (waitForStartupTimer (p));
        EXPECT_EQ (originalTempoOfTrack (p, c.expectedTrack), c.expectedTempo);
        // The tempo must reach one track only; the others keep the default.
        for (int t = 0; t < PluginProcessor::numTracks; ++t)
        {
            if (t != c.expectedTrack)
            {
                EXPECT_EQ (originalTempoOfTrack (p, t), 120.0f) << "track " << t;
            }
        }
        p.setPlayHead (nullptr);
    }
}

TEST_F (PluginProcessorTest, TempoMismatchFollowsTheActiveTrack)
{
    auto& p = makeProcessor();
    // Written directly, without a block, so the flag changes only when updateTempoMismatchFlag()
    // is called.
    p.lastHostTempo.store (120.0f);
    p.updateTempoMismatchFlag();
    EXPECT_FALSE (p.runtimeStatus.tempoMismatch.load());

    // Track 2 is shown on page 3. Its 100 BPM against the host's 120 is a mismatch, although track
    // 0 still agrees.
    p.track (2).originalTempo.originalTempo.store (100.0f);
    p.activePage.activePage.store (3);
    p.updateTempoMismatchFlag();
    EXPECT_TRUE (p.runtimeStatus.tempoMismatch.load());

    // Page 1 leads back to track 0, whose 120 matched at the start, so NaN is the only cause of
    // the mismatch here.
    p.lastHostTempo.store (std::numeric_limits<float>::quiet_NaN());
    p.activePage.activePage.store (1);
    p.updateTempoMismatchFlag();
    EXPECT_TRUE (p.runtimeStatus.tempoMismatch.load()) << "NaN never equals";
}

TEST_F (PluginProcessorTest, AFinishedTakeThatWasNeverImportedStaysOnDiskAfterUnload)
{
    auto& p = makeProcessor();
    const auto take = base.getChildFile ("Take 2026-12-21 10-00-00.wav");
    // The take only has to exist, so four bytes of text stand in for audio. Calling onTakeFinished
    // directly replaces a real recording.
    ASSERT_TRUE (take.replaceWithText ("RIFF"));

    p.getCaptureManager()->onTakeFinished (take);
    EXPECT_TRUE (p.runtimeStatus.captureTakeHeld.load());
    EXPECT_FALSE (p.runtimeStatus.captureTakeRendering.load());

    // Destroys the processor before TearDown would, so the file can be checked after the unload.
    // The reference p is dangling from here on.
    processor.reset();
    EXPECT_TRUE (take.existsAsFile()) << "the user's recording is not deleted with the instance";
}
