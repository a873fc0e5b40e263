/*
 * Starts chops, saved chops and frames on a test engine and checks what then plays, where and with
 * which settings. A test gives tracks audio and cut positions in percent of their length, starts a
 * trigger through triggers(), and reads the outcome from the track's slice for the main playback,
 * from the voice slots for polyphonic voices, and from runtimeStatus for what is published. Tests
 * that play several cases share one engine between them, so they silence it and reset what a case
 * changed before the next one.
 */
#include "engine/TriggerFixture.h"
#include "plugin/dsp/stretch/TrackStretcher.h"
#include "plugin/engine/triggers/TriggerCode.h"

#include <cmath>
#include <vector>

using korvo::test::TriggerFixture;

namespace
{
// Converts decibels to an amplitude factor, hence the division by 20: -6 dB gives about 0.501 and
// -24 dB about 0.063.
float gainOf (float decibels)
{
    return std::pow (10.0f, decibels / 20.0f);
}

// Gives the tests a common baseline: hybrid mode with both kinds of polyphony off, so a chop plays
// on the main playback unless a test switches its track, or the whole performance, to polyphonic.
class TriggerEngineTest : public TriggerFixture
{
protected:
    void SetUp() override
    {
        TriggerFixture::SetUp();
        setPerformancePolyphony (false);
        for (int t = 0; t < RealtimeManager::numTracks; ++t)
            setMode (t, hybrid, false);
    }
};

TEST_F (TriggerEngineTest, ChopsAreCutAtThePositionsWithALeadingChopOnlyWhenTheFirstLeavesRoom)
{
    // With 10000 samples one percent is 100 samples, so the expected bounds can be read straight
    // off the positions.
    giveAudio (0, 10000);
    struct Layout
    {
        std::vector<double> positions;
        std::vector<std::pair<int, int>> chops;
    };
    // Two positions make three chops when the first is at 10 %, because samples 0 to 1000 become a
    // leading chop. With the first at 0 % nothing is left in front of it and two chops remain. No
    // positions means no chops at all, not one chop spanning the track.
    const Layout layouts[] = {
        { { 10.0, 50.0 }, { { 0, 1000 }, { 1000, 5000 }, { 5000, 10000 } } },
        { { 0.0, 50.0 }, { { 0, 5000 }, { 5000, 10000 } } },
        { {}, {} },
    };

    for (const auto& layout : layouts)
    {
        SCOPED_TRACE (testing::Message() << layout.chops.size() << " chops");
        setChopPositions (0, layout.positions);
        std::int32_t start = -1, end = -1;
        for (int i = 0; i < (int) layout.chops.size(); ++i)
        {
            ASSERT_TRUE (triggers().getSegmentBounds (track (0), false, i, start, end, 0)) << "chop " << i;
            EXPECT_EQ (start, layout.chops[(size_t) i].first);
            EXPECT_EQ (end, layout.chops[(size_t) i].second);
        }
        EXPECT_FALSE (triggers().getSegmentBounds (track (0), false, (int) layout.chops.size(), start, end, 0))
            << "one past the last chop";

        // The first chop without identity is chop 0.
        std::int32_t firstStart = -1, firstEnd = -1;
        // Index -2 has to resolve to the same bounds as index 0, and to fail like it when the
        // track has no chops.
        EXPECT_EQ (triggers().getSegmentBounds (track (0), false, -2, firstStart, firstEnd, 0), ! layout.chops.empty());
        if (! layout.chops.empty())
        {
            EXPECT_EQ (firstStart, layout.chops[0].first);
            EXPECT_EQ (firstEnd, layout.chops[0].second);
        }
    }
}

TEST_F (TriggerEngineTest, SavedChopsFramesAndTheGapSpanHaveBoundsOnlyWhileTheyExist)
{
    giveAudio (0, 10000);
    addSavedChop (0, 20.0, 30.0);
    auto& state = track (0);
    state.numFrames = 1;
    state.frames[0] = { 40.0, 45.0 };

    struct Case
    {
        const char* what;
        bool isSaved;
        int index;
        int frame;
        double gapStart, gapEnd;
        bool valid;
        int start, end;
    };
    // Saved chops are looked up in the track's pool by index. Among the unsaved indices, -3
    // selects a frame through the last argument and -4 the gap span, whose end must lie after its
    // start. An index with no meaning, such as -5, is refused.
    const Case cases[] = {
        { "saved chop 0", true, 0, 0, 0, 0, true, 2000, 3000 },
        { "saved chop past the pool", true, 1, 0, 0, 0, false, 0, 0 },
        { "frame 0", false, -3, 0, 0, 0, true, 4000, 4500 },
        { "frame past the frames", false, -3, 1, 0, 0, false, 0, 0 },
        { "gap span", false, -4, 0, 60.0, 70.0, true, 6000, 7000 },
        { "empty gap span", false, -4, 0, 60.0, 60.0, false, 0, 0 },
        { "backwards gap span", false, -4, 0, 70.0, 60.0, false, 0, 0 },
        { "unknown special index", false, -5, 0, 0, 0, false, 0, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The gap span is read from the track state and not passed as an argument, so each case
        // writes it before asking for bounds.
        state.gapStartPercent = c.gapStart;
        state.gapEndPercent = c.gapEnd;
        std::int32_t start = -1, end = -1;
        ASSERT_EQ (triggers().getSegmentBounds (state, c.isSaved, c.index, start, end, c.frame), c.valid);
        if (c.valid)
        {
            EXPECT_EQ (start, c.start);
            EXPECT_EQ (end, c.end);
        }
    }

    std::int32_t start = 0, end = 0;
    // The saved chop is still in the pool here; only the samples are gone, so the refusal comes
    // from the empty buffer.
    state.recordedBuffer.setSize (2, 0);
    EXPECT_FALSE (triggers().getSegmentBounds (state, true, 0, start, end, 0)) << "a track without samples has no chops";
}

TEST_F (TriggerEngineTest, AChopWithTheBoundsOfASavedChopPlaysAsThatSavedChop)
{
    giveAudio (0);
    // Chop 2 spans 20 to 30 %, and the saved chops below are variations around it. Index 0
    // overlaps other chops without sharing their bounds, index 1 lies elsewhere, index 2 starts
    // 0.001 too late, and index 3 is off by a single floating-point step, which still has to count
    // as equal.
    setChopPositions (0, { 10.0, 20.0, 30.0, 40.0 }); // chops 0..10, 10..20, 20..30, 30..40, 40..100
    addSavedChop (0, 5.0, 15.0);
    addSavedChop (0, 60.0, 70.0);
    addSavedChop (0, 20.001, 30.0); // near, but not the same point
    auto& third = addSavedChop (0, std::nextafter (20.0, 21.0), 30.0);
    third.shouldLoop = true;
    third.speedSemitoneOffset = 12.0f;
    third.volumeDbOffset = -6.0f;
    third.envelopeAttackSeconds = 0.1f;

    auto& status = processor->runtimeStatus;
    const auto& slice = track (0).slice;
    triggers().startVoice (0, false, 2, 60, 1.0f, 0, 0);
    ASSERT_TRUE (slice.monoSliceActive);
    EXPECT_EQ (slice.currentSavedChop, 3);
    EXPECT_TRUE (slice.loop) << "its loop applies";
    EXPECT_FLOAT_EQ (slice.envelope.attackSeconds, 0.1f) << "its envelope applies";
    EXPECT_NEAR (slice.targetGain, gainOf (-6.0f), 1e-6f) << "its volume applies";
    EXPECT_FLOAT_EQ (track (0).totalPitch, 12.0f) << "its speed applies";
    // The published state names the saved chop as well, and the plain chop index is -1 so that
    // only one of the two is shown as playing.
    EXPECT_EQ (status.nowPlayingSaved.load(), 1);
    EXPECT_EQ (status.nowPlayingSavedIndex.load(), 3);
    EXPECT_EQ (status.nowPlayingChop.load(), -1);

    // A chop that no saved chop covers plays as itself and highlights its chop point.
    const auto pointSerial = status.playedPointSerial.load();
    silenceEverything();
    triggers().startVoice (0, false, 1, 60, 1.0f, 0, 0);
    EXPECT_EQ (slice.currentSavedChop, -1);
    EXPECT_FALSE (slice.loop);
    EXPECT_EQ (status.nowPlayingChop.load(), 1);
    EXPECT_FLOAT_EQ (status.playedPointPercent.load(), 10.0f);
    EXPECT_EQ (status.playedPointSerial.load(), pointSerial + 1);

    // The polyphonic start substitutes the same way.
    silenceEverything();
    setMode (0, hybrid, true);
    triggers().startPolyVoice (0, false, 2, 60, 1.0f, 0, 0);
    const auto v = newestVoice();
    ASSERT_GE (v, 0);
    EXPECT_TRUE (slot (v).voice.isSaved);
    EXPECT_EQ (slot (v).voice.savedIndex, 3);
    EXPECT_TRUE (slot (v).voice.loop);
}

// Eight voices are available, so a ninth start has to take over a busy slot. Releasing voices go
// first because they are already fading; within either group the age of the start decides.
TEST_F (TriggerEngineTest, ANinthOverlappingChopStealsTheOldestReleasingVoiceElseTheOldestPlaying)
{
    giveAudio (0);
    setChopPositions (0, { 10, 20, 30, 40, 50, 60, 70, 80, 90 }); // ten chops
    setMode (0, gate, true);

    struct Case
    {
        const char* what;
        std::vector<int> releasedChops; // released before the ninth start, in this order
        int stolenChop;
    };
    // In the second case chop 5 is released before chop 3, yet chop 3 is stolen: it started
    // earlier, and the order of the releases does not count.
    const Case cases[] = {
        { "all eight playing", {}, 0 },
        { "two releasing", { 5, 3 }, 3 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        silenceEverything();
        int slotOfChop[8] {};
        for (int chop = 0; chop < 8; ++chop)
        {
            triggers().startPolyVoice (0, false, chop, 70 + chop, 1.0f, 0, 0);
            // The slot is noted for each chop, so the test does not depend on the order in which
            // the engine hands slots out.
            slotOfChop[chop] = newestVoice();
        }
        // A releasing voice still counts as busy, which is why the count stays at eight both after
        // the releases and after the steal.
        ASSERT_EQ (busyVoices(), 8);
        for (auto chop : c.releasedChops)
            engine->releaseVoice (slotOfChop[chop], 0);

        const auto stolen = slotOfChop[c.stolenChop];
        triggers().startPolyVoice (0, false, 8, 78, 1.0f, 0, 0);
        EXPECT_EQ (busyVoices(), 8);
        EXPECT_EQ (newestVoice(), stolen);
        EXPECT_EQ (slot (stolen).state.load(), VoiceSlot::playing);
        EXPECT_EQ (slot (stolen).voice.chopIndex, 8);

        // The stolen chop's key now drives nothing.
        nextBlock();
        noteOff (70 + c.stolenChop, 0);
        EXPECT_EQ (slot (stolen).state.load(), VoiceSlot::playing);
    }
}

TEST_F (TriggerEngineTest, AStartWhileThePlaybackSoundsBeginsAtItsOwnOffset)
{
    giveAudio (2);
    giveAudio (4);
    setChopPositions (2, { 50.0 });
    // Track 4 is cut into 0 to 25, 25 to 75 and 75 to 100 %, so its chop 1 starts at a quarter of
    // the audio.
    setChopPositions (4, { 25.0, 75.0 });

    triggers().startVoice (2, false, 0, 60, 1.0f, 0, 0);
    ASSERT_EQ (engine->getActiveTrack(), 2);
    auto& main = engine->mainPlayback;
    main.running.store (true); // the render has started it

    // Another track takes over in this block: the old one is handed over, faded out past the start.
    triggers().startVoice (4, false, 1, 61, 0.5f, 0, 100);
    EXPECT_EQ (engine->getActiveTrack(), 4);
    // An idle restart state shows that the start took effect at once and was not left waiting for
    // the old playback to fade.
    EXPECT_EQ (main.restart.state.load(), RestartState::idle);
    EXPECT_TRUE (track (4).slice.monoSliceActive);
    EXPECT_EQ (track (4).slice.chopStart, audioLength / 4);
    EXPECT_FLOAT_EQ (track (4).slice.chopGain, 0.5f);
    EXPECT_EQ (main.startOffset, 100);
    EXPECT_FALSE (track (2).slice.monoSliceActive);
    // The new chop enters at sample 100 of the block. The old track has to sound until then and
    // fade after it, so a hand-over of 100 samples or fewer would leave a gap or a hard cut.
    EXPECT_GT (engine->handOverLength, 100);

    // On the same track a start while the playback plays out its tail starts at once too, with
    // what is left of the tail crossing into it.
    engine->handOverLength = 0;
    main.running.store (true);
    main.ending.store (true);
    // With 5000 samples of tail left, there is enough to reach the start at sample 300 and still
    // overlap it.
    main.tailRemaining.store (5000);
    triggers().startVoice (4, false, 0, 60, 1.0f, 0, 300);
    EXPECT_EQ (engine->getActiveTrack(), 4);
    EXPECT_EQ (main.startOffset, 300);
    EXPECT_FALSE (main.ending.load());
    EXPECT_EQ (track (4).slice.chopStart, 0);
    EXPECT_GT (engine->retriggerTailLength, 300);
    EXPECT_EQ (engine->handOverLength, 0);
}

TEST_F (TriggerEngineTest, EditPreviewsReplaceTheSavedChopsOffsetsWithinTheirRanges)
{
    giveAudio (0);
    addSavedChop (0, 10.0, 20.0);
    auto& status = processor->runtimeStatus;

    // A kind of -1 leaves that preview unarmed. As the case names show, kind 0 is speed, 1 is
    // pitch, 2 is tempo and 3 is volume, the last for live edits only.
    struct Case
    {
        const char* what;
        int exploreKind;
        float exploreValue;
        int liveKind;
        float liveValue;
        float decibels;
        float pitch;
        float timeRatio;
    };
    // Volume is held between -24 and +12 dB, and speed and pitch within 24 semitones either way.
    // Speed also shortens the sound: +30 is held at +24, two octaves, so the time ratio becomes
    // 2^(-24/12) = 0.25. Pitch alone leaves the ratio at 1, and doubling the tempo from 120 to 240
    // BPM halves it.
    const Case cases[] = {
        { "live-edit volume -40 dB", -1, 0, 3, -40.0f, -24.0f, 0.0f, 1.0f },
        { "live-edit volume +20 dB", -1, 0, 3, 20.0f, 12.0f, 0.0f, 1.0f },
        { "explore has no volume", 3, -40.0f, -1, 0, 0.0f, 0.0f, 1.0f },
        { "live-edit speed +30", -1, 0, 0, 30.0f, 0.0f, 24.0f, 0.25f },
        { "explore pitch -30", 1, -30.0f, -1, 0, 0.0f, -24.0f, 1.0f },
        { "explore tempo +120 on 120 BPM", 2, 200.0f, -1, 0, 0.0f, 0.0f, 0.5f },
        { "live edit wins over explore", 1, 5.0f, 1, 7.0f, 0.0f, 7.0f, 1.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        silenceEverything();
        // Both overrides live in the shared status and outlast a voice, so one left armed would
        // also colour the next case.
        status.exploreOverride.clear();
        status.liveEditOverride.clear();
        if (c.exploreKind >= 0)
            status.exploreOverride.arm (0, 0, c.exploreKind, c.exploreValue);
        if (c.liveKind >= 0)
            status.liveEditOverride.arm (0, 0, c.liveKind, c.liveValue);

        triggers().startVoice (0, true, 0, -1, 1.0f, 0, 0);
        ASSERT_TRUE (track (0).slice.monoSliceActive);
        EXPECT_NEAR (track (0).slice.targetGain, gainOf (c.decibels), 1e-5f);
        EXPECT_FLOAT_EQ (track (0).totalPitch, c.pitch);
        EXPECT_NEAR (track (0).timeRatio, c.timeRatio, 1e-6f);
    }

    // An automated saved chop follows its lanes and no preview.
    silenceEverything();
    auto& automated = track (0).savedChops[0];
    automated.automated = true;
    // The lane gives a gain of about 0.251. Had the preview applied, -40 dB held at -24 dB would
    // give about 0.063, so the check below tells the two apart.
    AutomationLane::makeFlat (automated.chop.volumeLane, -12.0f);
    status.liveEditOverride.arm (0, 0, 3, -40.0f);
    triggers().startVoice (0, true, 0, -1, 1.0f, 0, 0);
    EXPECT_NEAR (track (0).slice.targetGain, gainOf (-12.0f), 1e-5f);
    status.liveEditOverride.clear();
}

// A frame is held rather than played once, so it has to loop even in shot mode, where the trigger
// mode alone would not ask for it. The test covers each mode with and without polyphony.
TEST_F (TriggerEngineTest, AChopFrameLoopsUntilItsReleaseInEveryTriggerMode)
{
    giveAudio (0);
    track (0).numFrames = 1;
    track (0).frames[0] = { 40.0, 60.0 };
    for (auto mode : { shot, gate, hybrid })
        for (auto polyphonic : { false, true })
        {
            SCOPED_TRACE (testing::Message() << "mode " << mode << (polyphonic ? ", voice" : ", main playback"));
            silenceEverything();
            setMode (0, mode, polyphonic);
            // The start is requested through the polyphonic entry point in both cases; for a
            // monophonic track it passes the frame on to the main playback.
            triggers().startPolyVoice (0, false, -3, -1, 1.0f, 0, 0);

            // The frame is started with -1 in place of a key, so its release cannot be matched by
            // note number and goes through this dedicated slot. The slot's companion flag keeps
            // whether the start was in gate mode.
            const auto& frameSlot = engine->noteSlots[NoteSlot::frameSlot];
            EXPECT_TRUE (frameSlot.active) << "its release has a slot to find";
            EXPECT_EQ (engine->frameSlotStartedInGateMode, mode == gate);
            if (polyphonic)
            {
                const auto v = newestVoice();
                ASSERT_GE (v, 0);
                EXPECT_TRUE (slot (v).voice.loop);
                EXPECT_EQ (slot (v).voice.start, audioLength * 2 / 5);
                EXPECT_EQ (slot (v).voice.end, audioLength * 3 / 5);
            }
            else
            {
                EXPECT_TRUE (track (0).slice.monoSliceActive);
                EXPECT_TRUE (track (0).slice.loop);
                EXPECT_EQ (busyVoices(), 0);
            }
        }
}

TEST_F (TriggerEngineTest, TriggersAreIgnoredWhileTheAudioIsBusyOrMissing)
{
    giveAudio (0);
    setChopPositions (0, { 50.0 });
    struct Case
    {
        const char* what;
        bool polyphonic;
        // Lambdas without captures convert to a plain function pointer, so each case can carry its
        // own setup and receives the engine as an argument.
        void (*arrange) (RealtimeManager&);
        bool starts;
    };
    // The last two cases differ only in polyphony: a pending resample holds back a voice but not
    // the main playback.
    const Case cases[] = {
        { "import running", true, [] (RealtimeManager& e) { e.importActive.store (true); }, false },
        { "resample running", false, [] (RealtimeManager& e) { e.resampleActive.store (true); }, false },
        { "reverse running", true, [] (RealtimeManager& e) { e.reverseActive.store (true); }, false },
        { "record page waits for the host", false, [] (RealtimeManager& e) { e.playWithHostArmed = true; }, false },
        { "no audio", true, [] (RealtimeManager& e) { e.getTrackEngineState (0).recordedLength.store (0); }, false },
        { "voice waits for resampling", true, [] (RealtimeManager& e) { e.getTrackEngineState (0).resamplePending = true; }, false },
        { "main playback while resampling waits", false, [] (RealtimeManager& e) { e.getTrackEngineState (0).resamplePending = true; }, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        silenceEverything();
        setMode (0, hybrid, c.polyphonic);
        c.arrange (*engine);
        if (c.polyphonic)
            triggers().startPolyVoice (0, false, 0, 60, 1.0f, 0, 0);
        else
            triggers().startVoice (0, false, 0, 60, 1.0f, 0, 0);
        // Adding both kinds of playback catches a trigger that was refused by one path but slipped
        // through on the other.
        EXPECT_EQ (busyVoices() + (track (0).slice.monoSliceActive ? 1 : 0), c.starts ? 1 : 0);

        // Every condition is undone whichever case set it, since a leftover flag would block the
        // next case and hide what that case tests.
        engine->importActive.store (false);
        engine->resampleActive.store (false);
        engine->reverseActive.store (false);
        engine->playWithHostArmed = false;
        track (0).recordedLength.store (audioLength);
        track (0).resamplePending = false;
    }
}

TEST_F (TriggerEngineTest, OverlapRulesDecideWhichPlaybacksGiveWay)
{
    for (int t : { 0, 1 })
    {
        giveAudio (t);
        setChopPositions (t, { 25.0, 50.0, 75.0 });
    }
    // Counts only voices in the playing state. busyVoices() would include those still releasing,
    // which here are the ones that gave way.
    const auto playingOn = [this] (int t) {
        int count = 0;
        for (auto& s : engine->voiceSlots)
            count += s.state.load() == VoiceSlot::playing && s.voice.track == t ? 1 : 0;
        return count;
    };

    // Without any polyphony a chop plays on the main playback.
    triggers().startPolyVoice (0, false, 0, 60, 1.0f, 0, 0);
    EXPECT_TRUE (track (0).slice.monoSliceActive);
    EXPECT_EQ (busyVoices(), 0);

    // Under performance polyphony a track without its own plays one voice at a time.
    silenceEverything();
    setPerformancePolyphony (true);
    triggers().switchActiveTrack (1);
    triggers().startPolyVoice (0, false, 0, 60, 1.0f, 0, 0);
    const auto first = newestVoice();
    triggers().startPolyVoice (0, false, 1, 61, 1.0f, 0, 0);
    // The second chop gets a slot of its own while the first fades out in its old one, so the two
    // overlap briefly although only one is playing.
    ASSERT_NE (newestVoice(), first);
    EXPECT_EQ (slot (first).state.load(), VoiceSlot::releasing);
    EXPECT_EQ (playingOn (0), 1);

    // Chops of other tracks play on together only under performance polyphony.
    setMode (1, hybrid, true);
    triggers().startPolyVoice (1, false, 0, -1, 1.0f, 0, 0);
    EXPECT_EQ (playingOn (1), 1);
    EXPECT_EQ (playingOn (0), 1);
    setPerformancePolyphony (false);
    // This start separates the two rules. Track 1 is polyphonic, so its earlier voice stays and
    // the count reaches two, while track 0's voice has to go because performance polyphony is off.
    triggers().startPolyVoice (1, false, 1, -1, 1.0f, 0, 0);
    EXPECT_EQ (playingOn (1), 2);
    EXPECT_EQ (playingOn (0), 0);

    // A voice stops the sounding track's free playback.
    silenceEverything();
    auto& status = processor->runtimeStatus;
    // Free playback is imitated by marking the main playback as running and not stopped. The
    // stopped flag exists in the engine and in the published status, and both have to change.
    status.playbackStopped.store (false);
    engine->playbackStopped.store (false);
    engine->mainPlayback.running.store (true);
    triggers().startPolyVoice (1, false, 2, -1, 1.0f, 0, 0);
    EXPECT_EQ (playingOn (1), 1);
    EXPECT_TRUE (engine->playbackStopped.load());
    EXPECT_TRUE (status.playbackStopped.load());
}

TEST_F (TriggerEngineTest, TheBlocksTriggersStartWhereTheirTrackPlays)
{
    giveAudio (0);
    giveAudio (3);
    setChopPositions (0, { 50.0 });
    setChopPositions (3, { 50.0 });
    setMode (3, gate, true);

    // The trigger holds the code, the key, the gain and the offset in the block. Track 0 is
    // monophonic and goes to the main playback at sample 7; the appended trigger's track 3 is
    // polyphonic and becomes a voice at sample 40.
    engine->triggerInputs.monoTrigger = { makeTriggerCode (0, false, 1, 0), 61, 1.0f, 7 };
    engine->triggerInputs.appendTrigger ({ makeTriggerCode (3, false, 0, 0), 60, 0.25f, 40 });
    triggers().runBlockTriggers();
    EXPECT_TRUE (track (0).slice.monoSliceActive);
    EXPECT_EQ (engine->mainPlayback.startOffset, 7);
    const auto v = newestVoice();
    ASSERT_GE (v, 0);
    EXPECT_EQ (slot (v).voice.track, 3);
    EXPECT_FLOAT_EQ (slot (v).voice.gain, 0.25f);
    EXPECT_EQ (slot (v).voice.startOffset, 40);
    // Both inputs have to be emptied by the run, or the same triggers would start again in the
    // next block.
    EXPECT_EQ (engine->triggerInputs.numPendingTriggers(), 0);
    EXPECT_EQ (engine->triggerInputs.monoTrigger.code, -1);

    // A monophonic trigger of a polyphonic track joins the voices, unless explore mode plays it.
    silenceEverything();
    engine->triggerInputs.monoTrigger = { makeTriggerCode (3, false, 1, 0), 61, 1.0f, 0 };
    triggers().runBlockTriggers();
    EXPECT_EQ (busyVoices(), 1);
    EXPECT_FALSE (track (3).slice.monoSliceActive);

    silenceEverything();
    addSavedChop (3, 10.0, 20.0);
    // Armed for saved chop 0 of track 3, the one triggered below. The value 0 changes no sound;
    // being armed is enough to send the trigger to the main playback.
    processor->runtimeStatus.exploreOverride.arm (3, 0, 0, 0.0f);
    engine->triggerInputs.monoTrigger = { makeTriggerCode (3, true, 0, 0), 60, 1.0f, 0 };
    triggers().runBlockTriggers();
    EXPECT_EQ (busyVoices(), 0);
    EXPECT_TRUE (track (3).slice.monoSliceActive);
    processor->runtimeStatus.exploreOverride.clear();

    // A code's track beyond the ninth plays on the last track.
    silenceEverything();
    giveAudio (8);
    setChopPositions (8, { 50.0 });
    // Track 12 fits the code's four-bit field but there are only nine tracks, so it ends up on
    // index 8, which was given audio and a chop for this.
    engine->triggerInputs.monoTrigger = { makeTriggerCode (12, false, 0, 0), -1, 1.0f, 0 };
    triggers().runBlockTriggers();
    EXPECT_EQ (engine->getActiveTrack(), 8);
}

TEST_F (TriggerEngineTest, SwitchingTheActiveTrackPublishesItsAudioAndStopsTheOldPlayback)
{
    giveAudio (0);
    giveAudio (3, 24000);
    setChopPositions (0, { 50.0 });
    track (3).sourceSampleRate = 44100.0f;
    track (3).sourceBitDepth.store (24);
    // The playhead lies past the track's 24000 samples, so the switch has to pull it back to the
    // end.
    track (3).playhead.store (30000);

    triggers().startVoice (0, false, 0, -1, 1.0f, 0, 0);
    engine->mainPlayback.running.store (true);
    engine->limiterRan = true;
    triggers().switchActiveTrack (3);

    auto& status = processor->runtimeStatus;
    EXPECT_EQ (engine->getActiveTrack(), 3);
    EXPECT_FALSE (track (0).slice.monoSliceActive);
    EXPECT_FALSE (engine->mainPlayback.running.load());
    EXPECT_FALSE (engine->limiterRan) << "the next start pre-fills the limiter";
    EXPECT_EQ (status.activeTrackLength.load(), 24000);
    EXPECT_FLOAT_EQ (status.activeTrackSampleRate.load(), 44100.0f);
    EXPECT_EQ (status.activeTrackBitDepth.load(), 24);
    EXPECT_EQ (track (3).playhead.load(), 24000);

    // A track without audio drops a waiting resample.
    track (5).resamplePending = true;
    triggers().switchActiveTrack (5);
    EXPECT_FALSE (track (5).resamplePending);
}

TEST_F (TriggerEngineTest, VoicesArePublishedWithTheNewestAsNowPlaying)
{
    giveAudio (0);
    setChopPositions (0, { 50.0 });
    auto& reversed = addSavedChop (0, 10.0, 30.0);
    reversed.isReversed = true;
    setMode (0, hybrid, true);

    triggers().startPolyVoice (0, false, 1, -1, 1.0f, 0, 0);
    // newestVoice() returns a slot number, and the same number indexes the published voice arrays.
    const auto chopVoice = newestVoice();
    triggers().startPolyVoice (0, true, 0, -1, 1.0f, 0, 0);
    const auto savedVoice = newestVoice();

    auto& status = processor->runtimeStatus;
    EXPECT_EQ (status.voiceTrack[(size_t) chopVoice].load(), 0);
    EXPECT_EQ (status.voiceChop[(size_t) chopVoice].load(), 1);
    EXPECT_FLOAT_EQ (status.voiceStart[(size_t) chopVoice].load(), 50.0f);
    EXPECT_FLOAT_EQ (status.voiceEnd[(size_t) chopVoice].load(), 100.0f);
    EXPECT_EQ (status.voiceSaved[(size_t) savedVoice].load(), 1);
    EXPECT_EQ (status.voiceSavedIndex[(size_t) savedVoice].load(), 0);
    EXPECT_FLOAT_EQ (status.voiceStart[(size_t) savedVoice].load(), 30.0f) << "a reversed voice starts at its end";
    EXPECT_FLOAT_EQ (status.voiceEnd[(size_t) savedVoice].load(), 10.0f);
    // Slots without a voice publish track -1, so a reader can tell them from a voice on track 0.
    for (int j = 0; j < RealtimeManager::numVoices; ++j)
        if (j != chopVoice && j != savedVoice)
        {
            EXPECT_EQ (status.voiceTrack[(size_t) j].load(), -1);
        }

    EXPECT_TRUE (status.nowPlaying.load());
    EXPECT_EQ (status.nowPlayingSaved.load(), 1);
    EXPECT_EQ (status.nowPlayingSavedIndex.load(), 0);
    // The saved chop started last, so its start is the one shown, taken from the reversed
    // direction, and not the 50 % of the chop still playing beside it.
    EXPECT_FLOAT_EQ (status.nowPlayingStart.load(), 30.0f);
}
} // namespace
