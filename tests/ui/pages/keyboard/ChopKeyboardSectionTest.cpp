/*
 * Checks the on-screen chop keyboard by sending it synthetic mouse events and comparing what it
 * asks to play. The fixture replaces the play actions with a recorder that logs accepted requests
 * in order and can refuse a set number of them. The keyboard reads the model on tick(), so the
 * tests change the model, tick, and then look at labels, lit keys or repaint counts. The last test
 * sends MIDI through the real processor instead and watches the keys light up.
 */
#include "plugin/ui/editor/commands/chops/ChopCommands.h"
#include "plugin/ui/pages/keyboard/ChopKeyboardSection.h"
#include "support/AudioThreadGuard.h"
#include "ui/pages/PagesFixture.h"

#include <memory>
#include <vector>

using namespace korvo::test;

namespace
{
// One accepted play request. The chop release action carries no track, so its entries hold -1
// there.
struct Sent
{
    char what; // 't' trigger chop, 's' trigger saved chop, 'r' release chop, 'q' release saved chop
    int track, index;
    bool operator== (const Sent& o) const { return what == o.what && track == o.track && index == o.index; }
};

// Lets the test framework print readable entries when two logs differ. It has to stay in the
// namespace of Sent to be found.
std::ostream& operator<< (std::ostream& os, const Sent& s) { return os << s.what << "(" << s.track << "," << s.index << ")"; }

class ChopKeyboardTest : public PagesFixture
{
protected:
    // Zero-based: page 3 shows it.
    static constexpr int track = 2;

    void SetUp() override
    {
        PagesFixture::SetUp();
        keyboard = std::make_unique<ChopKeyboardSection> (editor());
        keyboard->setBounds (0, 0, 1484, 96);
        // The order is fixed: trigger chop, trigger saved chop, release chop, release saved chop.
        // Each action returns whether the request was taken, and a false makes the keyboard keep
        // it for a later poll.
        keyboard->setActions ({
            [this] (int t, int chop) { return record ({ 't', t, chop }); },
            [this] (int t, int saved) { return record ({ 's', t, saved }); },
            [this] (int chop) { return record ({ 'r', -1, chop }); },
            [this] (int t, int saved) { return record ({ 'q', t, saved }); },
        });
        // Keeps every hover report; -1 stands for a part that does not apply, such as the chop
        // index while a saved chop is hovered.
        keyboard->onKeyHover = [this] (int t, int saved, int chop) { hovers.push_back ({ t, saved, chop }); };
    }

    void TearDown() override
    {
        // The keyboard uses the fixture's editor and its callbacks point into this object, so it
        // is destroyed first.
        keyboard.reset();
        PagesFixture::TearDown();
    }

    bool record (Sent s)
    {
        // Turns away the next few requests, as a full ring would. A refused request is not logged,
        // so `sent` shows only what got through.
        if (refusals > 0)
        {
            --refusals;
            return false;
        }
        sent.push_back (s);
        return true;
    }

    // Track 2 with three saved chops and its analysed chop points, shown on its page.
    void showTrackWithChops (int mode = 1)
    {
        // Pool sizes are listed by track, so the third entry gives track 2 its three saved chops.
        givePools ({ 0, 0, 3 });
        giveAnalysis (track);
        model().trackChopCount (track).store (12);
        model().trackTriggerMode (track).store (mode);
        showPage (track + 1);
    }

    void showPage (int page)
    {
        // The stored page takes effect on the keyboard's next poll, so one is run here at once.
        model().activePage.activePage.store (page);
        keyboard->tick();
    }

    juce::Point<float> keyPoint (int note) const
    {
        auto& roll = keyboard->getPianoRoll();
        // Black keys cover the upper part of the white keys, so the centre of a white key may
        // belong to a black one. Aiming 5 px above the bottom edge always hits the white key
        // itself.
        const auto b = roll.keyBounds (note);
        return PianoRoll::isBlackKey (note) ? b.getCentre() : juce::Point<float> (b.getCentreX(), b.getBottom() - 5.0f);
    }

    void press (int note, juce::ModifierKeys mods = SyntheticMouse::left())
    {
        keyboard->mouseDown (at (*keyboard, keyPoint (note), mods));
    }
    void lift (int note) { keyboard->mouseUp (at (*keyboard, keyPoint (note))); }
    void click (int note)
    {
        press (note);
        lift (note);
    }
    void hover (int note) { keyboard->mouseMove (at (*keyboard, keyPoint (note))); }

    struct Hover
    {
        int track, saved, chop;
    };

    std::unique_ptr<ChopKeyboardSection> keyboard;
    std::vector<Sent> sent;
    std::vector<Hover> hovers;
    int refusals = 0;
};

TEST_F (ChopKeyboardTest, TrackPageKeysPlaySavedChopsThenChops)
{
    showTrackWithChops();
    const auto chops = (int) editor().chops().getChopBoundaries().size();
    ASSERT_GT (chops, 0);
    // The first chop point lies past the start, so a lead-in chop comes first.
    EXPECT_EQ (keyboard->getKeyCount(), 3 + chops + 1);
    const auto& labels = keyboard->getPianoRoll().getKeyLabels();
    // Only saved chops carry numbers; key 63 is the first plain chop and stays blank.
    EXPECT_EQ (labels[60], "1");
    EXPECT_EQ (labels[62], "3");
    EXPECT_TRUE (labels[63].isEmpty());
    EXPECT_TRUE (keyboard->getPianoRoll().areLabelsAccented());
    EXPECT_EQ (keyboard->getPianoRoll().getRangeLow(), 60);
    // The range includes both ends, so with the first key at 60 the last one is 59 plus the count.
    EXPECT_EQ (keyboard->getPianoRoll().getRangeHigh(), 59 + keyboard->getKeyCount());

    click (60);
    click (62);
    click (63);
    click (64);
    click (59);                            // below the chop keys
    click (60 + keyboard->getKeyCount()); // past them
    // Keys 60 and 62 are saved chops 0 and 2. Keys 63 and 64 follow the three saved chops and so
    // play chops 0 and 1, chop 0 being the lead-in. The clicks on either side of the chop keys add
    // nothing.
    const std::vector<Sent> expected { { 's', 2, 0 }, { 'q', 2, 0 }, { 's', 2, 2 }, { 'q', 2, 2 },
                                       { 't', 2, 0 }, { 'r', -1, 0 }, { 't', 2, 1 }, { 'r', -1, 1 } };
    EXPECT_EQ (sent, expected);
}

TEST_F (ChopKeyboardTest, ReleasesFollowTheTrackMode)
{
    // In mode 0 a chop plays on after the key is lifted, so no release is owed; modes 1 and 2 owe
    // one.
    struct Case
    {
        int mode;
        bool releases;
    } cases[] = { { 0, false }, { 1, true }, { 2, true } };
    for (const auto& c : cases)
    {
        sent.clear();
        model().trackTriggerMode (track).store (c.mode);
        showTrackWithChops (c.mode);
        press (61);
        // The debt is set at the press and settled by the lift, whichever mode is active.
        EXPECT_EQ (keyboard->isReleasePending(), c.releases) << c.mode;
        lift (61);
        EXPECT_EQ (sent.size(), c.releases ? 2u : 1u) << c.mode;
        EXPECT_FALSE (keyboard->isReleasePending());
    }
}

TEST_F (ChopKeyboardTest, OnlyTheMainButtonPlays)
{
    showTrackWithChops();
    // The lift afterwards must stay silent too, since no press started anything that it could
    // release.
    press (60, SyntheticMouse::right());
    lift (60);
    EXPECT_TRUE (sent.empty());
}

TEST_F (ChopKeyboardTest, RecordPagePlaysBanksOfSavedChopsAcrossTracks)
{
    // 70 saved chops in all: the first bank takes 64 and the second the remaining 6. Track 1 is
    // empty and takes no keys.
    givePools ({ 20, 0, 20, 20, 10 });
    showPage (0);
    EXPECT_EQ (keyboard->getKeyCount(), 64);
    EXPECT_EQ (keyboard->getPianoRoll().getKeyLabels()[60], "1");
    EXPECT_EQ (keyboard->getPianoRoll().getKeyLabels()[123], "64");
    EXPECT_FALSE (keyboard->getPianoRoll().areLabelsAccented());

    // Numbering runs on across banks, so the first key now reads 65. Tracks 0, 2 and 3 hold 60
    // chops together, which makes key 60 of this bank chop 64 - 60 = 4 of track 4, and key 65 its
    // chop 9.
    model().runtimeStatus.performanceBank.store (1);
    keyboard->tick();
    EXPECT_EQ (keyboard->getKeyCount(), 6);
    EXPECT_EQ (keyboard->getPianoRoll().getKeyLabels()[60], "65");
    EXPECT_EQ (keyboard->getPianoRoll().getKeyLabels()[65], "70");
    EXPECT_TRUE (keyboard->getPianoRoll().getKeyLabels()[66].isEmpty());

    click (60);
    click (65);
    click (66);
    // Force Midi Hold is on by default, so every key releases.
    const std::vector<Sent> expected { { 's', 4, 4 }, { 'q', 4, 4 }, { 's', 4, 9 }, { 'q', 4, 9 } };
    EXPECT_EQ (sent, expected);

    hover (65);
    // The text counts from one and names tracks by letter, so saved chop 9 of track 4 reads as
    // chop 10 of track E, while the hover report keeps the zero-based numbers.
    EXPECT_EQ (lastInfoText(), "Play Chop 10 of Audio Track E (MIDI note 65)");
    ASSERT_FALSE (hovers.empty());
    EXPECT_EQ (hovers.back().track, 4);
    EXPECT_EQ (hovers.back().saved, 9);
    EXPECT_EQ (hovers.back().chop, -1);
}

TEST_F (ChopKeyboardTest, SyncedRecordPagePlaysNothingButStillReleases)
{
    givePools ({ 2 });
    model().performancePlayWithDaw.isEnabled.store (true);
    showPage (0);
    EXPECT_TRUE (keyboard->isCursorBlocked());
    click (60);
    // The press is swallowed, but the lift still sends its release.
    EXPECT_EQ (sent, (std::vector<Sent> { { 'q', 0, 0 } }));
    hover (61);
    EXPECT_TRUE (lastInfoText().startsWith ("Chop 2 of Audio Track A (MIDI note 61). Playback Synced To DAW is on"));

    model().performancePlayWithDaw.isEnabled.store (false);
    keyboard->tick();
    EXPECT_FALSE (keyboard->isCursorBlocked());
}

TEST_F (ChopKeyboardTest, ExploringTurnsTheKeysIntoAPreview)
{
    showTrackWithChops();
    auto& status = model().runtimeStatus;
    // Explores the pitch of saved chop 1 on this track, starting from no offset.
    status.exploreOverride.arm (track, 1, ChopParameterOverride::pitchOffset, 0.0f);
    keyboard->tick();
    ASSERT_TRUE (keyboard->isExploreMode());
    // Key 60 stands for an offset of 0 and each key for one semitone, so 36 to 84 covers -24 to
    // +24.
    EXPECT_EQ (keyboard->getPianoRoll().getRangeLow(), 36);
    EXPECT_EQ (keyboard->getPianoRoll().getRangeHigh(), 84);
    EXPECT_TRUE (keyboard->getPianoRoll().isExploreMode());
    EXPECT_TRUE (keyboard->getPianoRoll().getKeyLabels()[60].isEmpty());

    const auto seq = status.exploreCandidateSeq.load();
    click (48);
    EXPECT_FLOAT_EQ (status.exploreOverride.value.load(), -12.0f);
    // The sequence number rises with the new candidate. Whichever key is clicked, the request
    // names the explored chop, saved chop 1; the key only sets the offset, 48 - 60 = -12.
    EXPECT_EQ (status.exploreCandidateSeq.load(), seq + 1);
    EXPECT_EQ (sent, (std::vector<Sent> { { 's', 2, 1 }, { 'q', 2, 1 } }));

    // Outside the range a click changes nothing and releases nothing the user may hold.
    sent.clear();
    click (30);
    click (85);
    EXPECT_TRUE (sent.empty());
    EXPECT_FLOAT_EQ (status.exploreOverride.value.load(), -12.0f);

    hover (72);
    EXPECT_EQ (lastInfoText(), "Preview pitch +12.0 semitones on the explored chop (MIDI note 72)");
    keyboard->tick();
    EXPECT_EQ (keyboard->getPianoRoll().getLitKeys()[48], 1); // the explored value's key

    status.exploreOverride.arm (track, 1, ChopParameterOverride::tempoOffset, 0.0f);
    keyboard->tick();
    // For tempo each key is 1 BPM and the whole keyboard is open: key 0 gives -60 and key 127
    // gives +67.
    EXPECT_EQ (keyboard->getPianoRoll().getRangeLow(), 0);
    EXPECT_EQ (keyboard->getPianoRoll().getRangeHigh(), 127);
    click (0);
    EXPECT_FLOAT_EQ (status.exploreOverride.value.load(), -60.0f);
    hover (127);
    EXPECT_EQ (lastInfoText(), "Preview tempo +67.0 BPM on the explored chop (MIDI note 127)");
}

TEST_F (ChopKeyboardTest, LitKeysShowThisTracksVoicesAndHeldNotesOutsideTheChopKeys)
{
    showTrackWithChops();
    auto& status = model().runtimeStatus;
    // Held by reference, so every check below sees the state left by the latest tick.
    const auto& lit = keyboard->getPianoRoll().getLitKeys();

    // The newest voice was a chop of another track: nothing lights here.
    status.nowPlayingTrack.store (5);
    status.nowPlayingSaved.store (0);
    status.nowPlayingChop.store (2);
    keyboard->tick();
    EXPECT_EQ (std::count (lit.begin(), lit.end(), 1), 0);

    status.nowPlayingTrack.store (track);
    keyboard->tick();
    // Plain chops come after the three saved ones, so chop 2 lights key 65.
    EXPECT_EQ (lit[60 + 3 + 2], 1);

    // Voice 0 plays saved chop 1 of this track and lights 61. Voice 1 plays saved chop 0 of track
    // 4, which must not light key 60 here.
    status.voiceTrack[0].store (track);
    status.voiceSaved[0].store (1);
    status.voiceSavedIndex[0].store (1);
    status.voiceTrack[1].store (4);
    status.voiceSaved[1].store (1);
    status.voiceSavedIndex[1].store (0);
    status.heldNotes[40].store (true);
    status.heldNotes[62].store (true); // inside the chop keys: its chop lights it, not the note
    keyboard->tick();
    EXPECT_EQ (lit[61], 1);
    EXPECT_EQ (lit[60], 0);
    EXPECT_EQ (lit[40], 1);
    EXPECT_EQ (lit[62], 0);
    // The three are 65 from the newest voice, 61 from voice 0 and 40 from the held note.
    EXPECT_EQ (std::count (lit.begin(), lit.end(), 1), 3);
}

TEST_F (ChopKeyboardTest, APollRepaintsOnlyKeysThatChangedAndIdlesWithoutWork)
{
    showTrackWithChops();
    auto& roll = keyboard->getPianoRoll();
    // Showing the page has already caused refreshes and repaints, so the checks compare with these
    // counts and not with zero.
    const auto fulls = keyboard->getFullRefreshCount(), keys = roll.getKeyRepaintCount();

    model().runtimeStatus.heldNotes[40].store (true);
    keyboard->tick();
    EXPECT_EQ (keyboard->getFullRefreshCount(), fulls);
    EXPECT_EQ (roll.getKeyRepaintCount(), keys + 1);

    {
        // The guard counts allocations only within this block, so it covers the idle polls and not
        // the pool edit further down, which may allocate.
        AudioThreadGuard guard;
        for (int i = 0; i < 10; ++i)
            keyboard->tick();
        EXPECT_EQ (guard.allocations(), 0);
    }
    EXPECT_EQ (roll.getKeyRepaintCount(), keys + 1);
    EXPECT_EQ (roll.getFullRepaintCount(), fulls);

    // An edit of the pool is a full refresh.
    givePools ({ 0, 0, 4 });
    keyboard->tick();
    EXPECT_EQ (keyboard->getFullRefreshCount(), fulls + 1);
}

TEST_F (ChopKeyboardTest, RefusedTriggersAndReleasesAreSentOnALaterPoll)
{
    showTrackWithChops();
    refusals = 3; // the trigger, the release and one retry find the ring full
    press (60);
    lift (60);
    EXPECT_TRUE (sent.empty());
    EXPECT_EQ (keyboard->getWaitingRequests().size(), 2);
    // Press and lift used up two refusals and this poll uses the third. A retry has to stop at the
    // first refusal: if it went on to the release, that would be accepted ahead of its trigger.
    // The next poll then sends both in order.
    keyboard->tick();
    EXPECT_TRUE (sent.empty());
    keyboard->tick();
    EXPECT_EQ (sent, (std::vector<Sent> { { 's', 2, 0 }, { 'q', 2, 0 } }));
    EXPECT_TRUE (keyboard->getWaitingRequests().empty());
}

TEST_F (ChopKeyboardTest, HoverAndExternalHighlights)
{
    showTrackWithChops();
    auto& roll = keyboard->getPianoRoll();
    hover (61);
    EXPECT_EQ (lastInfoText(), "Play chop 2 of " + juce::String (keyboard->getKeyCount()) + " (MIDI note 61)");
    EXPECT_EQ (roll.getHoveredNote(), 61);
    ASSERT_FALSE (hovers.empty());
    EXPECT_EQ (hovers.back().saved, 1);
    hover (64);
    // Key 64 lies past the three saved chops, so it reports chop 64 - 63 = 1 and no saved chop.
    EXPECT_EQ (hovers.back().saved, -1);
    EXPECT_EQ (hovers.back().chop, 1);
    const auto reports = hovers.size();
    hover (64);
    EXPECT_EQ (hovers.size(), reports); // the same key is not reported again

    // The mouse wins over the waveform's and the pool's highlights.
    keyboard->highlightChopKey (4);
    // Chop 4 would be key 67, but the hovered 64 stays marked. The highlight is only held back,
    // and it appears once the mouse leaves.
    EXPECT_EQ (roll.getHoveredNote(), 64);
    keyboard->mouseExit (at (*keyboard, { 0.0f, 0.0f }));
    EXPECT_EQ (roll.getHoveredNote(), 60 + 3 + 4);
    EXPECT_TRUE (lastInfoText().isEmpty());
    EXPECT_EQ (hovers.back().track, -1);
    keyboard->highlightSavedChopKey (track, 2);
    EXPECT_EQ (roll.getHoveredNote(), 60 + 3 + 4); // the chop highlight still stands
    // Clearing the chop highlight with -1 uncovers the saved one set before it: chop 2 of this
    // track, key 62.
    keyboard->highlightChopKey (-1);
    EXPECT_EQ (roll.getHoveredNote(), 62);
    keyboard->highlightSavedChopKey (0, 2); // another track's chop
    EXPECT_EQ (roll.getHoveredNote(), -1);

    // The last highlight names a chop of track 0, whose pool is empty, so the record page has no
    // key for it either.
    showPage (0);
    EXPECT_EQ (roll.getHoveredNote(), -1);
}
} // namespace

namespace
{
// The host's notes go through the real engine: the key of the chop a note plays lights, and so
// does a held note below the chop keys; both go dark when the notes end.
TEST_F (ChopKeyboardTest, AHostNoteLightsTheKeyOfWhatItPlays)
{
    giveAudio (track);
    showTrackWithChops (1);
    // Runs one stereo block of 512 samples with all messages at its start, then polls. The tick
    // has to come after the processing, so that the keyboard reads what this block changed.
    const auto block = [this] (std::initializer_list<juce::MidiMessage> messages) {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        for (const auto& m : messages)
            midi.addEvent (m, 0);
        processor->processBlock (buffer, midi);
        keyboard->tick();
    };
    const auto& lit = keyboard->getPianoRoll().getLitKeys();

    block ({}); // the engine takes up the page and the pool
    // Note 61 is the key of saved chop 1, while note 40 lies below the chop keys and lights only
    // because it is held.
    block ({ juce::MidiMessage::noteOn (1, 61, 0.8f), juce::MidiMessage::noteOn (1, 40, 0.8f) });
    block ({});
    EXPECT_EQ (lit[61], 1) << "the saved chop the note plays";
    EXPECT_EQ (lit[40], 1) << "a held note outside the chop keys";
    EXPECT_EQ (std::count (lit.begin(), lit.end(), 1), 2);

    block ({ juce::MidiMessage::noteOff (1, 61), juce::MidiMessage::noteOff (1, 40) });
    // Twenty empty blocks, 10240 samples, give the released voice time to finish before its key is
    // expected to be dark.
    for (int i = 0; i < 20; ++i)
        block ({});
    EXPECT_EQ (std::count (lit.begin(), lit.end(), 1), 0) << "gate: the release ends the voice";
}
} // namespace
