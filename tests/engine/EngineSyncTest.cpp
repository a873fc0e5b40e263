/*
 * Drives the engine one block at a time and checks the state it is left with. A test writes to the
 * processor (snapshots, atomics, racks, requests), then calls syncFromProcessor for the engine's
 * synchronisation alone or processBlock for the whole host callback, and reads the engine's track
 * states, voice slots or published status directly. A model change therefore shows in the engine
 * after such a call, not at the setter. Some tests plant voice, note or playback flags by hand, so
 * that a rule can be checked without playing audio up to it. Where real-time behaviour matters, a
 * guard counts the allocations and locks made while it is in scope.
 */
#include "dsp/effects/ChainTestHelpers.h"
#include "engine/EngineFixture.h"
#include "plugin/dsp/effects/EffectsChain.h"
#include "plugin/dsp/stretch/TrackStretcher.h"
#include "plugin/engine/RealtimeManager.h"
#include "plugin/jobs/BackgroundJobs.h"
#include "support/AudioThreadGuard.h"

using korvo::test::EngineFixture;

namespace
{
class EngineSyncTest : public EngineFixture
{
protected:
    // Points at 10, 20, ... 90 percent, ranked in list order; the unused entries rank last.
    static Model::ChopPoints ninePoints()
    {
        Model::ChopPoints points;
        points.analysisValid = true;
        for (int i = 0; i < numChopPoints; ++i)
        {
            // The percent and the priority rise together, so a chop count of n should pick the
            // first n points: index 3 is 40 percent with priority 4.
            points.points[(size_t) i].positionPercent = i < 9 ? 10.0 * (i + 1) : 100.0;
            points.points[(size_t) i].priority = i < 9 ? i + 1 : 1000;
        }
        return points;
    }
};

TEST_F (EngineSyncTest, ChopPositionsAreRebuiltOnlyWhenTheirSourcesChange)
{
    auto& p = *processor;
    auto& state = engine->getTrackEngineState (2);
    p.trackChopCount (2).store (4);
    p.setChopPoints (2, ninePoints());
    engine->syncFromProcessor();
    ASSERT_EQ (state.numChopPositions, 4);
    EXPECT_DOUBLE_EQ (state.chopPositions[3], 40.0);

    // A snapshot whose revision did not move is not read again.
    state.chopPositions[0] = -1.0;
    // The -1.0 written into the engine's own copy is a marker: a rebuild would put 10.0 back, so
    // its survival shows that this sync left the positions alone.
    engine->syncFromProcessor();
    EXPECT_DOUBLE_EQ (state.chopPositions[0], -1.0);

    // The count is stored apart from the points' snapshot, so it has to trigger a rebuild by
    // itself. The marker giving way to 10.0 proves that the whole list was rebuilt, not just
    // extended from four to six.
    p.trackChopCount (2).store (6);
    engine->syncFromProcessor();
    EXPECT_EQ (state.numChopPositions, 6) << "a new chop count rebuilds the positions";
    EXPECT_DOUBLE_EQ (state.chopPositions[0], 10.0);

    Model::SavedChops pool;
    pool.count = 1;
    pool.chops[0].startPercent = 15.0;
    pool.chops[0].endPercent = 35.0;
    // Six points stand at 10 to 60 percent. The chop from 15 to 35 covers 20 and 30, which leaves
    // 10, 40, 50 and 60: four positions, with 40 now at index 1.
    p.setSavedChops (2, pool);
    engine->syncFromProcessor();
    EXPECT_EQ (state.numChopPositions, 4) << "points inside a saved chop do not cut the track";
    EXPECT_DOUBLE_EQ (state.chopPositions[1], 40.0);
}

TEST_F (EngineSyncTest, SavedChopsAreCopiedWithTheOffsetsTheirPlaybackModeLetsThrough)
{
    auto& p = *processor;
    Model::SavedChops pool;
    pool.count = 3;
    for (int i = 0; i < 3; ++i)
    {
        auto& chop = pool.chops[(size_t) i];
        // The loop index doubles as the playback mode, so chop i is the sample for mode i. The
        // four offsets are the same in each chop and lie beyond what the engine accepts, so one
        // sync shows both the limits and the mode's filter.
        chop.playbackMode = i;
        chop.speedSemitoneOffset = 30.0f;
        chop.pitchSemitoneOffset = -30.0f;
        chop.bpmPlusMinusOffset = 200.0f;
        chop.volumeDbOffset = 20.0f;
    }
    p.setSavedChops (5, pool);
    engine->syncFromProcessor();

    const auto& state = engine->getTrackEngineState (5);
    ASSERT_EQ (state.numSavedChops, 3);
    struct Expected
    {
        float speed, pitch, tempo, volume;
        bool automated;
    };
    // Limits turn 30 semitones into 24, -30 into -24, a tempo offset of 200 into 120 and 20 dB
    // into 12. Mode 0 additionally drops speed and volume to zero but lets pitch and tempo
    // through; modes 1 and 2 pass the same values and differ in the automated flag.
    const Expected expected[] = { { 0.0f, -24.0f, 120.0f, 0.0f, false },
                                  { 24.0f, -24.0f, 120.0f, 12.0f, false },
                                  { 24.0f, -24.0f, 120.0f, 12.0f, true } };
    for (int mode = 0; mode < 3; ++mode)
    {
        const auto& copy = state.savedChops[(size_t) mode];
        const auto& e = expected[mode];
        EXPECT_FLOAT_EQ (copy.chop.speedSemitoneOffset, e.speed) << "mode " << mode;
        EXPECT_FLOAT_EQ (copy.chop.pitchSemitoneOffset, e.pitch) << "mode " << mode;
        EXPECT_FLOAT_EQ (copy.chop.bpmPlusMinusOffset, e.tempo) << "mode " << mode;
        EXPECT_FLOAT_EQ (copy.chop.volumeDbOffset, e.volume) << "mode " << mode;
        EXPECT_EQ (copy.automated, e.automated) << "mode " << mode;
    }
}

TEST_F (EngineSyncTest, ChopFramesBecomeStartAndEndPercentsAndTheRestIsCleared)
{
    auto& p = *processor;
    Model::ChopFrames frames;
    frames.count = 2;
    frames.frames[0].startPercent = 5.0;
    frames.frames[0].spanPercent = 10.0;
    frames.frames[1].startPercent = 50.0;
    frames.frames[1].spanPercent = 25.0;
    // The model stores a start and a span, the engine a start and an end: 50 plus 25 gives 75 for
    // the second frame.
    p.setChopFrames (1, frames);
    engine->syncFromProcessor();

    auto& state = engine->getTrackEngineState (1);
    ASSERT_EQ (state.numFrames, 2);
    EXPECT_DOUBLE_EQ (state.frames[1].startPercent, 50.0);
    EXPECT_DOUBLE_EQ (state.frames[1].endPercent, 75.0);

    // Just the count drops; the model's second frame still holds 50 and 25. The engine must go by
    // the count and zero its own entry, or the old end of 75 would remain behind it. The reference
    // taken above sees the new state after the sync.
    frames.count = 1;
    p.setChopFrames (1, frames);
    engine->syncFromProcessor();
    EXPECT_EQ (state.numFrames, 1);
    EXPECT_DOUBLE_EQ (state.frames[1].endPercent, 0.0);
}

TEST_F (EngineSyncTest, ATaskQueuedBeforeTheBlockActsBeforeTheBlockReadsTheModel)
{
    auto& p = *processor;
    p.trackChopCount (0).store (3);
    // The count is 3 when the task is queued and 7 once it has run. Had the sync read the model
    // before running its tasks, the engine would hold 3 for this block. The task captures the
    // processor by reference, which is fine here because it runs within the test body.
    ASSERT_TRUE (engine->queueTask ([&p] (RealtimeManager&) { p.trackChopCount (0).store (7); }));
    engine->syncFromProcessor();
    EXPECT_EQ (engine->getTrackEngineState (0).chopCount, 7);
}

// The body runs no block of its own, so it relies on the fixture's set-up having done so. The
// buffer length of 480000 samples is ten seconds at 48000 Hz.
TEST_F (EngineSyncTest, TheFirstBlockBuildsEveryProcessingObjectAndSizesTheBuffers)
{
    for (int n = 0; n < RealtimeManager::numTracks; ++n)
    {
        const auto& state = engine->getTrackEngineState (n);
        ASSERT_NE (state.stretcher, nullptr);
        EXPECT_NE (state.effectsChain, nullptr);
        EXPECT_NE (state.reverb, nullptr);
        EXPECT_NE (engine->voiceEffectsChains[(size_t) n], nullptr);
        EXPECT_EQ (state.recordedBuffer.getNumSamples(), 480000) << "ten seconds until audio is loaded";
        EXPECT_EQ (state.recordedLength.load(), 0);
    }
    for (const auto& slot : engine->voiceSlots)
        EXPECT_NE (slot.voice.stretcher, nullptr);
    EXPECT_NE (engine->outputLimiter, nullptr);
    EXPECT_NE (engine->voiceBusLimiter, nullptr);
    // Two octaves up reads the source four times as fast, so a block of 512 output samples needs
    // 2048 samples of input.
    EXPECT_GE (engine->stretchScratch.getNumSamples(), 4 * 512) << "room for two octaves up";
    EXPECT_EQ (engine->stretchScratch.getNumChannels(), 16);
    EXPECT_FALSE (engine->needsFullReconfigure);
}

// A delay line is two seconds of every channel and the reverb's engines and the modulation units'
// lines add about 0.6 MB more; eighteen chains held them all whatever their racks. Now a chain
// holds what its rack plays: taken up with the rack on the audio thread, or made at prepare for a
// rack already in place, and kept when the rack switches it off.
TEST_F (EngineSyncTest, OnlyTheChainsOfARackThatPlaysAUnitHoldItsStorage)
{
    // Folds a track's two chains, its own and the one for its voices, into one string. When they
    // agree the shared text is returned; when they differ both are joined, which matches none of
    // the expected values, so each comparison below checks both chains.
    const auto held = [this] (int track) {
        const auto own = effects_test::heldStorage (*engine->getTrackEngineState (track).effectsChain);
        const auto voices = effects_test::heldStorage (*engine->voiceEffectsChains[(size_t) track]);
        return own == voices ? own : own + " / voices: " + voices;
    };
    for (int t = 0; t < RealtimeManager::numTracks; ++t)
        EXPECT_EQ (held (t), "") << t;

    auto& p = *processor;
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    // One block runs before the racks change, so the guarded block below differs from it by the
    // new racks.
    p.processBlock (buffer, midi);
    Model::EffectsRack echo, plate, swirl;
    echo.DelayEnabled = true;
    plate.ReverbEnabled = true;
    plate.ReverbType = 2;
    swirl.ChorusEnabled = true;
    swirl.shown[(size_t) EffectTypes::flanger] = true;
    swirl.FlangerEnabled = true;
    p.setEffectsRack (3, echo);
    p.setEffectsRack (4, plate);
    p.setEffectsRack (6, swirl);
    {
        // The guard's scope holds the block and the reading of its counters, nothing else: the
        // setters before it and the string building in held after it may allocate freely. Releases
        // are counted too, since freeing memory on the audio thread is as unwelcome as taking it.
        korvo::test::AudioThreadGuard guard;
        p.processBlock (buffer, midi);
        EXPECT_EQ (guard.allocations(), 0);
        EXPECT_EQ (guard.deallocations(), 0);
    }
    EXPECT_EQ (held (3), "delay") << "taken up with the rack that needs it";
    EXPECT_EQ (held (4), "plate") << "the engine of the rack's type alone";
    EXPECT_EQ (held (6), "chorus flanger");
    EXPECT_EQ (held (2), "");

    auto plateOff = plate;
    plateOff.ReverbEnabled = false;
    p.setEffectsRack (4, plateOff);
    p.processBlock (buffer, midi);
    EXPECT_EQ (held (4), "plate") << "kept when the rack switches it off";

    // A rack in place before the host prepares gets its storage at prepare; held storage is kept.
    p.setEffectsRack (5, echo);
    // Both the rate and the block size change here. Track 4's rack still has its reverb switched
    // off, so its plate shows that preparing again keeps storage already held, while track 5 gets
    // its delay without a block having run.
    p.prepareToPlay (44100.0, 256);
    EXPECT_EQ (held (3), "delay");
    EXPECT_EQ (held (4), "plate");
    EXPECT_EQ (held (5), "delay");
    EXPECT_EQ (held (0), "");
}

TEST_F (EngineSyncTest, TheSoundingTrackPublishesItsEffectiveTempoAndTotalPitch)
{
    auto& p = *processor;
    struct Case
    {
        float speed, pitch, tempoOffset, originalTempo;
        float effectiveTempo, totalPitch;
    };
    // Tempo starts from the original one: 12 semitones of speed double 90 to 180, and an offset of
    // 30 lifts 120 to 150. The last row would land at or below zero and is held at 0.01. Total
    // pitch is speed plus pitch in semitones.
    const Case cases[] = {
        { 0.0f, 0.0f, 0.0f, 120.0f, 120.0f, 0.0f },
        { 12.0f, 0.0f, 0.0f, 90.0f, 180.0f, 12.0f },   // speed doubles tempo and raises pitch
        { 0.0f, 5.0f, 30.0f, 120.0f, 150.0f, 5.0f },
        { -48.0f, 0.0f, -120.0f, 120.0f, 0.01f, -48.0f }, // the tempo never reaches zero
    };
    for (const auto& c : cases)
    {
        // Each row overwrites all four inputs of track 0, so no row depends on the one before it.
        p.trackSpeed (0).store (c.speed);
        p.trackPitch (0).store (c.pitch);
        p.trackTempoOffset (0).store (c.tempoOffset);
        p.trackOriginalTempo (0).store (c.originalTempo);
        engine->syncFromProcessor();
        EXPECT_NEAR (p.runtimeStatus.effectiveTempo.load(), c.effectiveTempo, 1e-3f) << "speed " << c.speed;
        EXPECT_FLOAT_EQ (p.runtimeStatus.totalPitch.load(), c.totalPitch) << "speed " << c.speed;
        const auto& state = engine->getTrackEngineState (0);
        // The ratio is the original tempo over the effective one: 0.5 for the second row, 0.8 for
        // the third, but 12000 for the last. The tolerance is scaled by the ratio because a fixed
        // one could not suit both ends.
        EXPECT_NEAR (state.timeRatio, c.originalTempo / c.effectiveTempo, 1e-3f * state.timeRatio);
        EXPECT_FLOAT_EQ (state.stretcher->getPitchSemitones(), c.totalPitch);
    }
}

TEST_F (EngineSyncTest, AStopRequestReleasesEveryVoiceAndClearsHeldNotesInTheSameBlock)
{
    auto& p = *processor;
    for (int v : { 1, 6 })
    {
        // The slots are marked as playing by hand, with looping on, and the flags below start
        // opposite to the expected result, so each later check proves a change made by the sync.
        engine->voiceSlots[(size_t) v].state.store (VoiceSlot::playing);
        engine->voiceSlots[(size_t) v].voice.loop = true;
    }
    engine->noteSlots[64].active = true;
    p.runtimeStatus.heldNotes[64].store (true);
    p.runtimeStatus.playbackStopped.store (false);
    p.runtimeStatus.stopRequested.store (true);

    engine->syncFromProcessor();
    EXPECT_FALSE (p.runtimeStatus.stopRequested.load()) << "the request is taken";
    EXPECT_TRUE (p.runtimeStatus.playbackStopped.load());
    for (int v : { 1, 6 })
    {
        // A single sync takes the voices as far as releasing, not back to a free slot. The loop
        // flag has to fall with it, as a releasing voice should not start its span again.
        EXPECT_EQ (engine->voiceSlots[(size_t) v].state.load(), VoiceSlot::releasing);
        EXPECT_FALSE (engine->voiceSlots[(size_t) v].voice.loop);
    }
    EXPECT_FALSE (engine->noteSlots[64].active);
    EXPECT_FALSE (p.runtimeStatus.heldNotes[64].load());
}

TEST_F (EngineSyncTest, ASampleRateChangeStopsThePlaybackAndMarksOtherLoadedTracksForResampling)
{
    auto& p = *processor;
    // A nonzero length makes these tracks count as loaded, and their source rate of 48000 no
    // longer fits once the host asks for 96000. Track 0 is the sounding one, track 4 stands for
    // the others.
    for (int n : { 0, 4 })
    {
        auto& state = engine->getTrackEngineState (n);
        state.recordedLength.store (1000);
        state.sourceSampleRate = 48000.0f;
    }
    engine->mainPlayback.running.store (true);
    engine->mainPlayback.ending.store (true);

    // No block follows, so everything checked below has to be done by the preparation itself,
    // including the new rate in the stretchers of tracks and voices.
    p.prepareToPlay (96000.0, 512);
    EXPECT_FALSE (engine->mainPlayback.running.load());
    EXPECT_FALSE (engine->mainPlayback.ending.load());
    EXPECT_TRUE (engine->getTrackEngineState (4).resamplePending);
    EXPECT_FALSE (engine->getTrackEngineState (0).resamplePending) << "the sounding track resamples at once";
    EXPECT_FLOAT_EQ (engine->getTrackEngineState (0).stretcher->getSampleRate(), 96000.0f);
    EXPECT_FLOAT_EQ (engine->voiceSlots[3].voice.stretcher->getSampleRate(), 96000.0f);
}

TEST_F (EngineSyncTest, APlaybackModeChangeWhilePlayingWaitsForTheRestart)
{
    auto& p = *processor;
    engine->mainPlayback.running.store (true);
    // Flips between 0 and 1 instead of storing a fixed mode, so that it is a real change whatever
    // the default is.
    p.playbackMode.playbackMode.store (p.playbackMode.playbackMode.load() == 0 ? 1 : 0);
    engine->syncFromProcessor();
    EXPECT_TRUE (engine->mainPlayback.restart.isPending());
    EXPECT_EQ (engine->mainPlayback.restart.waiting.load(), 1);
    // The change leaves a pending restart behind but does not stop the running playback in this
    // block.
    EXPECT_TRUE (engine->mainPlayback.running.load());
}

TEST_F (EngineSyncTest, TheHostsMidiReachesTheEngineBeforeItsSynchronisation)
{
    auto& p = *processor;
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (3, 64, (juce::uint8) 100), 10);
    // One call has to be enough: the note at sample 10 must already be marked as held when this
    // block returns.
    p.processBlock (buffer, midi);
    EXPECT_TRUE (p.runtimeStatus.heldNotes[64].load());
}

TEST_F (EngineSyncTest, CopyingNewSnapshotsAllocatesNothing)
{
    auto& p = *processor;
    for (int t = 0; t < RealtimeManager::numTracks; ++t)
    {
        // Storing the snapshots happens before the guard exists, so only the engine's side of the
        // exchange is measured. The pools are filled to their maximum, which makes the copy as
        // large as it gets.
        p.setChopPoints (t, ninePoints());
        Model::SavedChops pool;
        pool.count = Model::SavedChops::maxChops;
        p.setSavedChops (t, pool);
    }

    korvo::test::AudioThreadGuard guard;
    engine->syncFromProcessor();
    EXPECT_EQ (guard.allocations(), 0);
    EXPECT_EQ (guard.locks(), 0);
    // Shows that the copy really took place; without it, a sync that skipped the snapshots would
    // also report no allocations.
    EXPECT_EQ (engine->getTrackEngineState (8).numSavedChops, Model::SavedChops::maxChops);
}
} // namespace

namespace
{
using EngineStatusReportTest = EngineSyncTest;

// The suite name is an alias of EngineSyncTest: same fixture, but the tests are listed and
// filtered under a name of their own.
TEST_F (EngineStatusReportTest, TheEngineSectionNamesTheSoundingTrackAndThePlayingVoices)
{
    // The message thread has run what the preparation left for it.
    engine->getMessageThreadCallbacks().drainMessageThreadCallbacks();
    // Despite its name, appendDebugStatus replaces the text it is given: startsWith fails if this
    // word is still at the front. The second call below can reuse the string for the same reason.
    juce::String report ("replaced");
    engine->appendDebugStatus (report);
    EXPECT_TRUE (report.startsWith ("-- Manager --\nSample Rate: 48000\nMessage Thread Queue Pending: 0\n"));
    EXPECT_TRUE (report.contains ("\nRecorded Position: 0\n")) << "no audio loaded yet";
    EXPECT_TRUE (report.contains ("\nRecorded Buffer:\n  Number of Channels: 2\n  Number of Samples: 480000\n  Number of Seconds: 10.00s"));
    EXPECT_TRUE (report.contains ("\nActive Poly Voices: none\n"));
    EXPECT_TRUE (report.endsWith ("\n\n-- Debug Log --\nNo log data available."));

    for (auto [slot, track] : { std::pair { 0, 2 }, std::pair { 3, 5 } })
    {
        engine->voiceSlots[(size_t) slot].state.store (VoiceSlot::playing);
        // The report reads what the audio thread publishes, not the voice itself.
        engine->voiceSlots[(size_t) slot].voice.track = 7;
        processor->runtimeStatus.voiceTrack[(size_t) slot].store (track);
    }
    // Slot 5 is releasing and must be absent from the list of active voices, which names just the
    // two playing slots.
    engine->voiceSlots[5].state.store (VoiceSlot::releasing);
    engine->jobs().reportFailure ("started");
    engine->appendDebugStatus (report);
    EXPECT_TRUE (report.contains ("\nActive Poly Voices: slot 0 (track 2), slot 3 (track 5)\n"));
    EXPECT_TRUE (report.contains ("\nMessage Thread Callback Exceptions Discarded: 0\n"));
    EXPECT_TRUE (report.endsWith ("  started")) << "a job's failure reaches the report's log";
}
} // namespace

namespace
{
// A track with a second of a steady tone and one saved chop over its middle fifth.
class EnginePlaybackTest : public EngineSyncTest
{
protected:
    // Saves one chop from 40 to 60 percent, samples 19200 to 28800 of the 48000. The engine learns
    // of it at its next block or sync, so callers need one before they play or inspect it.
    void loadTone (int track)
    {
        giveAudio (track);
        Model::SavedChops pool;
        pool.count = 1;
        pool.chops[0].startPercent = 40.0;
        pool.chops[0].endPercent = 60.0;
        processor->setSavedChops (track, pool);
    }

    // Runs one block and returns its highest level over both channels. The MIDI is emptied
    // afterwards, so events added by the caller are played once and the same buffer can be passed
    // again.
    float renderPeak (juce::MidiBuffer& midi)
    {
        juce::AudioBuffer<float> buffer (2, 512);
        processor->processBlock (buffer, midi);
        midi.clear();
        return buffer.getMagnitude (0, 512);
    }
};

TEST_F (EnginePlaybackTest, AStoppedEngineFollowsTheShownTrackPageButNotTheRecordPage)
{
    auto& p = *processor;
    p.runtimeStatus.playbackStopped.store (true);
    // Page 0 is the record page, so track pages are one above their track: page 4 shows track 3.
    // Each page change gets two syncs to take effect before it is checked.
    p.activePage.activePage.store (4);
    engine->syncFromProcessor();
    engine->syncFromProcessor();
    EXPECT_EQ (engine->getActiveTrack(), 3);

    p.activePage.activePage.store (0);
    engine->syncFromProcessor();
    engine->syncFromProcessor();
    EXPECT_EQ (engine->getActiveTrack(), 3) << "the record page keeps the sounding track";

    engine->mainPlayback.running.store (true);
    p.activePage.activePage.store (2);
    engine->syncFromProcessor();
    engine->syncFromProcessor();
    EXPECT_EQ (engine->getActiveTrack(), 3) << "a running playback keeps its track";
}

TEST_F (EnginePlaybackTest, ANoteOnItsTrackPagePlaysTheSavedChopThroughTheMainPlayback)
{
    auto& p = *processor;
    loadTone (2);
    p.activePage.activePage.store (3);
    p.runtimeStatus.playbackStopped.store (true);
    juce::MidiBuffer midi;
    // Two empty blocks let the stopped engine move to the track of page 3, which is track 2. The
    // note below would otherwise meet the wrong sounding track, hence the assertion before it.
    renderPeak (midi);
    renderPeak (midi);
    ASSERT_EQ (engine->getActiveTrack(), 2);

    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 127), 0);
    renderPeak (midi);
    EXPECT_TRUE (engine->getTrackEngineState (2).slice.monoSliceActive);
    EXPECT_EQ (engine->getTrackEngineState (2).slice.currentSavedChop, 0);
    EXPECT_TRUE (p.runtimeStatus.nowPlaying.load());
    EXPECT_EQ (p.runtimeStatus.nowPlayingTrack.load(), 2);

    // Takes the loudest of eight blocks, 4096 samples, so the check does not depend on which block
    // the sound first arrives in.
    float loudest = 0.0f;
    for (int block = 0; block < 8; ++block)
        loudest = std::max (loudest, renderPeak (midi));
    EXPECT_GT (loudest, 0.1f) << "the chop sounds";
}

TEST_F (EnginePlaybackTest, PlayingChopsAndVoicesThroughTheHostCallbackAllocatesAndLocksNothing)
{
    auto& p = *processor;
    loadTone (2);
    // With a count of three the chops start at 10, 20 and 30 percent. None lies inside the saved
    // chop at 40 to 60, so all three remain beside it and four keys have something to play.
    p.setChopPoints (2, ninePoints());
    p.trackChopCount (2).store (3);
    p.trackIsPolyphonic (2).store (true);
    p.activePage.activePage.store (3);
    p.runtimeStatus.playbackStopped.store (true);
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer (2, 512);
    int playing = 0;
    // Starts four notes in four blocks, lets them run, then releases everything. It is run twice,
    // first to warm up and then under the guard, so both passes must do the same work; playing is
    // captured by reference and set anew each time.
    const auto playAround = [&] {
        for (int note : { 60, 61, 62, 63 })
        {
            midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), note - 60);
            p.processBlock (buffer, midi);
            midi.clear();
        }
        // Counted before the long run: the saved chop is 9600 samples, while the twenty blocks
        // below cover 10240, so a later count could find it already finished.
        playing = 0;
        for (const auto& slot : engine->voiceSlots)
            playing += slot.state.load() == VoiceSlot::playing ? 1 : 0;
        for (int block = 0; block < 20; ++block)
            p.processBlock (buffer, midi);
        midi.addEvent (juce::MidiMessage::allNotesOff (1), 0);
        p.processBlock (buffer, midi);
        midi.clear();
    };
    p.processBlock (buffer, midi); // the engine takes the page before the first note
    playAround(); // lets every buffer grow once
    // The guard also covers the addEvent calls inside playAround, so the buffer gets its room
    // beforehand. Clearing a MidiBuffer keeps that room.
    midi.ensureSize (256);
    EXPECT_EQ (playing, 4) << "a saved chop and three chops play as voices";


    korvo::test::AudioThreadGuard guard;
    playAround();
    EXPECT_EQ (playing, 4);
    EXPECT_EQ (guard.allocations(), 0);
    EXPECT_EQ (guard.locks(), 0);
}

TEST_F (EnginePlaybackTest, AVoiceOfAMovedSavedChopKeepsPlayingWhenOneEndStays)
{
    auto& p = *processor;
    loadTone (1);
    engine->syncFromProcessor();
    auto& slot = engine->voiceSlots[2];
    // The voice is assembled by hand as if it were playing saved chop 0 of track 1: 40 and 60
    // percent of 48000 samples are 19200 and 28800. The sync above has already taken in that chop,
    // so the edits below count as changes.
    slot.state.store (VoiceSlot::playing);
    auto& voice = slot.voice;
    voice.track = 1;
    voice.isSaved = true;
    voice.savedIndex = 0;
    voice.start = 19200;
    voice.end = 28800;
    voice.position = 20000;
    voice.sourceStamp = engine->getTrackEngineState (1).audioGeneration.load();

    Model::SavedChops pool;
    pool.count = 1;
    pool.chops[0].startPercent = 40.0;
    // 70 percent is sample 33600, and the position of 20000 still lies inside the new span.
    pool.chops[0].endPercent = 70.0;
    p.setSavedChops (1, pool);
    engine->syncFromProcessor();
    EXPECT_EQ (voice.start, 19200);
    EXPECT_EQ (voice.end, 33600) << "the end moved, the start stayed: the voice takes the new span";

    // The chop is now samples 4800 to 9600, which the voice at 20000 has long passed. Taking over
    // this span would put the position outside it.
    pool.chops[0].startPercent = 10.0;
    pool.chops[0].endPercent = 20.0;
    p.setSavedChops (1, pool);
    engine->syncFromProcessor();
    EXPECT_EQ (voice.start, 19200) << "both ends moved: the voice finishes the span it had";
    EXPECT_EQ (voice.end, 33600);
}
} // namespace

namespace
{
using MappedControllerStateTest = EngineSyncTest;

TEST_F (MappedControllerStateTest, AMappedControllerMoveReachesTheStateAHostSavesOffTheMessageThread)
{
    auto& p = *processor;
    MidiMapping mapping;
    mapping.bindings[MidiMapping::targetSpeed] = { MidiBinding::sourceController, 20, 1, 0 };
    p.setMidiMapping (mapping);
    // Takes the saved state before the controller moves. The 24 found later can then come only
    // from a refresh that the move itself caused.
    p.refreshSerializedInternalState();

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 20, 127), 0);
    p.processBlock (buffer, midi);
    ASSERT_FLOAT_EQ (p.activeTrackSpeed().load(), 24.0f);
    // The audio block leaves the refresh for the message thread; draining the queue here stands in
    // for that thread.
    engine->getMessageThreadCallbacks().drainMessageThreadCallbacks();

    juce::MemoryBlock saved;
    p.writeSerializedStateTo (saved); // what a save off the message thread returns
    // A fresh processor knows nothing of the move, so its speed has to come from the saved bytes.
    auto restored = std::make_unique<PluginProcessor>();
    restored->setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_FLOAT_EQ (restored->activeTrackSpeed().load(), 24.0f);

    // A sweep refreshes at most every quarter second, and once more after its last move.
    midi.clear();
    // Controller value 0 is the other end of the range: 127 gave 24 semitones, 0 gives -24.
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 20, 0), 0);
    p.processBlock (buffer, midi);
    EXPECT_EQ (engine->getMessageThreadCallbacks().getNumPending(), 0) << "too soon after the last refresh";
    midi.clear();
    // Thirty blocks of 512 are 15360 samples, 0.32 seconds at 48000 Hz, so they pass the quarter
    // second. They carry no MIDI: the engine must remember the last move by itself, and queue one
    // refresh for it rather than one per block.
    for (int block = 0; block < 30; ++block)
        p.processBlock (buffer, midi);
    EXPECT_EQ (engine->getMessageThreadCallbacks().getNumPending(), 1);
    engine->getMessageThreadCallbacks().drainMessageThreadCallbacks();
    p.writeSerializedStateTo (saved);
    restored = std::make_unique<PluginProcessor>();
    restored->setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_FLOAT_EQ (restored->activeTrackSpeed().load(), -24.0f);
}
} // namespace
