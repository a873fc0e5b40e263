/*
 * Checks the track header by driving a live section against the fixture's editor and model. Most
 * tests write values straight into the model, call refreshHeaderValues as the poll would, and read
 * back texts, bounds or button states. Clicks run the other way: they go through the header's
 * controls into the model and the undo history, which the tests count and step through. The header
 * picks up model changes only on a refresh, so a missing refresh leaves old values on show. One
 * test feeds the layout plain widths, without a component.
 */
#include "plugin/core/PluginProcessor.h"
#include "plugin/ui/editor/commands/EditorStateCommands.h"
#include "plugin/ui/editor/commands/tracks/TrackHeaderCommands.h"
#include "plugin/ui/editor/commands/tracks/TrackQueries.h"
#include "plugin/ui/pages/header/ProgressPill.h"
#include "plugin/ui/pages/header/TrackHeaderLayout.h"
#include "plugin/ui/pages/header/TrackHeaderSection.h"
#include "plugin/ui/pages/header/TrackHeaderTexts.h"
#include "plugin/ui/screen/widgets/buttons/KorvoControlButton.h"
#include "plugin/ui/screen/widgets/buttons/SvgButton.h"
#include "plugin/ui/screen/widgets/buttons/TransparentHotspot.h"
#include "plugin/ui/screen/widgets/text/TextInput.h"
#include "ui/pages/PagesFixture.h"

#include <memory>
#include <vector>

using namespace korvo::test;

namespace
{
class TrackHeaderTest : public PagesFixture
{
protected:
    // Zero-based, so this is page 4 and the track shown as "Audio Track D"; page 0 belongs to no
    // track.
    static constexpr int track = 3;

    void SetUp() override
    {
        // The base fixture comes first because editor() and the model are used right after it. The
        // width of 1484 set below also matters: the layout test expects the live row to end at
        // 1464, 20 px short of it.
        PagesFixture::SetUp();
        showPage (track + 1);
        header = std::make_unique<TrackHeaderSection> (editor());
        header->setBounds (0, 79, 1484, TrackHeaderSection::height);
        header->setVisible (true);
    }

    void TearDown() override
    {
        // The header was built on the fixture's editor, so it has to go before the base class
        // takes that editor down.
        header.reset();
        PagesFixture::TearDown();
    }

    // Gathers the rectangles that must stay apart: seven single controls plus a hotspot and two
    // arrows per group. The stem buttons are left out on purpose, since they lie inside the pill
    // and would count as overlaps.
    std::vector<juce::Rectangle<int>> controlBounds (const TrackHeaderLayout& l)
    {
        std::vector<juce::Rectangle<int>> all { l.nameLabel, l.sourceBlock, l.dotHotspot, l.reverse, l.midiHold, l.overlap, l.pill };
        for (const auto& g : l.groups)
            for (const auto& r : { g.hotspot, g.upArrow, g.downArrow })
                all.push_back (r);
        return all;
    }

    std::unique_ptr<TrackHeaderSection> header;
};
} // namespace

// Laid out wide the name label takes the slack and the row ends 20 px before the edge; laid out
// narrow the label keeps 200 px and the row runs past the edge. Nothing overlaps either way, and
// the pill covers exactly the four stem buttons.
TEST_F (TrackHeaderTest, LayoutGivesTheSlackToTheNameAndNothingOverlaps)
{
    // The layout works in whole pixels and takes the source block's width as an argument, so the
    // measured width is rounded before it is passed in.
    const auto source = juce::roundToInt (header->measureSourceBlock());
    struct Case
    {
        int width;
        bool fits;
    };
    // The second width is twice the first and proves that extra room goes into the name label. At
    // 900 the controls no longer fit, so the label stops shrinking at 200 px and the row end
    // passes the width instead.
    for (const auto c : { Case { 1484, true }, Case { 2968, true }, Case { 900, false } })
    {
        SCOPED_TRACE (c.width);
        const auto l = TrackHeaderLayout::layOut (c.width, 40, source);
        if (c.fits)
        {
            EXPECT_EQ (l.rowEnd, c.width - 20);
            EXPECT_GT (l.nameLabel.getWidth(), 200);
        }
        else
        {
            EXPECT_EQ (l.nameLabel.getWidth(), 200);
            EXPECT_GT (l.rowEnd, c.width);
        }
        const auto all = controlBounds (l);
        // Starting j at i + 1 compares each pair once and never a rectangle with itself.
        for (size_t i = 0; i < all.size(); ++i)
            for (size_t j = i + 1; j < all.size(); ++j)
                EXPECT_FALSE (all[i].intersects (all[j])) << all[i].toString() << " and " << all[j].toString();
        // The union of the first and last stem equals the pill only if the outer edges agree. The
        // loop below adds that each stem starts where the one before it ends, so the four fill the
        // pill without gaps.
        EXPECT_EQ (l.pill, l.stems[0].getUnion (l.stems[3]));
        for (size_t i = 1; i < 4; ++i)
            EXPECT_EQ (l.stems[i].getX(), l.stems[i - 1].getRight());
        // At the screen's 40 px the blocks and toggles sit at y 5, the arrows at 10 and 21, the dot at 15.
        EXPECT_EQ (l.sourceBlock.getY(), 5);
        EXPECT_EQ (l.reverse.getY(), 5);
        EXPECT_EQ (l.groups[0].upArrow.getY(), 10);
        EXPECT_EQ (l.groups[0].downArrow.getY(), 21);
        EXPECT_EQ (l.dot.getY(), 15);
        EXPECT_EQ (l.dotHotspot.getWidth(), 25);
    }
    // The cases above used the bare layout function. These two lines tie the component to it: at
    // its own width of 1484 it gives 1464, and the pitch-up button sits on the arrow rectangle of
    // group 0.
    EXPECT_EQ (header->getLayout().rowEnd, 1464);
    EXPECT_EQ (header->getArrow (TrackHeaderSection::pitchUp).getBounds(), header->getLayout().groups[0].upArrow);
}

TEST_F (TrackHeaderTest, TextsFollowTheTrackAndWrapTheKey)
{
    struct Case
    {
        int key;
        float tempo, speed, pitch, tempoAdjust;
        const char *keyText, *tempoText, *speedText, *pitchText, *tempoAdjustText;
    };
    // Keys outside 0 to 11 wrap around the octave: -1 becomes 11, which is B, and 13 becomes 1,
    // which is C#. Speed, pitch and tempo offset get one decimal and a sign, also at zero
    // ("+0.0"), so -5.26 reads "-5.3"; the source tempo gets two decimals and no sign. Values as
    // large as 9000 are shown as they are, not limited.
    const Case cases[] {
        { -1, 95.5f, 0.0f, -5.26f, 0.4f, "B maj/min", "95.50", "+0.0", "-5.3", "+0.4" },
        { 13, 120.0f, -12.0f, 3.5f, -0.6f, "C# maj/min", "120.00", "-12.0", "+3.5", "-0.6" },
        { 10, 9000.0f, 24.0f, 0.0f, -120.0f, "Bb maj/min", "9000.00", "+24.0", "+0.0", "-120.0" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.keyText);
        model().track (track).key.originalKey.store (c.key);
        model().trackOriginalTempo (track).store (c.tempo);
        model().trackSpeed (track).store (c.speed);
        model().trackPitch (track).store (c.pitch);
        model().trackTempoOffset (track).store (c.tempoAdjust);
        header->refreshHeaderValues();
        EXPECT_EQ (header->getKeyText(), c.keyText);
        EXPECT_EQ (header->getSourceTempoText(), c.tempoText);
        EXPECT_EQ (header->getSpeedText(), c.speedText);
        EXPECT_EQ (header->getPitchText(), c.pitchText);
        EXPECT_EQ (header->getTempoAdjustText(), c.tempoAdjustText);
    }

    // Another page's track shows within one poll.
    model().trackSpeed (7).store (2.0f);
    // Page 8 shows track 7, and counting letters from A for track 0 makes that H.
    showPage (8);
    header->refreshHeaderValues();
    EXPECT_EQ (header->getSpeedText(), "+2.0");
    EXPECT_EQ (header->getNameLabel().text, "Audio Track H");
}

// An idle poll repaints nothing.
TEST_F (TrackHeaderTest, AnIdlePollRepaintsNothing)
{
    // This first refresh takes up whatever setup left pending, so the count read next is a settled
    // baseline. Without it the loop could be charged with a repaint that belongs to setup.
    header->refreshHeaderValues();
    const auto before = header->getRepaintCount();
    for (int i = 0; i < 50; ++i)
        header->refreshHeaderValues();
    EXPECT_EQ (header->getRepaintCount(), before);
    // One changed value must cost exactly one repaint, which also shows that the idle loop did not
    // pass merely because polling had stopped working.
    model().trackPitch (track).store (1.0f);
    header->refreshHeaderValues();
    EXPECT_EQ (header->getRepaintCount(), before + 1);
}

TEST_F (TrackHeaderTest, ArrowsStepToTheNextWholeValueAsOneUndoStepEach)
{
    // A value within a small tolerance of a whole number counts as that number. So 2.0005 is taken
    // as 2 and steps to 3 or 1, where a plain floor would step down to 2 and seem to do nothing.
    // In the same way -2.9995 counts as -3 and steps down to -4, while 2.5 goes to its neighbours
    // 3 and 2.
    EXPECT_EQ (TrackHeaderCommands::wholeStepUp (2.0005f), 3);
    EXPECT_EQ (TrackHeaderCommands::wholeStepDown (2.0005f), 1);
    EXPECT_EQ (TrackHeaderCommands::wholeStepUp (2.5f), 3);
    EXPECT_EQ (TrackHeaderCommands::wholeStepDown (2.5f), 2);
    EXPECT_EQ (TrackHeaderCommands::wholeStepUp (-0.5f), 0);
    EXPECT_EQ (TrackHeaderCommands::wholeStepDown (-0.5f), -1);
    EXPECT_EQ (TrackHeaderCommands::wholeStepDown (-2.9995f), -4);

    struct Case
    {
        TrackHeaderSection::Arrow arrow;
        float start, expected;
        const char* undoName;
    };
    // Speed and pitch land on whole values, but the tempo offset moves by exactly 1 and keeps its
    // fraction: 0.4 goes to 1.4 or to -0.6.
    const Case cases[] {
        { TrackHeaderSection::speedUp, 2.0005f, 3.0f, "Speed Change" },
        { TrackHeaderSection::speedDown, -0.5f, -1.0f, "Speed Change" },
        { TrackHeaderSection::pitchUp, 2.5f, 3.0f, "Pitch Change" },
        { TrackHeaderSection::pitchDown, 2.0005f, 1.0f, "Pitch Change" },
        { TrackHeaderSection::tempoUp, 0.4f, 1.4f, "Tempo Change" },
        { TrackHeaderSection::tempoDown, 0.4f, -0.6f, "Tempo Change" },
    };
    // Auto-round is off so that the tempo rows can end on a fraction such as 1.4.
    model().trackAutoRoundTempo (track).store (false);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.arrow);
        const auto isSpeed = c.arrow == TrackHeaderSection::speedUp || c.arrow == TrackHeaderSection::speedDown;
        const auto isPitch = c.arrow == TrackHeaderSection::pitchUp || c.arrow == TrackHeaderSection::pitchDown;
        auto& field = isSpeed ? model().trackSpeed (track) : isPitch ? model().trackPitch (track) : model().trackTempoOffset (track);
        // The start value is stored past the undo history, before the steps are counted. Undo must
        // still bring it back, so the command has to record the value found at the moment of the
        // click.
        field.store (c.start);
        const auto steps = undoSteps();
        clickButton (header->getArrow (c.arrow));
        EXPECT_NEAR (field.load(), c.expected, 1.0e-5f);
        EXPECT_EQ (undoSteps(), steps + 1);
        EXPECT_EQ (lastUndoName(), c.undoName);
        editor().undo();
        EXPECT_NEAR (field.load(), c.start, 1.0e-5f);
        // Redo leaves nothing undone, so the next row again counts its steps from the top of the
        // history.
        editor().redo();
    }

    // At the limit a step changes nothing and records nothing.
    model().trackSpeed (track).store (24.0f);
    // 24 is the upper limit for speed, so the arrow's target of 25 is out of reach. An entry here
    // would give the user an undo step with no visible effect.
    const auto steps = undoSteps();
    clickButton (header->getArrow (TrackHeaderSection::speedUp));
    EXPECT_EQ (model().trackSpeed (track).load(), 24.0f);
    EXPECT_EQ (undoSteps(), steps);
}

TEST_F (TrackHeaderTest, HotspotsRaiseTheirDialogRequests)
{
    auto& requests = model().runtimeStatus.uiRequests;
    struct Case
    {
        TransparentHotspot* hotspot;
        std::atomic<bool>* flag;
    };
    // Each hotspot has its own flag. The check before each click therefore also shows that no
    // earlier click raised a flag belonging to another row.
    const Case cases[] {
        { &header->getSourceHotspot(), &requests.showTempoDialog },
        { &header->getValueHotspot (TrackHeaderSection::speedGroup), &requests.showTrackSpeed },
        { &header->getValueHotspot (TrackHeaderSection::pitchGroup), &requests.showTrackPitch },
        { &header->getValueHotspot (TrackHeaderSection::tempoGroup), &requests.showTrackTempoAdjust },
    };
    for (const auto& c : cases)
    {
        EXPECT_FALSE (c.flag->load());
        clickAt (*c.hotspot, { 3.0f, 3.0f });
        EXPECT_TRUE (c.flag->load());
    }

    // Hovering the SOURCE block turns it to the accent; leaving restores it.
    header->getSourceHotspot().mouseEnter (SyntheticMouse::event (header->getSourceHotspot()));
    EXPECT_EQ (header->getHoveredGroup(), TrackHeaderSection::sourceGroup);
    EXPECT_EQ (lastInfoText(), "Click to set this track's source BPM and key. This will not affect the audio.");
    // The block's rectangle limits the pixel count below, so accent colour elsewhere in the header
    // cannot affect it. One image is taken while hovered and one after the exit, both from the
    // same header.
    const auto block = header->getLayout().sourceBlock;
    const auto hovered = render (*header);
    header->getSourceHotspot().mouseExit (SyntheticMouse::event (header->getSourceHotspot()));
    EXPECT_EQ (header->getHoveredGroup(), TrackHeaderSection::noGroup);
    const auto idle = render (*header);
    auto accentPixels = 0, idleAccent = 0;
    for (int y = block.getY(); y < block.getBottom(); ++y)
        for (int x = block.getX(); x < block.getRight(); ++x)
        {
            // A colour window instead of one exact value, because smoothed glyph edges blend with
            // the background. For the same reason the hovered image needs only more than 20
            // matches, while the idle one must have none.
            const auto isAccent = [] (juce::Colour c) { return c.getRed() > 200 && c.getGreen() > 160 && c.getBlue() < 170 && c.getBlue() > 100; };
            accentPixels += isAccent (hovered.getPixelAt (x, y)) ? 1 : 0;
            idleAccent += isAccent (idle.getPixelAt (x, y)) ? 1 : 0;
        }
    EXPECT_GT (accentPixels, 20);
    EXPECT_EQ (idleAccent, 0);
}

TEST_F (TrackHeaderTest, TogglesChangeTheModelAndUndoInOneStepEach)
{
    struct Case
    {
        KorvoControlButton* button;
        const char* undoName;
        // Reads the model as an int, so that the two on/off settings and the three-valued trigger
        // mode can share the same comparisons.
        std::function<int()> value;
        int before, after;
    };
    // The Midi Hold rows form a chain that starts from mode 0.
    model().trackTriggerMode (track).store (0);
    const std::vector<Case> cases {
        { &header->getReverseButton(), "Reverse Audio", [this] { return (int) model().trackIsReversed (track).load(); }, 0, 1 },
        { &header->getOverlapButton(), "Track Polyphony", [this] { return (int) model().trackIsPolyphonic (track).load(); }, 0, 1 },
        // SHOT goes to GATE, GATE to HYBRID, never back to SHOT.
        { &header->getMidiHoldButton(), "Midi Hold", [this] { return (int) model().trackTriggerMode (track).load(); }, 0, 1 },
        { &header->getMidiHoldButton(), "Midi Hold", [this] { return (int) model().trackTriggerMode (track).load(); }, 1, 2 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.undoName);
        // The fourth row starts at mode 1, which is where the third row's closing redo left it.
        // Reordering the rows or dropping that redo stops the test here.
        ASSERT_EQ (c.value(), c.before);
        const auto steps = undoSteps();
        clickButton (*c.button);
        EXPECT_EQ (c.value(), c.after);
        EXPECT_EQ (undoSteps(), steps + 1);
        EXPECT_EQ (lastUndoName(), c.undoName);
        header->refreshHeaderValues();
        // The button is lit only at value 1. For Midi Hold that means GATE alone: stepping on to
        // HYBRID (2) turns it dark, and undoing that lights it again.
        EXPECT_EQ (c.button->isActive(), c.after == 1);
        EXPECT_EQ (c.button->getTextKerning(), 0.06f);
        editor().undo();
        EXPECT_EQ (c.value(), c.before);
        header->refreshHeaderValues();
        EXPECT_EQ (c.button->isActive(), c.before == 1);
        editor().redo();
    }

    // While a reverse job runs REVERSE changes nothing.
    model().runtimeStatus.reverseActive.store (true);
    const auto steps = undoSteps();
    const auto reversed = model().trackIsReversed (track).load();
    clickButton (header->getReverseButton());
    EXPECT_EQ (model().trackIsReversed (track).load(), reversed);
    EXPECT_EQ (undoSteps(), steps);
    model().runtimeStatus.reverseActive.store (false);
}

TEST_F (TrackHeaderTest, AutoRoundDotAsksBeforeTurningOffAndRoundsWhenTurnedOn)
{
    auto& dot = header->getAutoRoundDot();
    // With auto-round on, a click only raises the confirmation request and names the track it is
    // for; the setting itself stays on.
    model().trackAutoRoundTempo (track).store (true);
    clickAt (dot, { 5.0f, 5.0f });
    EXPECT_TRUE (model().runtimeStatus.uiRequests.confirmAutoRoundOff.load());
    EXPECT_EQ (model().runtimeStatus.uiRequests.autoRoundOffTargetTrack.load(), track);
    EXPECT_TRUE (model().trackAutoRoundTempo (track).load());

    // The other direction needs no confirmation. An original tempo of 93.3 with no offset is not
    // whole, so turning auto-round on has to move the offset, for instance by -0.3 to reach 93.
    model().trackAutoRoundTempo (track).store (false);
    model().trackOriginalTempo (track).store (93.3f);
    model().trackTempoOffset (track).store (0.0f);
    const auto steps = undoSteps();
    clickAt (dot, { 5.0f, 5.0f });
    EXPECT_TRUE (model().trackAutoRoundTempo (track).load());
    const auto effective = editor().queries().getEffectiveTempo (track);
    EXPECT_NEAR (effective, std::round (effective), 0.01f);
    EXPECT_EQ (undoSteps(), steps + 1);
    EXPECT_EQ (lastUndoName(), "Auto-Round Tempo");
    // The click changed both the setting and the offset under one history entry, so a single undo
    // has to restore both, the offset to exactly 0.
    editor().undo();
    EXPECT_FALSE (model().trackAutoRoundTempo (track).load());
    EXPECT_EQ (model().trackTempoOffset (track).load(), 0.0f);
}

// Renaming trims, strips control characters and path separators, and a blank name falls back to
// the file's name; the field takes at most 48 characters, counted as characters, not bytes.
TEST_F (TrackHeaderTest, RenamingSanitisesTheNameAndFallsBack)
{
    struct Case
    {
        juce::String typed, stored;
    };
    // Removed characters leave no space behind: "Tab\there\\and\nnew" closes up to
    // "Tabhereandnew". Dots are kept and only the separators go, so "../../etc/" turns into
    // "....etc". Accented letters and emoji pass unchanged. The blank row must come last, because
    // the fallback check after the loop needs an empty stored name.
    const Case cases[] {
        { "  Break Loop  ", "Break Loop" },
        { juce::String ("../../etc/pass") + juce::String::charToString (0x07) + "wd", "....etcpasswd" },
        { juce::String ("Tab\there\\and\nnew"), "Tabhereandnew" },
        { juce::String::fromUTF8 ("Caf\xc3\xa9 \xf0\x9f\x8e\xb5"), juce::String::fromUTF8 ("Caf\xc3\xa9 \xf0\x9f\x8e\xb5") },
        { "   ", "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        TrackHeaderCommands (editor()).renameTrack (track, c.typed);
        EXPECT_EQ (model().trackDisplayName (track).get(), c.stored);
    }
    // The stored name is empty now, so the label has to be worked out from the import path,
    // without folder and extension.
    model().setTrackLastImportPath (track, "/home/user/loops/dusty break.wav");
    header->refreshHeaderValues();
    EXPECT_EQ (header->getNameLabel().text, "dusty break");

    // Through the label and the field, as the user types.
    header->getNameLabel().mouseDown (SyntheticMouse::event (header->getNameLabel()));
    auto& input = header->getNameInput();
    // These asserts stop the test before a missing editor would be dereferenced below.
    ASSERT_TRUE (input.isVisible());
    auto* ed = input.getCurrentTextEditor();
    ASSERT_NE (ed, nullptr);
    // The field opens with the name on show, here the fallback, although the stored name is empty.
    EXPECT_EQ (ed->getText(), "dusty break");
    ed->setText ({}, false);
    // One character but four bytes in UTF-8, which is what tells a limit on characters from a
    // limit on bytes.
    const auto emoji = juce::String::fromUTF8 ("\xf0\x9f\x8e\xb5");
    // Inserted one at a time, the first 48 are taken and the last 12 are refused.
    for (int i = 0; i < 60; ++i)
        ed->insertTextAtCaret (emoji);
    EXPECT_EQ (ed->getText().length(), 48);
    ed->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    // The edit may end only after messages have been handled, so the loop pumps until the field
    // closes. The cap of 100 rounds keeps a field that never closes from hanging the test.
    for (int i = 0; i < 100 && input.isBeingEdited(); ++i)
        SyntheticMouse::pump (5);
    const auto stored = model().trackDisplayName (track).get();
    EXPECT_EQ (stored.length(), 48);
    // 48 characters of four bytes make 192 bytes. A limit that counted bytes would have stored
    // fewer characters or cut one in half, which the validity check below would catch.
    EXPECT_EQ (stored.getNumBytesAsUTF8(), (size_t) 48 * 4);
    EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (stored.toRawUTF8(), 1000));
    EXPECT_EQ (lastUndoName(), "Rename Track");
    header->refreshHeaderValues();
    EXPECT_FALSE (input.isVisible());
    EXPECT_EQ (header->getNameLabel().text, stored);
}

// The name falls back to the imported file's name, whichever separators its path uses, and to
// the track's letter when nothing of a file name is left.
TEST_F (TrackHeaderTest, NameFallsBackToTheFileThenTheLetter)
{
    struct Case
    {
        const char *path, *shown;
    };
    // Only the last extension is dropped, so "my.loop.flac" shows "my.loop". A bare ".wav", a path
    // ending in a separator and an empty path leave no name at all, and track 3 then shows its
    // letter D.
    const Case cases[] { { "/home/u/loops/beat.wav", "beat" },     { "C:\\Users\\u\\Music\\my.loop.flac", "my.loop" },
                         { "/home/u/loops/no extension", "no extension" }, { "/home/u/loops/.wav", "Audio Track D" },
                         { "/home/u/loops/", "Audio Track D" },     { "", "Audio Track D" } };
    for (const auto& c : cases)
    {
        // No display name is set in this test, as a stored name would hide the fallback.
        model().setTrackLastImportPath (track, c.path);
        header->refreshHeaderValues();
        EXPECT_EQ (header->getNameLabel().text, c.shown) << c.path;
    }
}
