/*
 * Checks how a block of MIDI turns into triggers, note releases, controller changes and learned
 * bindings. A test sets up the processor, synchronises the engine, sends a buffer through
 * MidiHandler::process, and reads the outcome from the engine's triggerInputs and from the
 * processor's status and track values. Which chop a note plays depends on the active page: page 0
 * walks the saved chops of the tracks in banks, and page n belongs to track n - 1. Inputs stay in
 * triggerInputs until they are cleared, so tests that send repeatedly call clearInputs in between.
 */
#include "engine/EngineFixture.h"
#include "plugin/engine/triggers/MidiHandler.h"
#include "plugin/engine/RealtimeManager.h"
#include "plugin/engine/triggers/TriggerCode.h"
#include "support/AudioThreadGuard.h"

#include <initializer_list>
#include <memory>
#include <ostream>
#include <utility>
#include <vector>

using korvo::test::EngineFixture;

namespace
{
// What a trigger names, unpacked so that a failing case reads plainly; track -1 is "no trigger".
struct Played
{
    int track = -1;
    bool saved = false;
    int index = -1;
};

bool operator== (const Played& a, const Played& b)
{
    // Two triggers without a track are equal whatever their other fields hold, so any negative
    // track compares equal to nothing.
    return a.track == b.track && (a.track < 0 || (a.saved == b.saved && a.index == b.index));
}

// GoogleTest prints a failing Played through this operator, which it finds because it stands in
// the same namespace as the type.
std::ostream& operator<< (std::ostream& out, const Played& p)
{
    if (p.track < 0)
        return out << "nothing";
    return out << "track " << p.track << (p.saved ? " saved chop " : " chop ") << p.index;
}

Played playedBy (const PendingTrigger& trigger)
{
    // A negative code means that no trigger is set. It must be tested first, because unpacking it
    // would yield a meaningless track and chop.
    if (trigger.code < 0)
        return {};
    return { triggerTrack (trigger.code), triggerIsSaved (trigger.code), triggerChop (trigger.code) };
}

constexpr Played nothing {};
Played saved (int track, int index) { return { track, true, index }; }
Played chop (int track, int index) { return { track, false, index }; }

// Takes the bytes as they are, so tests can build messages that JUCE's named constructors would
// not produce. The buffer is returned so that calls can be chained.
juce::MidiBuffer& addRaw (juce::MidiBuffer& buffer, std::initializer_list<juce::uint8> bytes, int position)
{
    const std::vector<juce::uint8> data (bytes);
    buffer.addEvent (data.data(), (int) data.size(), position);
    return buffer;
}

// A prepared processor, its engine after the first synchronisation and a handler over both.
class MidiHandlerTest : public EngineFixture
{
protected:
    // The handler is built from the processor and the engine, so the base fixture has to create
    // them first. TearDown goes the other way round and drops the handler before they disappear.
    void SetUp() override
    {
        EngineFixture::SetUp();
        handler = std::make_unique<MidiHandler> (*processor, *engine);
    }

    void TearDown() override
    {
        handler.reset();
        EngineFixture::TearDown();
    }

    // Pools of the given sizes for tracks 0, 1, ...; the rest empty. Synchronises the engine.
    void setSavedChopCounts (std::initializer_list<int> counts)
    {
        int t = 0;
        for (const auto count : counts)
            processor->setSavedChops (t++, savedChops (count));
        engine->syncFromProcessor();
    }

    // Writes straight into the engine's track state and so skips the analysis. Old entries past
    // the new size stay in the array, and numChopPositions alone marks the end, which is why an
    // empty list means no chops.
    void setChopPositions (int track, std::vector<double> positions)
    {
        auto& state = engine->getTrackEngineState (track);
        for (size_t i = 0; i < positions.size(); ++i)
            state.chopPositions[i] = positions[i];
        state.numChopPositions = (int) positions.size();
    }

    // The page and bank are stored in the processor and reach the engine with the synchronisation.
    void showPage (int page, int bank = 0)
    {
        processor->activePage.activePage.store (page);
        processor->runtimeStatus.performanceBank.store (bank);
        engine->syncFromProcessor();
    }

    // Empties the monophonic slot and both queues. The held notes are part of the processor's
    // status and stay as they are.
    void clearInputs()
    {
        auto& inputs = engine->triggerInputs;
        inputs.takeMonoTrigger();
        inputs.clearPendingTriggers();
        inputs.clearReleases();
    }

    void send (const juce::MidiBuffer& buffer) { handler->process (buffer); }

    void sendNoteOn (int note, int velocity = 100, int position = 0, int channel = 1)
    {
        juce::MidiBuffer buffer;
        buffer.addEvent (juce::MidiMessage::noteOn (channel, note, (juce::uint8) velocity), position);
        send (buffer);
    }

    // The single trigger one note-on produces on a monophonic track.
    Played playedByNote (int note)
    {
        // Clearing first ensures that a note which maps to nothing does not show the previous
        // trigger. The result is left in place, so the caller can still read its note or offset.
        // On a polyphonic track the trigger would go to the queue and the check for an empty queue
        // would fail.
        clearInputs();
        sendNoteOn (note);
        EXPECT_EQ (engine->triggerInputs.numPendingTriggers(), 0);
        return playedBy (engine->triggerInputs.monoTrigger);
    }

    bool held (int note) const { return processor->runtimeStatus.heldNotes[(size_t) note].load(); }

    std::unique_ptr<MidiHandler> handler;
};

// Note mapping --------------------------------------------------------------------------------------

TEST_F (MidiHandlerTest, TrackPageNotesPlaySavedChopsFirstThenTheChops)
{
    // The two saved chops take notes 60 and 61, so the chops start at 62.
    setSavedChopCounts ({ 0, 0, 2 });
    showPage (3);

    struct Case
    {
        const char* positions;
        std::vector<double> chopPositions;
        int note;
        Played expected;
    };
    // A first position of 10 percent adds a leading chop, so four positions give five chops on
    // notes 62 to 66. A first position of 0 gives four, and note 66 is already past the end.
    const std::vector<double> withLead { 10.0, 30.0, 50.0, 70.0 };
    const std::vector<double> fromStart { 0.0, 30.0, 50.0, 70.0 };
    const Case cases[] = {
        { "lead", withLead, 59, nothing },
        { "lead", withLead, 60, saved (2, 0) },
        { "lead", withLead, 61, saved (2, 1) },
        { "lead", withLead, 62, chop (2, 0) },
        { "lead", withLead, 66, chop (2, 4) },
        { "lead", withLead, 67, nothing },
        { "start", fromStart, 62, chop (2, 0) },
        { "start", fromStart, 65, chop (2, 3) },
        { "start", fromStart, 66, nothing },
        { "none", {}, 62, nothing },
        { "none", {}, 61, saved (2, 1) },
    };

    for (const auto& c : cases)
    {
        setChopPositions (2, c.chopPositions);
        EXPECT_EQ (playedByNote (c.note), c.expected) << c.positions << ", note " << c.note;
        EXPECT_EQ (engine->triggerInputs.monoTrigger.note, c.expected.track < 0 ? -1 : c.note);
    }
}

TEST_F (MidiHandlerTest, TheTopFourNotesOfATrackPageNeverPlayAChop)
{
    showPage (1);
    std::vector<double> positions;
    // The first position lies at 1 percent, so a leading chop joins the positions. Chop 64
    // therefore exists, and note 124 stays silent because of the limit of 64 keys and not for lack
    // of chops.
    for (int i = 0; i < TrackEngineState::maxChopPositions; ++i)
        positions.push_back (1.0 + i); // 65 chops: more than the keys reach
    setChopPositions (0, positions);

    EXPECT_EQ (playedByNote (123), chop (0, 63));
    for (int note = 124; note < 128; ++note)
        EXPECT_EQ (playedByNote (note), nothing) << note;
}

TEST_F (MidiHandlerTest, RecordPageWalksThePoolOfAllTracksInBanksOf64)
{
    struct Case
    {
        int bank;
        int note;
        Played expected;
    };

    // Counts 20, 20, 0, 15, 0, 0, 0, 0, 10: 65 saved chops in all.
    setSavedChopCounts ({ 20, 20, 0, 15, 0, 0, 0, 0, 10 });
    // The index is note - 60 + 64 x bank, counted through the pools in track order. Note 100 in
    // bank 0 is index 40: tracks 0 and 1 use up 40, track 2 is empty, and so it plays the first
    // chop of track 3. Unlike on a track page, note 124 still plays here, and it is the same chop
    // as note 60 of bank 1. Bank -1 makes the index negative, which plays nothing.
    const Case sparse[] = {
        { 0, 59, nothing },        { 0, 60, saved (0, 0) },  { 0, 79, saved (0, 19) },
        { 0, 80, saved (1, 0) },   { 0, 100, saved (3, 0) }, { 0, 114, saved (3, 14) },
        { 0, 115, saved (8, 0) },  { 0, 124, saved (8, 9) }, { 0, 125, nothing },
        { 1, 60, saved (8, 9) },   { 1, 61, nothing },       { -1, 100, nothing },
    };
    for (const auto& c : sparse)
    {
        showPage (0, c.bank);
        EXPECT_EQ (playedByNote (c.note), c.expected) << "bank " << c.bank << ", note " << c.note;
    }

    // n = 60 + 64 - 60 = 64 lands on the fifth saved chop of the fourth full pool.
    setSavedChopCounts ({ 20, 20, 20, 20, 20, 20, 20, 20, 20 });
    showPage (0, 1);
    EXPECT_EQ (playedByNote (60), saved (3, 4));
    showPage (0, 2);
    EXPECT_EQ (playedByNote (100), saved (8, 8)); // 100 + 128 - 60 = 168 = 8 x 20 + 8
    EXPECT_EQ (playedByNote (112), nothing) << "past the last track";
}

// Routing -------------------------------------------------------------------------------------------

TEST_F (MidiHandlerTest, VelocityScalesTheGainOnlyWhereTheTrackAsksForIt)
{
    setSavedChopCounts ({ 4, 4 });
    processor->trackVelocityToVolume (0).store (false);
    processor->trackVelocityToVolume (1).store (true);

    // Page 1 shows track 0, which ignores velocity and plays at full gain. Page 2 shows track 1,
    // where velocity 64 gives 64/127.
    for (const auto& [page, expectedGain] : { std::pair { 1, 1.0f }, std::pair { 2, 64.0f / 127.0f } })
    {
        showPage (page);
        clearInputs();
        sendNoteOn (61, 64, 7);
        const auto& trigger = engine->triggerInputs.monoTrigger;
        EXPECT_EQ (playedBy (trigger), saved (page - 1, 1));
        EXPECT_FLOAT_EQ (trigger.gain, expectedGain) << "page " << page;
        EXPECT_EQ (trigger.sampleOffset, 7);
        EXPECT_EQ (trigger.note, 61);
    }
}

TEST_F (MidiHandlerTest, TheLastMonophonicNoteOfABlockWins)
{
    setSavedChopCounts ({ 8 });
    showPage (1);

    juce::MidiBuffer buffer;
    // The three notes arrive on different channels yet compete for the same slot, so the channel
    // plays no part in the choice. Each new note overwrites the slot, but all three count as held.
    buffer.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    buffer.addEvent (juce::MidiMessage::noteOn (2, 61, (juce::uint8) 100), 10);
    buffer.addEvent (juce::MidiMessage::noteOn (3, 62, (juce::uint8) 100), 20);
    send (buffer);

    const auto& trigger = engine->triggerInputs.monoTrigger;
    EXPECT_EQ (playedBy (trigger), saved (0, 2));
    EXPECT_EQ (trigger.note, 62);
    EXPECT_EQ (trigger.sampleOffset, 20);
    EXPECT_EQ (engine->triggerInputs.numPendingTriggers(), 0);
    for (int note : { 60, 61, 62 })
        EXPECT_TRUE (held (note)) << note;
}

TEST_F (MidiHandlerTest, PolyphonicNotesQueueUpToThirtyTwoAndDropTheRest)
{
    setSavedChopCounts ({ 0, 20 });
    showPage (2);
    // With 20 saved chops and 14 chops, counting the leading one, all 33 notes from 60 to 92 name
    // something playable. The last is therefore lost to the full queue and not to the mapping.
    setChopPositions (1, { 5.0, 10.0, 15.0, 20.0, 25.0, 30.0, 35.0, 40.0, 45.0, 50.0, 55.0, 60.0, 65.0 });

    // The performance page's polyphony makes every track polyphonic; the track's flag does alone.
    for (const auto performanceWide : { true, false })
    {
        // The two flags always have opposite values, so each pass shows that one of them is
        // enough.
        processor->performancePolyphony.isPolyphonic.store (performanceWide);
        processor->trackIsPolyphonic (1).store (! performanceWide);
        engine->syncFromProcessor();
        clearInputs();

        juce::MidiBuffer buffer;
        for (int i = 0; i < 33; ++i)
            buffer.addEvent (juce::MidiMessage::noteOn (1, 60 + i, (juce::uint8) 100), i);
        send (buffer);

        const auto& inputs = engine->triggerInputs;
        ASSERT_EQ (inputs.numPendingTriggers(), TriggerInputs::capacity);
        EXPECT_EQ (inputs.monoTrigger.code, -1);
        EXPECT_EQ (playedBy (inputs.pendingTrigger (0)), saved (1, 0));
        // The saved chops fill the queue entries 0 to 19, so entry 20 is the first ordinary chop.
        EXPECT_EQ (playedBy (inputs.pendingTrigger (20)), chop (1, 0));
        EXPECT_EQ (inputs.pendingTrigger (31).note, 91);
        EXPECT_EQ (inputs.pendingTrigger (31).sampleOffset, 31);
        EXPECT_TRUE (held (92)) << "a dropped trigger still holds its note";
    }
}

TEST_F (MidiHandlerTest, NoteOffsAndSilentNoteOnsReleaseTheirNotes)
{
    setSavedChopCounts ({ 8 });
    showPage (1);

    juce::MidiBuffer on;
    on.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    on.addEvent (juce::MidiMessage::noteOn (1, 61, (juce::uint8) 100), 0);
    on.addEvent (juce::MidiMessage::noteOn (1, 20, (juce::uint8) 100), 0);
    send (on);
    // This has to hold before the releases are sent. Otherwise the later check for released notes
    // would also pass if nothing had ever been held.
    ASSERT_TRUE (held (60) && held (61) && held (20));
    clearInputs();

    juce::MidiBuffer off;
    // The negative position must come out as offset 0, since a release cannot take effect before
    // the block. The three releases use channels 6, 1 and 16 although the notes began on channel
    // 1, so a release is matched by note number alone.
    addRaw (off, { 0x95, 60, 0 }, -4);  // a note-on of velocity 0 on channel 6, before the block
    addRaw (off, { 0x80, 61, 64 }, 30);
    addRaw (off, { 0x8F, 20, 0 }, 40);  // maps to no chop, still released
    send (off);

    const auto& inputs = engine->triggerInputs;
    EXPECT_EQ (inputs.monoTrigger.code, -1) << "a silent note-on triggers nothing";
    ASSERT_EQ (inputs.numPendingNoteOffs(), 3);
    EXPECT_EQ (inputs.pendingNoteOff (0).note, 60);
    EXPECT_EQ (inputs.pendingNoteOff (0).sampleOffset, 0);
    EXPECT_EQ (inputs.pendingNoteOff (1).note, 61);
    EXPECT_EQ (inputs.pendingNoteOff (1).sampleOffset, 30);
    EXPECT_EQ (inputs.pendingNoteOff (2).note, 20);
    EXPECT_FALSE (held (60) || held (61) || held (20));

    clearInputs();
    juce::MidiBuffer many;
    // None of these notes is held any more, yet each release is queued until the 32 places are
    // used. The first ones are kept and the notes from 32 on are dropped.
    for (int i = 0; i < 40; ++i)
        many.addEvent (juce::MidiMessage::noteOff (1, i), i);
    send (many);
    ASSERT_EQ (inputs.numPendingNoteOffs(), TriggerInputs::capacity);
    EXPECT_EQ (inputs.pendingNoteOff (31).note, 31);
}

// Explore mode --------------------------------------------------------------------------------------

TEST_F (MidiHandlerTest, ExploreModeTurnsNotesIntoValuesForItsSavedChop)
{
    setSavedChopCounts ({ 0, 0, 0, 0, 6 });
    showPage (5);
    processor->trackIsPolyphonic (4).store (true); // explore auditions stay monophonic
    processor->trackVelocityToVolume (4).store (true);
    engine->syncFromProcessor();

    struct Case
    {
        int kind;
        int note;
        bool counts;
        float value;
    };
    // Speed and pitch take note - 60 in semitones, with 36 and 84 as the outermost notes, -24 and
    // 24. Tempo uses the same centre over the whole keyboard, from 0 - 60 = -60 to 127 - 60 = 67.
    // Volume has its zero at note 70 instead. A note outside the range of its kind is ignored.
    const Case cases[] = {
        { ChopParameterOverride::speedOffset, 86, false, 0.0f },
        { ChopParameterOverride::speedOffset, 72, true, 12.0f },
        { ChopParameterOverride::speedOffset, 36, true, -24.0f },
        { ChopParameterOverride::speedOffset, 35, false, 0.0f },
        { ChopParameterOverride::pitchOffset, 84, true, 24.0f },
        { ChopParameterOverride::pitchOffset, 48, true, -12.0f },
        { ChopParameterOverride::tempoOffset, 0, true, -60.0f },
        { ChopParameterOverride::tempoOffset, 127, true, 67.0f },
        { ChopParameterOverride::volumeOffset, 70, true, 0.0f },
        { ChopParameterOverride::volumeOffset, 20, false, 0.0f },
    };

    auto& status = processor->runtimeStatus;
    for (const auto& c : cases)
    {
        // Armed for saved chop 3 of track 4 with the value 99, which no case expects. Finding 99
        // afterwards proves that the note was rejected and wrote nothing.
        status.exploreOverride.arm (4, 3, c.kind, 99.0f);
        const auto sequence = status.exploreCandidateSeq.load();
        clearInputs();
        sendNoteOn (c.note, 64, 11);

        const auto& inputs = engine->triggerInputs;
        // A rejected note is still held, so its later release is handled like any other.
        EXPECT_TRUE (held (c.note));
        EXPECT_EQ (inputs.numPendingTriggers(), 0) << "kind " << c.kind << ", note " << c.note;
        // The sequence number goes up by one for each accepted note, so a reader can notice a new
        // candidate even when its value equals the last one.
        EXPECT_EQ (status.exploreCandidateSeq.load(), sequence + (c.counts ? 1 : 0));
        EXPECT_FLOAT_EQ (status.exploreOverride.value.load(), c.counts ? c.value : 99.0f);
        if (c.counts)
        {
            // The trigger names the armed chop 3 whatever the note was. The note sets just the
            // value, and the velocity still scales the gain because the track asks for it.
            EXPECT_EQ (playedBy (inputs.monoTrigger), saved (4, 3));
            EXPECT_EQ (inputs.monoTrigger.note, c.note);
            EXPECT_FLOAT_EQ (inputs.monoTrigger.gain, 64.0f / 127.0f);
            EXPECT_EQ (inputs.monoTrigger.sampleOffset, 11);
        }
        else
        {
            EXPECT_EQ (inputs.monoTrigger.code, -1) << "a note out of range plays nothing";
        }
    }
}

TEST_F (MidiHandlerTest, ExploreModeActsOnlyOnItsTracksPage)
{
    setSavedChopCounts ({ 4, 4 });
    auto& explore = processor->runtimeStatus.exploreOverride;

    // The gap span's index travels as its byte.
    explore.arm (1, -4, ChopParameterOverride::pitchOffset, 0.0f);
    showPage (2);
    // The negative index must survive being packed into the trigger code and come back as -4, not
    // as 252. Note 61 also sets the pitch offset to 61 - 60 = 1.
    EXPECT_EQ (playedByNote (61), saved (1, -4));
    EXPECT_FLOAT_EQ (explore.value.load(), 1.0f);

    // The override stays armed for track 1, but page 1 shows track 0. The note plays normally
    // there and leaves the override's value at 1.
    showPage (1);
    EXPECT_EQ (playedByNote (61), saved (0, 1)) << "another page plays its own pool";
    EXPECT_FLOAT_EQ (explore.value.load(), 1.0f);

    explore.disarm();
    showPage (2);
    EXPECT_EQ (playedByNote (61), saved (1, 1));
}

// Controllers ---------------------------------------------------------------------------------------

TEST_F (MidiHandlerTest, AllNotesOffControllersClearEveryHeldNoteOnAnyChannel)
{
    // Controller 123 is All Notes Off and 120 is All Sound Off in the MIDI standard. The status
    // bytes put them on channels 16 and 5, while the held notes are spread over many channels.
    for (const auto& [status, controller] : { std::pair { 0xBF, 123 }, std::pair { 0xB4, 120 } })
    {
        juce::MidiBuffer on;
        // Steps of 9 give the notes 0, 9, 18 and so on up to 126. Note 9 is the one checked after
        // the ordinary controller.
        for (int note = 0; note < 128; note += 9)
            on.addEvent (juce::MidiMessage::noteOn (1 + note % 16, note, (juce::uint8) 90), 0);
        send (on);
        clearInputs();

        juce::MidiBuffer control;
        addRaw (control, { 0xB0, 7, 100 }, 0);
        send (control);
        EXPECT_FALSE (engine->triggerInputs.allNotesOff) << "an ordinary controller";
        EXPECT_TRUE (held (9));

        juce::MidiBuffer off;
        // The casts are needed because the pair holds ints, and a braced list of bytes does not
        // accept an int variable without one.
        addRaw (off, { (juce::uint8) status, (juce::uint8) controller, 0 }, 5);
        send (off);
        EXPECT_TRUE (engine->triggerInputs.allNotesOff) << controller;
        for (int note = 0; note < 128; ++note)
            EXPECT_FALSE (held (note)) << "controller " << controller << ", note " << note;
    }
}

TEST_F (MidiHandlerTest, MidiLearnTakesTheFirstMessageOfARequestOnly)
{
    auto& status = processor->runtimeStatus;

    juce::MidiBuffer nothingRequested;
    addRaw (nothingRequested, { 0xB0, 74, 10 }, 0);
    send (nothingRequested);
    // A requested target of -1 means that nobody is waiting, so this controller must not be
    // recorded.
    EXPECT_EQ (status.midiLearnLearnedTarget.load(), -1);
    EXPECT_EQ (status.midiLearnController.load(), -1);

    // Learning answers target 1 with the first controller or pitch bend of the block. The program
    // change is passed over without using up the request. Controller 74 then fills the result and
    // sets the request back to -1, so the bend and controller 11 after it find nothing to answer.
    status.midiLearnRequestedTarget.store (1);
    juce::MidiBuffer controllerFirst;
    addRaw (controllerFirst, { 0xC0, 5, 0 }, 0); // program change: not learnable
    addRaw (controllerFirst, { 0xB2, 74, 10 }, 1);
    addRaw (controllerFirst, { 0xE4, 0, 64 }, 2);
    addRaw (controllerFirst, { 0xB0, 11, 10 }, 3);
    send (controllerFirst);
    EXPECT_EQ (status.midiLearnRequestedTarget.load(), -1);
    EXPECT_EQ (status.midiLearnLearnedTarget.load(), 1);
    EXPECT_EQ (status.midiLearnSource.load(), MidiBinding::sourceController);
    EXPECT_EQ (status.midiLearnController.load(), 74);
    // Channels are stored counting from 1, so the status byte 0xB2 gives 3.
    EXPECT_EQ (status.midiLearnChannel.load(), 3);

    status.midiLearnRequestedTarget.store (2);
    juce::MidiBuffer bendFirst;
    addRaw (bendFirst, { 0xEF, 0, 64 }, 0);
    addRaw (bendFirst, { 0xB0, 1, 10 }, 1);
    send (bendFirst);
    EXPECT_EQ (status.midiLearnRequestedTarget.load(), -1);
    EXPECT_EQ (status.midiLearnLearnedTarget.load(), 2);
    EXPECT_EQ (status.midiLearnSource.load(), MidiBinding::sourcePitchBend);
    // A pitch bend has no controller number, so the field must be reset to -1 and may not keep the
    // 74 from the request before.
    EXPECT_EQ (status.midiLearnController.load(), -1);
    EXPECT_EQ (status.midiLearnChannel.load(), 16);
}

TEST_F (MidiHandlerTest, MappedControllersAndPitchBendSetTheActiveTracksSpeedPitchAndTempo)
{
    showPage (4); // the active track is track 3

    struct Case
    {
        int binding;
        bool pitchBend;
        int value; // controller value or 14-bit bend
        float expected;
    };
    // Controller values above 127 are clamped and not masked: 200 masked to seven bits would be 72
    // and miss the maximum. For bends the centre 8192 must give exactly 0, although there are 8192
    // steps below it and 8191 above, so the halves need separate scales. The last row is half way
    // down: (4096 - 8192) / 8192 x 120 = -60.
    const Case cases[] = {
        { 0, false, 0, -24.0f },    { 0, false, 127, 24.0f },   { 0, false, 200, 24.0f },
        { 1, false, 0, -24.0f },    { 1, false, 127, 24.0f },
        { 2, false, 0, -120.0f },   { 2, false, 127, 120.0f },  { 2, false, 254, 120.0f },
        { 0, true, 0, -24.0f },     { 0, true, 8192, 0.0f },    { 0, true, 16383, 24.0f },
        { 1, true, 0, -24.0f },     { 1, true, 8192, 0.0f },    { 1, true, 16383, 24.0f },
        { 2, true, 0, -120.0f },    { 2, true, 8192, 0.0f },    { 2, true, 16383, 120.0f },
        { 2, true, 4096, -60.0f },
    };

    // The return type is written out so that the lambda hands back a reference to the track's own
    // value. A deduced type would try to return a copy, and storing to it would not reach the
    // track.
    auto targetOf = [this] (int binding, int track) -> AtomicValue<float>& {
        if (binding == MidiMapping::targetSpeed)
            return processor->trackSpeed (track);
        if (binding == MidiMapping::targetPitch)
            return processor->trackPitch (track);
        return processor->trackTempoOffset (track);
    };

    for (const auto& c : cases)
    {
        MidiMapping mapping;
        // The binding's channel is not compared.
        mapping.bindings[(size_t) c.binding] = { c.pitchBend ? MidiBinding::sourcePitchBend : MidiBinding::sourceController,
                                                 c.pitchBend ? -1 : 21, 9, 0 };
        processor->setMidiMapping (mapping);
        // The value 5 is not among the expected results, so it shows which targets were left
        // alone. It is set again for each case, because the previous one has changed a target.
        for (int b = 0; b < MidiMapping::numTargets; ++b)
            for (int t : { 0, 3 })
                targetOf (b, t).store (5.0f);

        juce::MidiBuffer buffer;
        if (c.pitchBend)
            addRaw (buffer, { 0xE0, (juce::uint8) (c.value & 0x7F), (juce::uint8) (c.value >> 7) }, 0);
        else
            addRaw (buffer, { 0xB2, 20, 0 }, 0).addEvent (juce::MidiMessage (0xB2, 21, c.value & 0xFF), 1);
        send (buffer);

        for (int b = 0; b < MidiMapping::numTargets; ++b)
        {
            EXPECT_FLOAT_EQ (targetOf (b, 3).load(), b == c.binding ? c.expected : 5.0f)
                << "binding " << c.binding << (c.pitchBend ? " bend " : " controller ") << c.value << ", target " << b;
            EXPECT_FLOAT_EQ (targetOf (b, 0).load(), 5.0f) << "another track";
        }
    }
}

TEST_F (MidiHandlerTest, ABindingLearnedInABlockActsOnceItIsPublished)
{
    showPage (1);
    processor->runtimeStatus.midiLearnRequestedTarget.store (0);
    processor->trackSpeed (0).store (3.0f);

    juce::MidiBuffer buffer;
    addRaw (buffer, { 0xB0, 30, 127 }, 0);
    send (buffer);
    // The handler has just recorded the binding. The mapping in force does not contain it yet, so
    // the message that taught it leaves the speed at 3.
    EXPECT_FLOAT_EQ (processor->trackSpeed (0).load(), 3.0f);

    MidiMapping mapping;
    // This hands the learned values over to a mapping and publishes it. The same buffer then acts
    // as a normal controller message, and its value 127 gives the full 24 semitones.
    mapping.adoptLearnedBinding (processor->runtimeStatus.midiLearnLearnedTarget.load(),
                                 processor->runtimeStatus.midiLearnSource.load(),
                                 processor->runtimeStatus.midiLearnController.load(),
                                 processor->runtimeStatus.midiLearnChannel.load());
    processor->setMidiMapping (mapping);
    send (buffer);
    EXPECT_FLOAT_EQ (processor->trackSpeed (0).load(), 24.0f);
}

// Everything else ---------------------------------------------------------------------------------

TEST_F (MidiHandlerTest, OtherAndMalformedMessagesChangeNothing)
{
    setSavedChopCounts ({ 8 });
    showPage (1);
    MidiMapping mapping;
    // The pitch bend binding and the pending learn request act as detectors. If the handler read
    // the bytes inside the system-exclusive message as messages of their own, the speed or the
    // request would change.
    mapping.bindings[0] = { MidiBinding::sourcePitchBend, -1, 1, 0 };
    processor->setMidiMapping (mapping);
    auto& status = processor->runtimeStatus;
    status.midiLearnRequestedTarget.store (0);
    processor->trackSpeed (0).store (2.0f);

    juce::MidiBuffer buffer;
    // A long system-exclusive message that carries a note-on and a controller inside it.
    addRaw (buffer, { 0xF0, 0x90, 60, 100, 0xB0, 123, 0, 0xE0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0xF7 }, 0);
    addRaw (buffer, { 0x90, 61 }, 1);       // truncated note-on
    addRaw (buffer, { 0xA0, 62, 100 }, 2);  // polyphonic aftertouch
    addRaw (buffer, { 0xC0, 63 }, 3);       // program change
    addRaw (buffer, { 0xD0, 64 }, 4);       // channel pressure
    addRaw (buffer, { 0xF8 }, 5);           // clock
    addRaw (buffer, { 0xFF, 0x2F, 0 }, 6);  // meta event
    // 0xFB is 251. Cut to seven bits it would be 123, the controller that ends all notes, so the
    // number has to be rejected and not masked.
    addRaw (buffer, { 0xB0, 0xFB, 10 }, 7); // controller number out of range
    // Confirms that the buffer kept all eight messages. If one had been refused on adding, the
    // checks below would pass without the handler having seen it.
    ASSERT_EQ (buffer.getNumEvents(), 8);
    send (buffer);

    for (int note = 0; note < 128; ++note)
        EXPECT_FALSE (held (note)) << note;
    const auto& inputs = engine->triggerInputs;
    EXPECT_EQ (inputs.monoTrigger.code, -1);
    EXPECT_EQ (inputs.numPendingTriggers(), 0);
    EXPECT_EQ (inputs.numPendingNoteOffs(), 0);
    EXPECT_FALSE (inputs.allNotesOff);
    EXPECT_EQ (status.midiLearnRequestedTarget.load(), 0) << "still waiting to learn";
    EXPECT_FLOAT_EQ (processor->trackSpeed (0).load(), 2.0f);
}

TEST_F (MidiHandlerTest, ABusyBlockNeitherAllocatesNorLocks)
{
    setSavedChopCounts ({ 4, 6 });
    showPage (2);
    setChopPositions (1, { 10.0, 40.0, 70.0 });
    processor->trackIsPolyphonic (1).store (true);
    engine->syncFromProcessor();
    MidiMapping mapping;
    // All three targets are bound, so the controllers 1 and 2 and the bends in the block change
    // speed, tempo and pitch while the guard is counting.
    mapping.bindings[0] = { MidiBinding::sourceController, 1, 1, 0 };
    mapping.bindings[1] = { MidiBinding::sourcePitchBend, -1, 1, 0 };
    mapping.bindings[2] = { MidiBinding::sourceController, 2, 1, 0 };
    processor->setMidiMapping (mapping);
    auto& status = processor->runtimeStatus;

    // The buffer is filled before the guard exists, because adding events can allocate.
    juce::MidiBuffer buffer;
    for (int i = 0; i < 40; ++i)
    {
        // The notes run from 40 to 79, so some lie below the first key, some play saved chops or
        // chops, and some lie beyond the last chop. The bend values rise to 39 x 400 = 15600 and
        // stay within 14 bits.
        buffer.addEvent (juce::MidiMessage::noteOn (1 + i % 16, 40 + i, (juce::uint8) (1 + i)), i * 4);
        buffer.addEvent (juce::MidiMessage::noteOff (1, 40 + i), i * 4 + 1);
        addRaw (buffer, { 0x90, (juce::uint8) (60 + i % 8), 0 }, i * 4 + 2);
        buffer.addEvent (juce::MidiMessage::controllerEvent (1, 1 + i % 2, i), i * 4 + 3);
        buffer.addEvent (juce::MidiMessage::pitchWheel (1, i * 400), i * 4 + 3);
    }
    buffer.addEvent (juce::MidiMessage::aftertouchChange (1, 60, 10), 200);
    buffer.addEvent (juce::MidiMessage::programChange (1, 3), 201);
    buffer.addEvent (juce::MidiMessage::channelPressureChange (1, 30), 202);
    buffer.addEvent (juce::MidiMessage::midiClock(), 203);
    addRaw (buffer, { 0xF0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0xF7 }, 204);
    buffer.addEvent (juce::MidiMessage::allNotesOff (3), 300);

    status.midiLearnRequestedTarget.store (1);
    // Starting at -1 makes the checks fail if a count is never taken, where 0 would pass
    // unnoticed.
    std::int64_t allocations = -1, deallocations = -1, locks = -1;
    {
        // The counts are copied out before the guard ends, and the expectations follow outside its
        // scope, so work done by the test framework cannot be counted.
        korvo::test::AudioThreadGuard guard;
        send (buffer);
        // The first pass uses the normal note mapping and answers the learn request. The second
        // runs with an armed tempo override, which accepts any note, so the explore path is
        // measured too.
        status.exploreOverride.arm (1, 2, ChopParameterOverride::tempoOffset, 0.0f);
        send (buffer);
        allocations = guard.allocations();
        deallocations = guard.deallocations();
        locks = guard.locks();
    }
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (deallocations, 0);
    // The lock count says something only where the guard is able to count locks, so elsewhere it
    // is not compared.
    if (korvo::test::AudioThreadGuard::locksCounted())
    {
        EXPECT_EQ (locks, 0);
    }

    // The block did its work.
    EXPECT_EQ (status.midiLearnLearnedTarget.load(), 1);
    EXPECT_GT (status.exploreCandidateSeq.load(), 0);
    EXPECT_TRUE (engine->triggerInputs.allNotesOff);
    // The queued triggers come from the first pass, since the explore notes of the second use the
    // monophonic slot. They are still there because nothing cleared the queue in between.
    EXPECT_GT (engine->triggerInputs.numPendingTriggers(), 0);
}
} // namespace
