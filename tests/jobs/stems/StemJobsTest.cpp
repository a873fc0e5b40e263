// Stem jobs inside the plug-in with separations that stand in for the stem program: installing
// stems, following the stem mode with its crossfade, combinations, per-stem chops, failures and
// the user's cancel.
#include "jobs/JobFixture.h"
#include "files/ExportTestSupport.h"
#include "jobs/stems/FakeStemWorkers.h"
#include "plugin/engine/triggers/ChopRanking.h"
#include "plugin/jobs/stems/StemJobState.h"
#include "plugin/jobs/stems/StemJobs.h"
#include "support/AudioThreadGuard.h"
#include "support/InjectedAllocationFailure.h"

using namespace korvo::test;

namespace
{
// Adds to JobFixture a factory of fake stem workers and the helpers the tests share. A test sets
// the fake's flags, asks for a separation as the interface would, then runs blocks and the message
// thread until stemJobState shows the outcome.
class StemJobsTest : public JobFixture
{
protected:
    void SetUp() override
    {
        // The base goes first, since the lines after it already reach through engine and status().
        JobFixture::SetUp();
        workers = std::make_shared<FakeStemWorkers>();
        // The factory is in place before a test can ask for a separation. The test keeps its own
        // pointer to it, so it can hold, release or fail a job that is already under way.
        engine->stems().setWorkerFactory (workers);
        status().stemSeparationAvailable.store (true);
    }

    void loadTrack (int track)
    {
        // Two seconds of audio at 44.1 kHz. The track index goes into the file name, and the cache
        // tests rely on it: track 0 loads "loop 0.wav" and its folder becomes "Track 1 - loop 0".
        const auto file = files.writeWav ("loop " + juce::String (track) + ".wav", clickTrack (88200, 30000, 44100.0));
        ASSERT_TRUE (importAndWait (file, track));
    }

    int stemState (int track) { return status().stemJobState[(size_t) track].load(); }

    // Stops on failure as well as success, so a test that needs stems checks the state afterwards.
    // completeOnDisk is not accepted, which is why the test of a background track holds its writes
    // before it calls this.
    bool finishes (int track)
    {
        return runUntil ([&] { return stemState (track) == StemJobState::complete || stemState (track) == StemJobState::failed; });
    }

    // One block under the guard, then the message thread's turn outside it.
    void guardedStep (std::int64_t& allocations, std::int64_t& locks)
    {
        // Clearing the output and making the MIDI buffer happen before the guard exists, so the
        // counts hold only what processBlock does.
        output.clear();
        juce::MidiBuffer midi;
        {
            AudioThreadGuard guard;
            processor->processBlock (output, midi);
            // Frees count like allocations, and both totals are added to the caller's, so one
            // check at the end of a test covers all its guarded blocks.
            allocations += guard.allocations() + guard.deallocations();
            locks += guard.locks();
        }
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

    // Gives the largest absolute difference of two samples at the same place, so 0 means equal
    // audio. Two empty buffers also give 0, so a test that depends on audio being there checks its
    // length separately.
    static float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        // Buffers of different shape give a value so large that both the exact comparisons and
        // those with a tolerance fail, and no sample is read out of range.
        if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
            return 1.0e9f;
        auto worst = 0.0f;
        for (int c = 0; c < a.getNumChannels(); ++c)
            for (int i = 0; i < a.getNumSamples(); ++i)
                worst = std::max (worst, std::abs (a.getSample (c, i) - b.getSample (c, i)));
        return worst;
    }

    // Shared with the engine. The hold flags are set before a request and lifted later, which lets
    // a test stop a job at a known point.
    std::shared_ptr<FakeStemWorkers> workers;
};

// Goes from the full mix to one stem, to a combination and back, comparing the track's playing
// buffer with copies taken beforehand and adding up what each block allocates and locks.
TEST_F (StemJobsTest, ModesSwitchWithoutAllocatingAndACombinationPlaysTheSumOfItsStems)
{
    loadTrack (0);
    juce::AudioBuffer<float> fullMix;
    // A copy, because recordedBuffer holds whatever the current stem mode plays and changes with
    // each switch below.
    fullMix.makeCopyOf (trackState (0).recordedBuffer);
    ASSERT_TRUE (processor->requestStemSeparationFromUi (0));
    ASSERT_TRUE (finishes (0));
    ASSERT_EQ (stemState (0), StemJobState::complete);
    EXPECT_EQ (status().stemProgress[0].load(), 100);

    auto& state = trackState (0);
    juce::AudioBuffer<float> vocals, drums;
    vocals.makeCopyOf (state.stemSources[StemSlot::vocals]);
    drums.makeCopyOf (state.stemSources[StemSlot::drums]);
    ASSERT_EQ (drums.getNumSamples(), fullMix.getNumSamples()) << "stems are fitted to the track";

    std::int64_t allocations = 0, locks = 0;
    // Storing the mode is only a request. The switch is made while blocks run, and playingStemMode
    // tells which mode has really been taken.
    processor->trackStemMode (0).store (StemModes::drums);
    for (int block = 0; block < 3; ++block)
        guardedStep (allocations, locks);
    EXPECT_EQ (state.playingStemMode, StemModes::drums);
    EXPECT_EQ (largestDifference (state.recordedBuffer, drums), 0.0f);
    EXPECT_EQ (largestDifference (state.stemSources[StemSlot::fullMix], fullMix), 0.0f) << "the full mix waits in its source";

    // A combination's mode number is comboBase plus one bit for each stem in it, here vocals and
    // drums.
    const auto combination = StemModes::comboBase + StemModes::vocalsBit + StemModes::drumsBit;
    processor->trackStemMode (0).store (combination);
    // The sum of the two stems has to be ready before the switch can happen, so this waits up to
    // 200 blocks and stops at the first one that has taken the mode.
    for (int block = 0; block < 200 && state.playingStemMode != combination; ++block)
        guardedStep (allocations, locks);
    ASSERT_EQ (state.playingStemMode, combination);
    juce::AudioBuffer<float> sum;
    sum.makeCopyOf (vocals);
    for (int c = 0; c < sum.getNumChannels(); ++c)
        sum.addFrom (c, 0, drums, c, 0, sum.getNumSamples());
    // Single stems and the full mix must match exactly, while a sum is allowed a difference below
    // 0.000001 for rounding.
    EXPECT_LT (largestDifference (state.recordedBuffer, sum), 1.0e-6f);

    processor->trackStemMode (0).store (StemModes::fullMix);
    for (int block = 0; block < 3; ++block)
        guardedStep (allocations, locks);
    EXPECT_EQ (largestDifference (state.recordedBuffer, fullMix), 0.0f) << "back to the full mix";
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (locks, 0);
}

// Leaving a combination retires its audio, so with the free bin full the stem step holds the
// switch: nothing is freed on the audio thread, and the switch follows once the message thread,
// asked at once, has emptied the bin.
TEST_F (StemJobsTest, AFullFreeBinHoldsAStemSwitchUntilTheBinIsEmptied)
{
    loadTrack (0);
    ASSERT_TRUE (processor->requestStemSeparationFromUi (0));
    ASSERT_TRUE (finishes (0));
    auto& state = trackState (0);
    const auto combination = StemModes::comboBase + StemModes::vocalsBit + StemModes::drumsBit;
    processor->trackStemMode (0).store (combination);
    ASSERT_TRUE (runUntil ([&] { return state.playingStemMode == combination; }));

    // The bin is filled before the new mode is stored, so the first block that sees the request
    // already finds no room.
    fillFreeBin();
    processor->trackStemMode (0).store (StemModes::drums);
    std::int64_t allocations = 0, locks = 0;
    // Written out instead of calling guardedStep, which would give the message thread a turn after
    // each block and so a chance to empty the bin. The guard is declared last and therefore ends
    // before the MIDI buffer is destroyed.
    for (int block = 0; block < 3; ++block)
    {
        output.clear();
        juce::MidiBuffer midi;
        AudioThreadGuard guard;
        processor->processBlock (output, midi);
        allocations += guard.allocations() + guard.deallocations();
    }
    EXPECT_EQ (state.playingStemMode, combination) << "the switch waits for room";

    // The first turn of the message thread since the bin was filled. Only after it may the waiting
    // switch go through in the blocks below.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (engine->getFreeBin().getNumFull(), 0);
    for (int block = 0; block < 4; ++block)
        guardedStep (allocations, locks);
    EXPECT_EQ (state.playingStemMode, StemModes::drums);
    EXPECT_EQ (state.stemSources[StemSlot::combination].getNumSamples(), 0) << "the combination went to the bin";
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (locks, 0);
}

// Calls the switch directly and checks what it writes into voices and slice playback. No block
// runs between the setup and the checks, so the fade is seen before it has advanced.
TEST_F (StemJobsTest, ASwitchCrossfadesVoicesAndTheMainPlaybackFromTheOldAudioOver30ms)
{
    loadTrack (0);
    ASSERT_TRUE (processor->requestStemSeparationFromUi (0));
    ASSERT_TRUE (finishes (0));

    auto& state = trackState (0);
    auto& voice = engine->voiceSlots[3];
    // Slot 3 plays the track that switches and slot 4 plays another one, which shows that the
    // switch picks voices by their track and not merely by being in use.
    voice.state.store (VoiceSlot::playing);
    voice.voice.track = 0;
    auto& other = engine->voiceSlots[4];
    other.state.store (VoiceSlot::playing);
    other.voice.track = 1;
    engine->mainPlayback.running.store (true);
    // A recognisable position: the switch must record 1000 as the place where the main playback
    // changes over.
    state.playhead.store (1000);

    ASSERT_TRUE (engine->stems().slots().switchStemSource (0, StemModes::bass));
    // After the switch the full mix lies in its own source slot, so the address of that slot is
    // what the fading voices must point to. At 44100 samples a second, 0.03 s gives the 1323
    // samples expected below.
    const auto& oldAudio = state.stemSources[StemSlot::fullMix];
    EXPECT_EQ (voice.voice.previousSource, &oldAudio);
    EXPECT_EQ (voice.voice.crossfadeLength, 1323) << "30 ms at 44.1 kHz";
    EXPECT_EQ (voice.voice.crossfadeDone, 0);
    EXPECT_EQ (other.voice.previousSource, nullptr) << "another track's voice plays on";
    EXPECT_TRUE (state.slice.sourceSwitchPending);
    EXPECT_EQ (state.slice.previousSource, &oldAudio);
    EXPECT_EQ (state.slice.sourceSwitchTarget, 1000);
    EXPECT_FLOAT_EQ (state.slice.sourceSwitchFadeSeconds, 0.03f);
    EXPECT_TRUE (state.slice.sourceSwitchLinear);

    // Read after the switch that succeeded. The three refused calls below must leave it unchanged,
    // so a refusal has no effect on playback.
    const auto revision = state.playbackRevision.load();
    EXPECT_FALSE (engine->stems().slots().switchStemSource (0, StemModes::bass)) << "already playing";
    EXPECT_FALSE (engine->stems().slots().switchStemSource (0, 7)) << "no such mode";
    EXPECT_FALSE (engine->stems().slots().switchStemSource (0, StemModes::comboBase + 3)) << "no source holds it";
    EXPECT_EQ (state.playbackRevision.load(), revision);

    // Undoes the state set by hand, so that teardown does not meet voices and a pending source
    // switch that no real playback started.
    voice.state.store (VoiceSlot::free);
    other.state.store (VoiceSlot::free);
    engine->mainPlayback.running.store (false);
    state.slice.clearSourceSwitch();
}

// The stems are made while the track plays forwards and the track is reversed afterwards, so the
// stored drums run the wrong way when they are asked for.
TEST_F (StemJobsTest, StemsOfATrackReversedSinceAreTurnedAroundBeforeTheyPlay)
{
    loadTrack (0);
    ASSERT_TRUE (processor->requestStemSeparationFromUi (0));
    ASSERT_TRUE (finishes (0));
    auto& state = trackState (0);
    juce::AudioBuffer<float> drums;
    // Taken before the reversal, so this copy is known to run forwards and can be turned around
    // for the comparison.
    drums.makeCopyOf (state.stemSources[StemSlot::drums]);

    processor->trackIsReversed (0).store (true);
    // Storing the flag only asks for the reversal; state.isReversed tells when the track has
    // really turned. Choosing the stem earlier could test a stem switch on a track that still runs
    // forwards.
    ASSERT_TRUE (runUntil ([&] { return state.isReversed.load(); }));
    settle();
    processor->trackStemMode (0).store (StemModes::drums);
    ASSERT_TRUE (runUntil ([&] { return state.playingStemMode == StemModes::drums; }));
    // Turns the forward copy end to end, so its first sample is compared with the last one of the
    // stem as it was separated.
    drums.reverse (0, drums.getNumSamples());
    EXPECT_EQ (largestDifference (state.recordedBuffer, drums), 0.0f) << "the drums play backwards with the track";
    EXPECT_FALSE (engine->stems().isReorienting());
}

// The fake gives each stem a click at a place of its own, so a ranking made from the wrong stem,
// or stored in the wrong slot, shows up as a wrong position.
TEST_F (StemJobsTest, EachStemIsAnalysedIntoChopsOfItsOwn)
{
    loadTrack (0);
    // Chosen before the separation, so that the track's own chop points should follow the drums
    // once these are analysed.
    processor->trackStemMode (0).store (StemModes::drums);
    ASSERT_TRUE (processor->requestStemSeparationFromUi (0));
    ASSERT_TRUE (finishes (0));
    // Each try takes a new copy of the chop points, as a copy taken earlier would not show
    // rankings that arrive later. All four must be valid before any is read.
    ASSERT_TRUE (runUntil ([&] {
        const auto points = processor->copyChopPoints (0);
        return std::all_of (points.stemRankingValid.begin(), points.stemRankingValid.end(), [] (bool v) { return v; });
    }));
    settle();

    const auto points = processor->copyChopPoints (0);
    // Ranking slots count vocals, drums, other, bass; the fake's clicks are vocals, drums, bass, other.
    const std::array<double, 4> clickPercent { 20.0, 40.0, 80.0, 60.0 };
    for (size_t s = 0; s < 4; ++s)
    {
        const auto& ranking = points.stemTransientRankings[s];
        // The lowest priority number marks the strongest transient, hence the search for the
        // minimum.
        const auto strongest = std::min_element (ranking.begin(), ranking.end(),
                                                 [] (const ChopPoint& a, const ChopPoint& b) { return a.priority < b.priority; });
        // The clicks lie 20 points apart, so the tolerance of 2 cannot hide a mix-up: bass in the
        // slot of other would give 60 where 80 is expected.
        EXPECT_NEAR (strongest->positionPercent, clickPercent[s], 2.0) << "stem slot " << s;
    }
    ASSERT_TRUE (points.analysisValid);
    // Compares entry by entry, so the track's points must have the drum ranking's order as well as
    // its positions.
    const auto& drumRanking = chopRankingForStemMode (points, StemModes::drums, false);
    for (size_t i = 0; i < points.points.size(); ++i)
        EXPECT_EQ (points.points[i].positionPercent, drumRanking[i].positionPercent) << "the track chops by its drums";
}

// Covers the time in which a cache folder has files but no entry in the cache table yet, so that
// only the running write knows where it is.
TEST_F (StemJobsTest, LeavingASavedSessionEmptiesTheFolderOfATrackWithoutStemsWhileItsWriteRuns)
{
    loadTrack (0);
    // Set before the request, so the write cannot finish before the folder is looked at.
    workers->holdWrites.store (true);
    ASSERT_TRUE (processor->requestStemSeparationFromUi (0));
    ASSERT_TRUE (finishes (0));
    // The folder name counts tracks from 1 and adds the name of the loaded file without its
    // extension.
    const auto folder = processor->getSessionChild ("Stems").getChildFile ("Track 1 - loop 0");
    // Waits for a real file, since without one its absence after the clearing would prove nothing.
    ASSERT_TRUE (runUntil ([&] { return folder.getChildFile ("partial.flac").existsAsFile(); }));
    ASSERT_TRUE (status().stemCacheWriteActive.load());
    EXPECT_TRUE (processor->copyStemCacheTable().tracks[0].folderPath.isEmpty()) << "no entry while the write runs";

    engine->clearStemCacheFolders (true);
    EXPECT_FALSE (folder.getChildFile ("partial.flac").exists()) << "found through the running write";
    EXPECT_TRUE (engine->stems().cacheWrites().getRunningFolder().isEmpty());

    // Clearing the folder did not cancel the write: once released, it still puts its files there
    // and enters the track in the table.
    workers->holdWrites.store (false);
    ASSERT_TRUE (runUntil ([&] { return processor->copyStemCacheTable().tracks[0].stemsSaved; }));
    EXPECT_TRUE (folder.getChildFile ("Track 1 - loop 0 - Other.flac").existsAsFile()) << "the write goes on";
}

// Follows a track that is not the active one from complete to completeOnDisk. Its stems may leave
// memory only when the cache can give them back, so the held write must keep them there.
TEST_F (StemJobsTest, ABackgroundTrackKeepsItsStemsInMemoryUntilTheCacheHoldsThem)
{
    loadTrack (1);
    ASSERT_NE (engine->getActiveTrack(), 1);
    processor->trackStemMode (1).store (StemModes::drums);
    workers->holdWrites.store (true);
    ASSERT_TRUE (processor->requestStemSeparationFromUi (1));
    ASSERT_TRUE (finishes (1));
    // Gives a release that comes too early several chances to happen before the checks below.
    for (int i = 0; i < 5; ++i)
        step();

    auto& state = trackState (1);
    EXPECT_EQ (state.playingStemMode, StemModes::drums) << "a background track takes its stem mode at once";
    EXPECT_EQ (stemState (1), StemJobState::complete);
    EXPECT_GT (state.stemSources[StemSlot::vocals].getNumSamples(), 0) << "not written yet, so not released";

    workers->holdWrites.store (false);
    // The state changes to completeOnDisk once the write is through. The stem slots and the
    // combination are then empty, but the full mix keeps its slot.
    ASSERT_TRUE (runUntil ([&] { return stemState (1) == StemJobState::completeOnDisk; }));
    EXPECT_EQ (status().stemProgress[1].load(), 100);
    EXPECT_GT (state.stemSources[StemSlot::fullMix].getNumSamples(), 0) << "the full mix stays";
    for (const auto slot : { StemSlot::vocals, StemSlot::drums, StemSlot::other, StemSlot::bass, StemSlot::combination })
        EXPECT_EQ (state.stemSources[(size_t) slot].getNumSamples(), 0) << slot;
    EXPECT_TRUE (processor->copyStemCacheTable().tracks[1].stemsSaved);
}

// Stems the cache cannot keep still play, and that is said with the reason, once for each write:
// a reopened session would separate the track again.
TEST_F (StemJobsTest, AStemCacheNotKeptSaysSo)
{
    // The session folder has to exist first, because the first case puts a plain file at the very
    // path of its stems folder.
    const auto sessionFolder = processor->getOrCreateSessionFolder();
    ASSERT_TRUE (sessionFolder.isDirectory());
    const auto stems = sessionFolder.getChildFile ("Stems");
    // One way for a cache write to fail, with the reason the user must be told. An empty inTheWay
    // means that no file blocks the path.
    struct Case
    {
        const char* what;
        juce::File inTheWay; // a file where a folder must go
        juce::String reason;
        bool diskFull = false;
    };
    // The position in this array is also the track index, and the folder names depend on it: the
    // second case is track 1, loaded from "loop 1" and kept in "Track 2 - loop 1". Reordering the
    // cases means changing these names.
    const Case cases[] = {
        { "no stems folder can be made", stems, "The folder " + stems.getFullPathName() + " could not be made" },
        { "no track folder can be made", stems.getChildFile ("Track 2 - loop 1"),
          "The folder " + stems.getChildFile ("Track 2 - loop 1").getFullPathName() + " could not be made" },
        { "the disk is full", {}, "The disk is full: the stems could not be written to " + stems.getChildFile ("Track 3 - loop 2").getFullPathName(),
          true },
    };

    for (int t = 0; t < (int) std::size (cases); ++t)
    {
        const auto& c = cases[(size_t) t];
        SCOPED_TRACE (c.what);
        loadTrack (t);
        // The first case needs the stems folder to be missing; the others need it, so that they
        // fail at the track folder or at the writing itself.
        if (c.inTheWay != stems)
        {
            ASSERT_TRUE (stems.createDirectory());
        }
        if (c.inTheWay != juce::File())
        {
            ASSERT_TRUE (c.inTheWay.replaceWithText ("in the way"));
        }
        // The count before the request. The test waits for it to change and later expects exactly
        // one more, so a repeated report would fail.
        const auto told = status().stemCacheNotKept[(size_t) t].load();
        {
            std::unique_ptr<ScopedFileSizeLimit> full;
            // The limit stands in for a full disk and ends with this block, so it does not touch
            // the later checks or the separation after the loop. It is held by pointer because
            // only one case needs it.
            if (c.diskFull)
                full = std::make_unique<ScopedFileSizeLimit> (16 * 1024);
            ASSERT_TRUE (processor->requestStemSeparationFromUi (t));
            ASSERT_TRUE (runUntil ([&] { return status().stemCacheNotKept[(size_t) t].load() != told; })) << jobs().getLastFailure();
        }
        ASSERT_TRUE (settle());

        // Messages name tracks by letter while folders number them from 1, so index 2 is "Audio
        // Track C" here but "Track 3 - loop 2" on disk.
        const auto said = "The stems of Audio Track " + juce::String::charToString ((juce::juce_wchar) ('A' + t))
                        + " play but are not kept, so a reopened session separates the track again. " + c.reason;
        EXPECT_EQ (processor->getStemCacheNotKept (t), said);
        EXPECT_EQ (jobs().getLastFailure(), said) << "in the diagnostics report's log too";
        EXPECT_EQ (status().stemCacheNotKept[(size_t) t].load(), told + 1) << "said once";
        EXPECT_EQ (stemState (t), StemJobState::complete) << "the stems play from memory";
        EXPECT_GT (trackState (t).stemSources[StemSlot::drums].getNumSamples(), 0);
        EXPECT_FALSE (processor->copyStemCacheTable().tracks[(size_t) t].stemsSaved);
        EXPECT_FALSE (stems.getChildFile ("Track " + juce::String (t + 1) + " - loop " + juce::String (t)).isDirectory())
            << "nothing half written is left";
        // The file from the first case lies where the next case makes the stems folder, so leaving
        // it would break the cases that follow.
        if (c.inTheWay != juce::File())
            c.inTheWay.deleteFile();
    }

    // Stems of new audio that the cache keeps are not said to be lost.
    loadTrack (0);
    // Track 0 is the one whose first write failed, so this also shows that a later successful
    // write clears the old message.
    ASSERT_TRUE (processor->requestStemSeparationFromUi (0));
    ASSERT_TRUE (runUntil ([&] { return processor->copyStemCacheTable().tracks[0].stemsSaved; }));
    EXPECT_TRUE (processor->getStemCacheNotKept (0).isEmpty());
}

// Holds a separation, loads other audio into the same track and then lets the old result arrive.
// Neither the track nor the cache may take stems that no longer belong to the audio.
TEST_F (StemJobsTest, NewAudioDuringASeparationDropsItsStems)
{
    loadTrack (0);
    workers->hold.store (true);
    ASSERT_TRUE (processor->requestStemSeparationFromUi (0));
    // The count shows that the fake has been entered, so the import below meets a running
    // separation and not one still waiting to start.
    ASSERT_TRUE (runUntil ([&] { return workers->separations.load() == 1; }));

    const auto other = files.writeWav ("other.wav", clickTrack (50000, 9000, 44100.0));
    ASSERT_TRUE (importAndWait (other, 0));
    workers->hold.store (false);
    // Waits for the old job to end, since the checks mean nothing until its result has had the
    // chance to be installed.
    ASSERT_TRUE (runUntil ([&] { return engine->stems().isIdle(); }));
    settle();
    EXPECT_EQ (stemState (0), StemJobState::idle);
    EXPECT_EQ (trackState (0).stemSources[StemSlot::vocals].getNumSamples(), 0);
    // The new file has 50000 samples and the old one 88200, so the length tells which audio the
    // track holds.
    EXPECT_EQ (trackState (0).recordedBuffer.getNumSamples(), 50000);
    EXPECT_FALSE (processor->copyStemCacheTable().tracks[0].stemsSaved) << "stems of the old audio are not cached";
}

// Both tracks have saved stems and only the second has a stem mode that plays one, so closing must
// treat their folders differently.
TEST_F (StemJobsTest, ClosingTheInstanceEmptiesTheCacheFoldersOfTracksThatPlayNoStems)
{
    loadTrack (0);
    loadTrack (1);
    processor->trackStemMode (1).store (StemModes::bass);
    for (const auto track : { 0, 1 })
    {
        ASSERT_TRUE (processor->requestStemSeparationFromUi (track));
        ASSERT_TRUE (runUntil ([&] { return processor->copyStemCacheTable().tracks[(size_t) track].stemsSaved; }));
    }
    // The paths are worked out while the processor exists, because they are needed after it has
    // been destroyed.
    const auto stems = processor->getSessionChild ("Stems");
    const auto unused = stems.getChildFile ("Track 1 - loop 0");
    const auto used = stems.getChildFile ("Track 2 - loop 1");
    // Shows that the folder had stems in it, so finding it empty later is the work of the closing.
    ASSERT_TRUE (unused.getChildFile ("Track 1 - loop 0 - Vocals.flac").existsAsFile());

    // Destroying the processor does the cleaning up. engine is cleared at once so that nothing
    // afterwards reaches through it.
    processor.reset();
    engine = nullptr;
    EXPECT_EQ (unused.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    EXPECT_TRUE (used.getChildFile ("Track 2 - loop 1 - Bass.flac").existsAsFile()) << "a track that plays its bass keeps them";
}

// A failed separation must free the job for the next request, pass on the worker's reason and
// leave audio, stems and cache alone.
TEST_F (StemJobsTest, AFailureEndsTheJobWithAMessageAndLeavesTheTrackAsItWas)
{
    loadTrack (0);
    juce::AudioBuffer<float> before;
    before.makeCopyOf (trackState (0).recordedBuffer);
    // The worker's own words. The message below puts the track's name in front and keeps this text
    // unchanged.
    workers->failWith = "the stem program ended early with exit code 7 during the separation";

    ASSERT_TRUE (processor->requestStemSeparationFromUi (0));
    ASSERT_TRUE (finishes (0));
    settle();
    EXPECT_EQ (stemState (0), StemJobState::failed);
    EXPECT_EQ (status().stemProgress[0].load(), 0);
    EXPECT_EQ (engine->stems().getCurrentStemSeparationTrack(), -1) << "nothing stays busy";
    EXPECT_TRUE (engine->stems().isIdle());
    EXPECT_EQ (jobs().getLastFailure(),
               "The stems of Audio Track A could not be made: the stem program ended early with exit code 7 during the separation");
    EXPECT_EQ (largestDifference (trackState (0).recordedBuffer, before), 0.0f);
    EXPECT_EQ (trackState (0).stemSources[StemSlot::drums].getNumSamples(), 0);
    EXPECT_FALSE (processor->copyStemCacheTable().tracks[0].stemsSaved) << "nothing is cached";

    workers->failWith.clear();
    ASSERT_TRUE (processor->requestStemSeparationFromUi (0));
    // Waits for complete itself, because finishes would also be content with a failed state.
    EXPECT_TRUE (runUntil ([&] { return stemState (0) == StemJobState::complete; })) << "a later request succeeds";
}

// Running out of memory while the job copies the track's audio for the separation ends the job
// with a message; nothing stays busy, and with memory back the next request succeeds.
TEST_F (StemJobsTest, AnAllocationFailureEndsTheJobWithAMessageAndNothingStaysBusy)
{
    if (! InjectedAllocationFailure::supported())
        GTEST_SKIP() << "the sanitizers own the C allocator";

    loadTrack (0);
    {
        // The copy takes 88200 samples x 2 channels x 4 bytes = 705600 bytes, above the limit of
        // 524288, so it is refused while smaller requests pass. The surrounding braces give the
        // memory back before the second request.
        InjectedAllocationFailure outOfMemory (512 * 1024, 0); // the copy is 705 KB
        ASSERT_TRUE (processor->requestStemSeparationFromUi (0));
        ASSERT_TRUE (finishes (0));
        settle();
        // Proves that an allocation was really refused, so the failure does not come from
        // something else.
        EXPECT_GT (outOfMemory.refusals(), 0);
    }
    EXPECT_EQ (stemState (0), StemJobState::failed);
    // The job ended while preparing its input, before any worker was asked to separate.
    EXPECT_EQ (workers->separations.load(), 0);
    EXPECT_EQ (engine->stems().getCurrentStemSeparationTrack(), -1);
    EXPECT_TRUE (engine->stems().isIdle());
    EXPECT_EQ (jobs().getLastFailure(), "The stems of Audio Track A could not be made: the audio is too large for the memory available.");

    ASSERT_TRUE (processor->requestStemSeparationFromUi (0));
    EXPECT_TRUE (runUntil ([&] { return stemState (0) == StemJobState::complete; }));
}

// Takes one cancel through three situations: a track waiting in line, the track being separated
// and a request put off by other work. The count of separations shows that none of them starts
// again.
TEST_F (StemJobsTest, AUsersCancelHoldsAgainstWaitingRunningAndDeferredRequests)
{
    loadTrack (0);
    loadTrack (1);
    loadTrack (2);
    workers->hold.store (true);

    ASSERT_TRUE (processor->requestStemSeparationFromUi (0));
    ASSERT_TRUE (runUntil ([&] { return workers->separations.load() == 1; }));
    // Asked twice on purpose: a repeated request must not leave a second entry that survives the
    // cancel.
    ASSERT_TRUE (processor->requestStemSeparationFromUi (1));
    ASSERT_TRUE (processor->requestStemSeparationFromUi (1));
    for (int i = 0; i < 5; ++i)
        step();
    EXPECT_EQ (stemState (1), StemJobState::processing) << "waits behind track A";

    // Cancelling the waiting track and the running one: both go idle and neither comes back.
    ASSERT_TRUE (processor->requestStemSeparationCancelFromUi (1));
    // The waiting track has been cancelled already, so ending track A leaves nothing to start. The
    // fake is still held here, which means the cancel has to free the job without waiting for the
    // worker to be released.
    ASSERT_TRUE (processor->requestStemSeparationCancelFromUi (0));
    ASSERT_TRUE (runUntil ([&] { return engine->stems().getCurrentStemSeparationTrack() == -1; }));
    settle();
    EXPECT_EQ (stemState (0), StemJobState::idle);
    EXPECT_EQ (stemState (1), StemJobState::idle);
    EXPECT_EQ (workers->separations.load(), 1) << "the waiting track was never separated";
    EXPECT_EQ (trackState (0).stemSources[StemSlot::vocals].getNumSamples(), 0) << "the stale result was dropped";

    // A request deferred behind busy work, then cancelled, does not restart when the work ends.
    workers->hold.store (false);
    // Plays the part of other work that keeps the separation from starting.
    status().trackClearActive.store (true);
    ASSERT_TRUE (processor->requestStemSeparationFromUi (2));
    // This pair of conditions marks a deferred request: the track shows processing although no
    // track is being separated.
    ASSERT_TRUE (runUntil ([&] { return engine->stems().getCurrentStemSeparationTrack() == -1 && stemState (2) == StemJobState::processing; }));
    ASSERT_TRUE (processor->requestStemSeparationCancelFromUi (2));
    for (int i = 0; i < 5; ++i)
        step();
    status().trackClearActive.store (false);
    // With the obstacle gone, these steps give a request that wrongly survived the cancel time to
    // start.
    for (int i = 0; i < 20; ++i)
        step();
    EXPECT_EQ (stemState (2), StemJobState::idle);
    EXPECT_EQ (workers->separations.load(), 1);

    // Asking again from the interface lifts the cancel.
    ASSERT_TRUE (processor->requestStemSeparationFromUi (2));
    ASSERT_TRUE (finishes (2));
    EXPECT_EQ (stemState (2), StemJobState::complete);
}
} // namespace

namespace
{
// Fills the engine's queue to the message thread, as a burst of audio-thread callbacks would.
void fillMessageThreadQueue (MessageThreadCallbackFifo& fifo)
{
    // Marks this thread as the audio thread while it posts, as the queue takes callbacks from that
    // side. The loop ends when post returns false, which means full, and the empty callbacks do
    // nothing when they run.
    const ScopedAudioThreadId stamp (fifo.audioThreadIdStamp());
    while (fifo.post ([] {}))
    {
    }
}

// The end of a cache write is news for the message thread. If the queue has no room for it, it
// must be kept and sent again, or the table would never list the saved stems.
TEST_F (StemJobsTest, AFinishedCacheWriteIsRecordedEvenWhenTheQueueToTheMessageThreadIsFull)
{
    loadTrack (0);
    workers->holdWrites.store (true);
    ASSERT_TRUE (processor->requestStemSeparationFromUi (0));
    ASSERT_TRUE (finishes (0));
    ASSERT_TRUE (runUntil ([&] { return status().stemCacheWriteActive.load(); }));

    // The write ends while every block finds the queue full; a few more blocks then find it full
    // too. Half a minute is for a hung write only.
    workers->holdWrites.store (false);
    auto& fifo = engine->getMessageThreadCallbacks();
    const auto giveUpAt = juce::Time::getMillisecondCounter() + 30000;
    for (int blocksAfterTheWrite = 0; blocksAfterTheWrite < 50 && juce::Time::getMillisecondCounter() < giveUpAt;)
    {
        // Filled again before every block, because the message thread's turn at the end of the
        // loop can empty the queue.
        fillMessageThreadQueue (fifo);
        output.clear();
        juce::MidiBuffer midi;
        processor->processBlock (output, midi);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        // Counts only blocks that run after the write has ended, so all 50 of them have the
        // finished write to report and find no room.
        blocksAfterTheWrite += status().stemCacheWriteActive.load() ? 0 : 1;
    }
    // Tells a write that ended from a loop that ran out of time, which would make the next check
    // meaningless.
    EXPECT_FALSE (status().stemCacheWriteActive.load());
    EXPECT_FALSE (processor->copyStemCacheTable().tracks[0].stemsSaved) << "not recorded while nothing gets through";

    // Nothing fills the queue any more, so the news that was held back gets through and the entry
    // appears.
    ASSERT_TRUE (runUntil ([&] { return processor->copyStemCacheTable().tracks[0].stemsSaved; }, 30000));
    EXPECT_TRUE (engine->stems().cacheWrites().getRunningFolder().isEmpty());
}
} // namespace
