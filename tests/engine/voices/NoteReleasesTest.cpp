/*
 * Checks how a sounding chop ends: by its note-off, by an all-notes-off message, by a switch to
 * Gate mode, by a frame release or by a reset. The tests drive the engine with MIDI blocks or call
 * the trigger and release code directly, then read the voice slots, the main playback and the note
 * slots. Several run the same cases twice, with the chop on a voice and on the main playback,
 * because the two keep their release state in different places. Those call silenceEverything
 * before each case so that nothing sounding carries over.
 */
#include "engine/TriggerFixture.h"
#include "support/AudioThreadGuard.h"

using korvo::test::TriggerFixture;

namespace
{
// Offsets are samples within the block. Events at the same offset keep the order of the list,
// because a MidiBuffer puts a new event behind those already at its position; the cases with an
// off and an on both at offset 20 depend on that.
juce::MidiBuffer midi (std::initializer_list<std::pair<juce::MidiMessage, int>> events)
{
    juce::MidiBuffer buffer;
    for (const auto& [message, offset] : events)
        buffer.addEvent (message, offset);
    return buffer;
}

// The velocity has to be above zero, since JUCE treats a note-on with velocity 0 as a note-off.
juce::MidiMessage on (int note)
{
    return juce::MidiMessage::noteOn (1, note, (juce::uint8) 100);
}

juce::MidiMessage off (int note)
{
    return juce::MidiMessage::noteOff (1, note);
}

class NoteReleasesTest : public TriggerFixture
{
protected:
    // Starts with all tracks in Hybrid on the main playback, so a test changes only the mode or
    // polyphony it is about. Nine positions cut ten chops, and keys map to them in order: note 62
    // plays chop 2, from 20 to 30 percent of the audio.
    void SetUp() override
    {
        TriggerFixture::SetUp();
        setPerformancePolyphony (false);
        giveAudio (0);
        setChopPositions (0, { 10, 20, 30, 40, 50, 60, 70, 80, 90 }); // ten chops on keys 60..69
        for (int t = 0; t < RealtimeManager::numTracks; ++t)
            setMode (t, hybrid, false);
    }

    // The engine has one main playback for its tracks, so this tells that a release is armed but
    // not for which track.
    bool mainReleased() const { return engine->mainPlayback.releaseArmed; }
};

TEST_F (NoteReleasesTest, ANoteOffBeforeTheNoteOnOfTheSameBlockKeepsTheNewChop)
{
    // A host's back-to-back notes put the old note's off at the new note's offset, first.
    struct Case
    {
        const char* name;
        std::initializer_list<std::pair<juce::MidiMessage, int>> events;
        // True when the off follows the on within the block, so that it belongs to the new chop
        // and not to the one it replaces.
        bool newChopReleased;
    };
    const Case cases[] = {
        { "off earlier in the block", { { off (62), 5 }, { on (62), 20 } }, false },
        { "off at the same offset, first", { { off (62), 20 }, { on (62), 20 } }, false },
        { "off at the same offset, after the on", { { on (62), 20 }, { off (62), 20 } }, true },
    };

    for (const auto& c : cases)
        for (auto polyphonic : { false, true })
        {
            SCOPED_TRACE (std::string (c.name) + (polyphonic ? ", voices" : ", main playback"));
            silenceEverything();
            setMode (0, gate, polyphonic);

            runBlock (midi ({ { on (62), 0 } }));
            // Remembered so that the retrigger can be shown to take another slot while this one
            // fades out.
            const auto firstVoice = newestVoice();
            runBlock (midi (c.events));

            if (polyphonic)
            {
                const auto secondVoice = newestVoice();
                ASSERT_NE (secondVoice, firstVoice);
                EXPECT_EQ (slot (secondVoice).state.load(), c.newChopReleased ? VoiceSlot::releasing : VoiceSlot::playing);
                EXPECT_EQ (slot (firstVoice).state.load(), VoiceSlot::releasing) << "the same chop replaces itself";
            }
            else
            {
                EXPECT_TRUE (track (0).slice.monoSliceActive);
                EXPECT_EQ (mainReleased(), c.newChopReleased);
                // The main playback has no second slot to compare, so the start offset of 20 is
                // what proves that the new note restarted it.
                EXPECT_EQ (engine->mainPlayback.startOffset, 20);
            }
            // A chop already released in its own block has no later note-off to wait for.
            if (c.newChopReleased)
                continue;

            // The note-off of the next block belongs to the new chop.
            runBlock (midi ({ { off (62), 0 } }));
            if (polyphonic)
            {
                EXPECT_TRUE (releasedWithinTenMilliseconds (newestVoice()));
            }
            else
                EXPECT_TRUE (mainReleased());
        }
}

TEST_F (NoteReleasesTest, GateModeStartsAVoicePerNoteAndEachNoteOffReleasesItsOwn)
{
    setMode (0, gate, true);
    runBlock (midi ({ { on (60), 0 }, { on (61), 10 }, { on (62), 20 } }));
    ASSERT_EQ (busyVoices(), 3);
    // Maps a chop to its slot, so the test doesn't assume in which order slots are handed out.
    // Notes 60 to 62 are chops 0 to 2, which keeps the index inside the array.
    int voiceOfChop[3] {};
    for (int i = 0; i < RealtimeManager::numVoices; ++i)
        if (slot (i).state.load() == VoiceSlot::playing)
            voiceOfChop[slot (i).voice.chopIndex] = i;

    runBlock (midi ({ { off (61), 30 } }));
    EXPECT_TRUE (releasedWithinTenMilliseconds (voiceOfChop[1]));
    // The voice started at offset 10, but in an earlier block, so the release offset stays 30 and
    // isn't reduced to 20.
    EXPECT_EQ (slot (voiceOfChop[1]).voice.releaseOffset, 30);
    EXPECT_EQ (slot (voiceOfChop[0]).state.load(), VoiceSlot::playing);
    EXPECT_EQ (slot (voiceOfChop[2]).state.load(), VoiceSlot::playing);

    // Two note-offs in one block keep their own offsets: chop 0 fades from sample 0 and chop 2
    // from sample 100.
    runBlock (midi ({ { off (60), 0 }, { off (62), 100 } }));
    EXPECT_TRUE (releasedWithinTenMilliseconds (voiceOfChop[0]));
    EXPECT_TRUE (releasedWithinTenMilliseconds (voiceOfChop[2]));
    EXPECT_EQ (slot (voiceOfChop[2]).voice.releaseOffset, 100);
}

TEST_F (NoteReleasesTest, AReleaseStopsFinishesOrIgnoresTheChopAsItsModeAndFlagsSay)
{
    // "stops" means the ten-millisecond fade begins at once. "finishesPass" means no fade, but the
    // loop flag goes off so the chop ends with its current pass. "ignored" leaves both the sound
    // and the loop flag as they were.
    enum Outcome
    {
        stops,
        finishesPass,
        ignored
    };
    struct Case
    {
        const char* what;
        int mode;
        bool shouldLoop;
        bool holdToSustain;
        bool forcedHoldOnRecordPage;
        Outcome outcome;
    };
    // Hold to sustain makes Hybrid stop like Gate and wins over looping, while Shot disregards
    // both flags. The forced hold overrules the mode, so even Shot stops.
    const Case cases[] = {
        { "Gate", gate, false, false, false, stops },
        { "Gate, looping", gate, true, false, false, stops },
        { "Hybrid, looping", hybrid, true, false, false, finishesPass },
        { "Hybrid, hold to sustain", hybrid, false, true, false, stops },
        { "Hybrid, looping with hold", hybrid, true, true, false, stops },
        { "Hybrid, neither", hybrid, false, false, false, ignored },
        { "Shot, looping", shot, true, false, false, ignored },
        { "Shot, hold to sustain", shot, false, true, false, ignored },
        { "Shot under the record page's force hold", shot, false, false, true, stops },
        { "Hybrid under the record page's force hold", hybrid, true, false, true, stops },
    };

    // Kept as a reference: the loop below rewrites the flags of this one saved chop for each case
    // before starting it.
    auto& saved = addSavedChop (0, 10.0, 20.0);
    for (auto onVoice : { true, false })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << c.what << (onVoice ? ", voice" : ", main playback"));
            silenceEverything();
            setMode (0, c.mode, onVoice);
            saved.shouldLoop = c.shouldLoop;
            saved.holdToSustain = c.holdToSustain;
            engine->forceMidiHold = c.forcedHoldOnRecordPage;
            // The forced hold is tested with page 0 active, the other cases with page 1.
            engine->activePage.store (c.forcedHoldOnRecordPage ? 0 : 1);
            // The loop flag the playback should carry after its start. Shot never loops, even with
            // shouldLoop set, so its ignored cases expect false.
            const auto loops = c.shouldLoop && c.mode != shot;

            triggers().startPolyVoice (0, true, 0, 60, 1.0f, 0, 0);
            const auto v = newestVoice();
            // With the chop on the main playback no voice is taken, and newestVoice gives a
            // negative number.
            ASSERT_EQ (v >= 0, onVoice);
            nextBlock();
            noteOff (60, 0);

            if (onVoice)
            {
                const auto& voice = slot (v).voice;
                EXPECT_EQ (releasedWithinTenMilliseconds (v), c.outcome == stops);
                if (c.outcome != stops)
                {
                    // "Hybrid, looping" starts with the flag true and must have it cleared,
                    // whereas the ignored cases must keep what they started with.
                    EXPECT_EQ (voice.loop, c.outcome == finishesPass ? false : loops);
                }
            }
            else
            {
                EXPECT_EQ (mainReleased(), c.outcome == stops);
                if (c.outcome != stops)
                {
                    EXPECT_EQ (track (0).slice.loop, c.outcome == finishesPass ? false : loops);
                }
            }
        }
    // The last case leaves the forced hold on with page 0 active, so both are put back.
    engine->forceMidiHold = false;
    engine->activePage.store (1);
}

TEST_F (NoteReleasesTest, AllNotesOffReleasesEveryHeldChop)
{
    setMode (0, gate, true);
    runBlock (midi ({ { on (60), 0 }, { on (63), 0 }, { on (65), 0 } }));
    ASSERT_EQ (busyVoices(), 3);

    // Controller 123 is the MIDI all-notes-off message. It arrives on channel 5 although the notes
    // came on channel 1, so it has to act whatever its channel.
    runBlock (midi ({ { juce::MidiMessage::controllerEvent (5, 123, 0), 64 } }));
    for (int i = 0; i < RealtimeManager::numVoices; ++i)
        if (slot (i).state.load() != VoiceSlot::free)
        {
            EXPECT_TRUE (releasedWithinTenMilliseconds (i)) << "slot " << i;
        }
    // Goes through all notes and not just the three played, so that no key is left counted as
    // held.
    for (int note = 0; note < NoteSlot::numNotes; ++note)
    {
        EXPECT_FALSE (engine->noteSlots[(size_t) note].active);
    }
}

TEST_F (NoteReleasesTest, AllNotesOffSilencesTheRenderedVoicesWithinTenMilliseconds)
{
    processor->processingEffects.disableLimiter.store (true); // no look-ahead delays the silence
    setMode (0, gate, true);
    juce::AudioBuffer<float> output (2, 512);
    // Runs the triggers and then the audio, in the order of a real block. The output is cleared
    // first so that a measured level can't come from the block before.
    const auto render = [&] (const juce::MidiBuffer& events) {
        runBlock (events);
        output.clear();
        engine->renderBlock (output);
    };

    render (midi ({ { on (60), 0 }, { on (63), 0 }, { on (65), 0 } }));
    // The level is taken from a second block, when the chops are well past their start.
    render ({});
    ASSERT_GT (output.getMagnitude (0, 512), 0.05f) << "three chops sound";

    // Controller 120 is all-sound-off, which has to end the voices just as 123 does.
    render (midi ({ { juce::MidiMessage::controllerEvent (1, 120, 0), 200 } }));
    EXPECT_GT (output.getMagnitude (0, 100), 0.01f) << "the fade starts from the sound";
    // The message sits at offset 200, yet silence is due releaseSamples() into the block, so the
    // fade must count from the block's start. At 48 kHz it ends at sample 480; counted from 200 it
    // would run to 680, into the next block.
    EXPECT_EQ (output.getMagnitude (releaseSamples(), 512 - releaseSamples()), 0.0f);
    render ({});
    EXPECT_EQ (output.getMagnitude (0, 512), 0.0f);
    EXPECT_EQ (busyVoices(), 0);
}

TEST_F (NoteReleasesTest, TurningGateOnStopsChopsWhoseKeyIsUpAndGatesTheHeldOnes)
{
    for (auto onVoice : { true, false })
        for (auto keyDown : { false, true })
        {
            SCOPED_TRACE (testing::Message() << (onVoice ? "voice" : "main playback") << (keyDown ? ", key down" : ", key up"));
            silenceEverything();
            setMode (0, hybrid, onVoice);
            triggers().startPolyVoice (0, false, 2, 62, 1.0f, 0, 0);
            const auto v = newestVoice();
            nextBlock();
            // In Hybrid this note-off leaves the chop sounding but records the key as up, which is
            // what the later switch to Gate goes by.
            if (! keyDown)
                noteOff (62, 0);
            ASSERT_FALSE (mainReleased());
            ASSERT_TRUE (onVoice ? slot (v).state.load() == VoiceSlot::playing : track (0).slice.monoSliceActive)
                << "Hybrid plays a chop through";

            setMode (0, gate, onVoice);
            // Releasing takes two steps: the voices are marked first, and nothing fades until the
            // marks are applied.
            releases().markVoicesForRelease (0, false);
            releases().applyReleaseMarks();
            const auto stoppedNow = onVoice ? releasedWithinTenMilliseconds (v) : mainReleased();
            EXPECT_EQ (stoppedNow, ! keyDown);
            if (! keyDown)
                continue;

            // A chop whose key is still down keeps sounding but becomes gated. Without that flag
            // its coming note-off would be handled as when it started in Hybrid, and ignored.
            EXPECT_TRUE (onVoice ? slot (v).voice.gated : track (0).slice.gated);
            nextBlock();
            noteOff (62, 0);
            EXPECT_TRUE (onVoice ? releasedWithinTenMilliseconds (v) : mainReleased()) << "its note-off stops it";
        }

    // The force hold marks saved chops only.
    silenceEverything();
    setMode (0, hybrid, true);
    // This is plain chop 2, not a saved one, so marking with the second argument true has to pass
    // it over.
    triggers().startPolyVoice (0, false, 2, -1, 1.0f, 0, 0);
    const auto chopVoice = newestVoice();
    releases().markVoicesForRelease (-1, true);
    releases().applyReleaseMarks();
    EXPECT_EQ (slot (chopVoice).state.load(), VoiceSlot::playing);
}

TEST_F (NoteReleasesTest, AReleaseInTheStartBlockCountsFromThePlaybacksOwnFirstSample)
{
    struct Case
    {
        const char* what;
        int startOffset;
        bool laterBlock;
        bool mainAlreadySounding;
        int releaseAt;
        int fadeFrom;
    };
    // Within the start block the offset is taken relative to the playback's first sample: a
    // release at 300 after a start at 100 gives 300 - 100 = 200. In a later block, or after a
    // start at 0, it stays 300.
    const Case cases[] = {
        { "after its start", 100, false, false, 300, 200 },
        { "in a later block", 100, true, true, 300, 300 },
        { "started at the block's start", 0, false, false, 300, 300 },
    };
    for (auto onVoice : { true, false })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << c.what << (onVoice ? ", voice" : ", main playback"));
            silenceEverything();
            setMode (0, gate, onVoice);
            triggers().startPolyVoice (0, false, 3, 63, 1.0f, 0, c.startOffset);
            if (c.laterBlock)
                nextBlock();
            // A voice counts as under way after nextBlock, but the main playback does so only once
            // a render has set it running. No audio is rendered here, so the test sets that state
            // itself.
            if (c.mainAlreadySounding && ! onVoice)
            {
                engine->mainPlayback.running.store (true);
                engine->mainPlayback.startOffset = 0;
            }
            noteOff (63, c.releaseAt);

            if (onVoice)
            {
                ASSERT_TRUE (releasedWithinTenMilliseconds (newestVoice()));
                EXPECT_EQ (slot (newestVoice()).voice.releaseOffset, c.fadeFrom);
            }
            else
            {
                ASSERT_TRUE (mainReleased());
                EXPECT_EQ (engine->mainPlayback.releaseOffset, c.fadeFrom);
            }
        }
}

TEST_F (NoteReleasesTest, AFrameReleasePlaysTheFrameOutBeforeItsFirstWrapUnlessItGatesOrStopsNow)
{
    enum Outcome
    {
        stops,
        playsToItsEnd
    };
    struct Case
    {
        const char* what;
        int mode;
        bool stopNow;
        bool wrapped;
        Outcome outcome;
    };
    // An ungated frame on its first pass is allowed to reach its end. Having wrapped once, being
    // told to stop now, or being in Gate mode each removes that allowance.
    const Case cases[] = {
        { "Hybrid, first pass", hybrid, false, false, playsToItsEnd },
        { "Shot, first pass", shot, false, false, playsToItsEnd },
        { "Hybrid, wrapped", hybrid, false, true, stops },
        { "Hybrid, stop now", hybrid, true, false, stops },
        { "Gate, first pass", gate, false, false, stops },
    };
    auto& state = track (0);
    state.numFrames = 1;
    state.frames[0] = { 30.0, 40.0 };
    for (auto onVoice : { true, false })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << c.what << (onVoice ? ", voice" : ", main playback"));
            silenceEverything();
            setMode (0, c.mode, onVoice);
            // Index -3 starts the frame set up above, and note -1 ties it to no key, so only a
            // frame release can end it.
            triggers().startPolyVoice (0, false, -3, -1, 1.0f, 0, 0);
            // The wrapped flag is set by hand after the start, since no audio is rendered that
            // could carry the frame past its end.
            const auto v = newestVoice();
            (onVoice ? slot (v).voice.wrapped : state.slice.wrapped) = c.wrapped;

            // Two requests of one block combine their stop-now.
            engine->triggerInputs.requestFrameRelease (c.stopNow);
            // The second request must not undo the first: true followed by false still stops now.
            engine->triggerInputs.requestFrameRelease (false);
            nextBlock();
            releases().applyPendingReleases();

            // The frame's note slot is given up in both outcomes, even while the frame is still
            // playing to its end.
            EXPECT_FALSE (engine->noteSlots[NoteSlot::frameSlot].active);
            if (onVoice)
            {
                EXPECT_EQ (releasedWithinTenMilliseconds (v), c.outcome == stops);
                if (c.outcome == playsToItsEnd)
                {
                    // Clearing the loop flag is what ends the frame at its next boundary, without
                    // any fade being armed.
                    EXPECT_FALSE (slot (v).voice.loop);
                }
            }
            else
            {
                EXPECT_EQ (mainReleased(), c.outcome == stops);
                if (c.outcome == playsToItsEnd)
                {
                    EXPECT_FALSE (state.slice.loop);
                }
            }
        }
}

TEST_F (NoteReleasesTest, ResetsFreeEveryVoiceAndForgetEveryNote)
{
    setMode (0, gate, true);
    runBlock (midi ({ { on (60), 0 }, { on (61), 0 } }));
    ASSERT_EQ (busyVoices(), 2);
    // Left pending on purpose. If the reset kept these requests, the next block would apply them
    // to chops started after it.
    engine->triggerInputs.appendNoteOff ({ 60, 0 });
    engine->triggerInputs.allNotesOff = true;

    releases().resetAllVoicesAndStretchers();
    EXPECT_EQ (busyVoices(), 0);
    EXPECT_EQ (engine->triggerInputs.numPendingNoteOffs(), 0);
    EXPECT_FALSE (engine->triggerInputs.allNotesOff);
    EXPECT_TRUE (releases().isNoteSlotFree (60));
    EXPECT_FALSE (engine->noteSlots[60].active);

    // Releasing a source buffer leaves no voice or main playback reading it.
    juce::AudioBuffer<float> stem (2, 16);
    // After the reset this slot plays nothing, so the detach has to look at all slots and not only
    // at busy ones.
    auto& voice = slot (3).voice;
    voice.previousSource = &stem;
    voice.crossfadeLength = 480;
    track (0).slice.previousSource = &stem;
    track (0).slice.sourceSwitchLength = 480;
    releases().detachVoicesFromSource (&stem);
    EXPECT_EQ (voice.previousSource, nullptr);
    // The length goes to zero along with the pointer, so no crossfade is left that would still
    // want samples from the buffer.
    EXPECT_EQ (voice.crossfadeLength, 0);
    EXPECT_EQ (track (0).slice.previousSource, nullptr);
    EXPECT_EQ (track (0).slice.sourceSwitchLength, 0);
}

TEST_F (NoteReleasesTest, StartsAndReleasesNeitherAllocateNorLock)
{
    giveAudio (1);
    setChopPositions (1, { 50.0 });
    setMode (0, gate, true);
    setMode (1, hybrid, false);
    setPerformancePolyphony (true);

    // One pass over the start and release paths. It ends with a full reset and track 0 active
    // again, so the second call meets the same conditions as the first.
    const auto round = [this] {
        for (int chop = 0; chop < 9; ++chop)
            engine->triggerInputs.appendTrigger ({ makeTriggerCode (0, false, chop, 0), 60 + chop, 1.0f, chop * 10 });
        engine->triggerInputs.monoTrigger = { makeTriggerCode (1, false, 0, 0), -1, 1.0f, 0 };
        triggers().runBlockTriggers(); // the ninth voice steals one

        nextBlock();
        engine->mainPlayback.running.store (true); // as if the render had started it
        triggers().startVoice (1, false, 1, -1, 1.0f, 0, 64); // a retrigger renders the old sound's tail
        // Releases every other chop, so that released and held voices exist side by side when the
        // further requests arrive.
        for (int chop = 0; chop < 9; chop += 2)
            engine->triggerInputs.appendNoteOff ({ 60 + chop, 5 });
        engine->triggerInputs.requestFrameRelease (true);
        engine->triggerInputs.gapReleaseRequested = true;
        releases().markVoicesForRelease (-1, false);
        triggers().runBlockTriggers();

        engine->triggerInputs.allNotesOff = true;
        releases().applyPendingReleases();
        engine->releaseMatchingVoices (0, false, 3, 0);
        engine->releaseOtherTrackVoices (1, 0);
        engine->promotePendingVoices();
        releases().resetAllVoicesAndStretchers();
        engine->mainPlayback.clearRunning();
        triggers().switchActiveTrack (0);
    };

    round(); // work buffers grow to what the starts need
    // Created after the first round, so that only the second one is counted.
    korvo::test::AudioThreadGuard guard;
    round();
    EXPECT_EQ (guard.allocations(), 0);
    EXPECT_EQ (guard.locks(), 0);
}
} // namespace
