#include "ui/chopedit/ChopEditFixture.h"

#include "plugin/ui/screen/pool/ChopPoolStrip.h"
#include "plugin/ui/screen/widgets/EmbeddedFonts.h"
#include "plugin/ui/waveform/chopgraph/ChopAutomationMiniGraph.h"
#include "plugin/ui/waveform/chopgraph/ChopEnvelopeGraph.h"
#include "ui/screen/ScreenFixture.h"

using namespace korvo::test;

namespace
{
class ChopEditPanelTest : public ChopEditFixture
{
protected:
    // What the panel shows, as a short text: the value rows by index, then the other controls.
    juce::String shown()
    {
        juce::StringArray parts;
        const auto rows = [this] (const char* name, auto get) {
            juce::String list;
            for (int r = 0; r < ChopEditPanel::numRows; ++r)
                if (get (r).isVisible())
                    list << r;
            if (list.isNotEmpty())
                return juce::String (name) + list;
            return juce::String();
        };
        parts.add (rows ("knob", [this] (int r) -> juce::Component& { return panel->getKnob (r); }));
        parts.add (rows ("explore", [this] (int r) -> juce::Component& { return panel->getExploreButton (r); }));
        parts.add (rows ("reset", [this] (int r) -> juce::Component& { return panel->getResetButton (r); }));
        parts.add (rows ("lane", [this] (int r) -> juce::Component& { return panel->getLaneButton (r); }));
        const std::pair<const char*, juce::Component*> singles[] = {
            { "save", &panel->getSaveButton() },
            { "tiles", &panel->getReverseTile() },
            { "env", &panel->getEnvelopeToggleButton() },
            { "set", &panel->getSettingsToggleButton() },
            { "pencil", &panel->getRenameButton() },
            { "name", &panel->getNameInput() },
            { "modes", &panel->getModeButton (0) },
            { "clear", &panel->getClearLaneButton() },
            { "autograph", panel->getAutomationGraph() },
            { "envgraph", panel->getEnvelopeGraph() },
        };
        for (const auto& [name, control] : singles)
            if (control->isVisible())
                parts.add (name);
        parts.removeEmptyStrings();
        return parts.joinIntoString (" ");
    }
};
} // namespace

// Which controls each view shows, from no chop through the three modes, an explore, the name
// editor and the two other views.
TEST_F (ChopEditPanelTest, EachViewShowsItsOwnControls)
{
    EXPECT_EQ (shown(), "") << "no chop: the placeholder only";

    edit (0, 0);
    EXPECT_EQ (shown(), "knob12 reset12 env set pencil modes");
    edit (0, 1);
    EXPECT_EQ (shown(), "knob0123 explore012 reset3 env set pencil modes");
    SyntheticMouse::click (panel->getExploreButton (1));
    EXPECT_EQ (shown(), "knob0123 explore02 reset3 save env set pencil modes");
    edit (0, 2);
    EXPECT_EQ (shown(), "lane0123 env set pencil modes clear autograph");

    SyntheticMouse::click (panel->getRenameButton());
    EXPECT_TRUE (panel->isRenaming());
    EXPECT_EQ (shown(), "lane0123 name modes clear autograph") << "the name editor replaces the title and header toggles";
    SyntheticMouse::click (panel->getRenameCancelButton());

    SyntheticMouse::click (panel->getEnvelopeToggleButton());
    EXPECT_EQ (shown(), "env envgraph");
    SyntheticMouse::click (panel->getSettingsToggleButton());
    EXPECT_EQ (shown(), "env envgraph") << "the toggles' button is hidden in the envelope view";
    SyntheticMouse::click (panel->getEnvelopeToggleButton());
    SyntheticMouse::click (panel->getSettingsToggleButton());
    EXPECT_EQ (shown(), "tiles set");
    EXPECT_FALSE (panel->isEnvelopeViewShown());
    SyntheticMouse::click (panel->getSettingsToggleButton());
    EXPECT_EQ (shown(), "lane0123 env set pencil modes clear autograph");
}

// At 400 x 238: SIMPLE's two rows side by side in the middle, ADVANCE's four from the left, SAVE
// and CANCEL where the explored row's EXPLORE was, the tiles 68 wide with 8 px gaps from x 52.
TEST_F (ChopEditPanelTest, RowsTilesAndButtonsSitWhereTheLayoutPutsThem)
{
    edit (0, 0);
    EXPECT_EQ (panel->getKnob (1).getBounds(), juce::Rectangle<int> (109, 80, 88, 86));
    EXPECT_EQ (panel->getKnob (2).getBounds(), juce::Rectangle<int> (203, 80, 88, 86));
    EXPECT_EQ (panel->getValueInput (2).getBounds(), juce::Rectangle<int> (223, 168, 48, 22));
    EXPECT_EQ (panel->getStepDownButton (2).getBounds(), juce::Rectangle<int> (207, 168, 14, 22));
    EXPECT_EQ (panel->getStepUpButton (2).getBounds(), juce::Rectangle<int> (273, 168, 14, 22));
    EXPECT_EQ (panel->getResetButton (1).getBounds(), juce::Rectangle<int> (111, 198, 84, 22));

    edit (0, 1);
    for (int r = 0; r < 4; ++r)
        EXPECT_EQ (panel->getKnob (r).getX(), 14 + 94 * r);
    SyntheticMouse::click (panel->getExploreButton (2));
    EXPECT_EQ (panel->getSaveButton().getBounds(), juce::Rectangle<int> (200, 198, 38, 22));
    EXPECT_EQ (panel->getCancelButton().getBounds(), juce::Rectangle<int> (240, 198, 52, 22));

    const juce::Component* tiles[] = { &panel->getReverseTile(), &panel->getLoopTile(), &panel->getHoldTile(), &panel->getOverlapTile() };
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (tiles[i]->getBounds(), juce::Rectangle<int> (52 + 76 * i, 87, 68, 96)) << i;

    EXPECT_EQ (panel->getClearLaneButton().getBounds(), juce::Rectangle<int> (270, 76, 52, 22));
    EXPECT_EQ (panel->getFullRangeButton().getBounds(), juce::Rectangle<int> (326, 76, 60, 22));
    EXPECT_EQ (panel->getAutomationGraph()->getBounds(), juce::Rectangle<int> (14, 104, 372, 122));
    EXPECT_EQ (panel->getEnvelopeGraph()->getBounds(), juce::Rectangle<int> (14, 44, 372, 182));
    EXPECT_EQ (panel->getSettingsToggleButton().getBounds(), juce::Rectangle<int> (346, 12, 40, 22));
    EXPECT_EQ (panel->getEnvelopeToggleButton().getBounds(), juce::Rectangle<int> (300, 12, 40, 22));
}

// Another chop ends an explore of the old one; choosing the explored chop again keeps it. Either
// way the live edit ends and the name editor closes.
TEST_F (ChopEditPanelTest, ChoosingAnotherChopEndsItsExploreAndLiveEdit)
{
    edit (0, 1);
    SyntheticMouse::click (panel->getExploreButton (0));
    liveEdit().arm (track, 0, 1, 3.0f);
    panel->setEditedChop (track, 0);
    EXPECT_TRUE (explore().active.load()) << "the same chop again";
    EXPECT_EQ (panel->getExploredParameter(), 0);
    EXPECT_FALSE (liveEdit().active.load());

    SyntheticMouse::click (panel->getRenameButton());
    panel->setEditedChop (track, 1);
    EXPECT_FALSE (explore().active.load());
    EXPECT_EQ (explore().savedChop.load(), -1);
    EXPECT_FALSE (panel->isRenaming());
    EXPECT_EQ (panel->getEditedChopName(), "Chop 2");
}

// Any change of the track's pool, even of another chop, closes the name editor and ends the
// explore and the live edit.
TEST_F (ChopEditPanelTest, APoolChangeUnderThePanelEndsEditsInProgress)
{
    edit (1, 1);
    SyntheticMouse::click (panel->getExploreButton (1));
    SyntheticMouse::click (panel->getRenameButton());
    liveEdit().arm (track, 1, 2, 5.0f);
    panel->tick();
    EXPECT_TRUE (panel->isRenaming()) << "nothing changed yet";
    EXPECT_TRUE (explore().active.load());

    editor().savedChops().toggleSavedChopReverse (track, 2);
    panel->tick();
    EXPECT_FALSE (panel->isRenaming());
    EXPECT_FALSE (explore().active.load());
    EXPECT_FALSE (liveEdit().active.load());
    EXPECT_EQ (liveEdit().kind.load(), -1);
    EXPECT_FALSE (panel->getSaveButton().isVisible());
}

// A chop whose index left the pool reads as a default chop and keeps its place.
TEST_F (ChopEditPanelTest, AChopBeyondThePoolReadsAsADefaultChop)
{
    changeChop (2, [] (SavedChop& c) { c.pitchSemitoneOffset = 5.0f; });
    edit (2, 0);
    EXPECT_EQ (panel->getValueInput (1).getText(), "+5.0");

    auto pool = model().copySavedChops (track);
    pool.count = 2;
    model().setSavedChops (track, pool);
    panel->tick();
    EXPECT_EQ (panel->getEditedChop(), 2);
    EXPECT_EQ (panel->getEditedChopName(), "");
    EXPECT_EQ (panel->getValueInput (1).getText(), "+0.0");
    panel->commitRowValue (1, 3.0f);
    EXPECT_EQ (undoSteps(), 0);
}

// SHOT dims LOOP and HOLD; GATE frees LOOP and shows HOLD on but dimmed; HYBRID frees both; SELF
// OVERLAP needs a polyphonic track outside GATE. Without a chop every tile is dimmed.
TEST_F (ChopEditPanelTest, TilesDimByTheTracksTriggerModeAndPolyphony)
{
    struct Case
    {
        int mode;
        bool polyphonic;
        bool loopDim, overlapDim, holdDim, holdOn;
    };
    const Case cases[] = {
        { 0, false, true, true, true, false },
        { 0, true, true, false, true, false },
        { 1, true, false, true, true, true },
        { 2, false, false, true, false, false },
        { 2, true, false, false, false, false },
    };
    for (const auto& c : cases)
    {
        model().trackTriggerMode (track).store (c.mode);
        model().trackIsPolyphonic (track).store (c.polyphonic);
        edit (0, 0);
        panel->tick();
        EXPECT_FALSE (panel->getReverseTile().getDimmed());
        EXPECT_EQ (panel->getLoopTile().getDimmed(), c.loopDim) << c.mode << c.polyphonic;
        EXPECT_EQ (panel->getOverlapTile().getDimmed(), c.overlapDim) << c.mode << c.polyphonic;
        EXPECT_EQ (panel->getHoldTile().getDimmed(), c.holdDim) << c.mode << c.polyphonic;
        EXPECT_EQ (panel->getHoldTile().isOn, c.holdOn) << c.mode << c.polyphonic;
    }

    model().trackTriggerMode (track).store (0);
    panel->tick();
    EXPECT_FALSE (panel->getHoldTile().isOn) << "the timer follows a change of the track's mode";

    panel->setEditedChop (track, -1);
    for (auto* tile : { &panel->getReverseTile(), &panel->getLoopTile(), &panel->getOverlapTile(), &panel->getHoldTile() })
        EXPECT_TRUE (tile->getDimmed());
}

TEST_F (ChopEditPanelTest, ClearIsFadedWhileTheLaneIsFlat)
{
    edit (0, 2);
    SyntheticMouse::click (panel->getLaneButton (1));
    EXPECT_EQ (panel->getSelectedLane(), 1);
    EXPECT_TRUE (panel->getLaneButton (1).isActive());
    EXPECT_FALSE (panel->getLaneButton (0).isActive());
    EXPECT_FLOAT_EQ (panel->getClearLaneButton().getAlpha(), 0.6f);

    changeChop (0, [] (SavedChop& c) {
        c.pitchLane.points[1] = { 50.0f, 3.0f, 0.0f };
        c.pitchLane.points[2] = { 100.0f, 0.0f, 0.0f };
        c.pitchLane.count = 3;
    });
    panel->tick();
    EXPECT_FLOAT_EQ (panel->getClearLaneButton().getAlpha(), 1.0f);
}

// The pencil follows the name, and a name longer than the title box leaves it at the box's end.
TEST_F (ChopEditPanelTest, ThePencilFollowsTheNameUpToTheTitleWidth)
{
    const auto font = EmbeddedFonts::font (EmbeddedFonts::sofiaSansRegular(), 14.0f);
    edit (0, 0);
    EXPECT_EQ (panel->getRenameButton().getBounds(),
               juce::Rectangle<int> (juce::roundToInt (font.getStringWidthFloat ("Chop 1")) + 20, 14, 18, 18));

    changeChop (0, [] (SavedChop& c) { setSavedChopName (c, juce::String::repeatedString ("Long name ", 6)); });
    panel->tick();
    EXPECT_EQ (panel->getRenameButton().getX(), 254 + 20);
}

// With nothing changing, ticks compare numbers and repaint nothing.
TEST_F (ChopEditPanelTest, AnIdlePanelRepaintsNothing)
{
    edit (0, 1);
    panel->tick();
    const auto before = panel->getRepaintCount();
    for (int i = 0; i < 20; ++i)
        panel->tick();
    EXPECT_EQ (panel->getRepaintCount(), before);

    panel->setVisible (false);
    editor().savedChops().toggleSavedChopReverse (track, 0);
    panel->tick();
    EXPECT_EQ (panel->getRepaintCount(), before) << "a hidden panel does not poll";
    panel->setVisible (true);
    panel->tick();
    EXPECT_GT (panel->getRepaintCount(), before);
}

// Without a chop the panel draws its placeholder art in its middle; with one, the name.
TEST_F (ChopEditPanelTest, NoChopPaintsThePlaceholder)
{
    const auto goldPixels = [this] {
        const auto image = panel->createComponentSnapshot (panel->getLocalBounds(), false);
        auto count = 0;
        for (int x = 83; x < 317; ++x)
            for (int y = 102; y < 136; ++y)
                if (image.getPixelAt (x, y).getRed() > 200 && image.getPixelAt (x, y).getBlue() < 160)
                    ++count;
        return count;
    };
    EXPECT_GT (goldPixels(), 500);
    edit (0, 0);
    EXPECT_EQ (goldPixels(), 0) << "the rows hide the placeholder's place";
}

// A repaint that starts on an odd row draws the name on the same pixels as one from an even row,
// as the screen repaints the panel from either.
TEST_F (ChopEditPanelTest, TheNameLandsOnTheSamePixelsWhateverRowARepaintStartsOn)
{
    edit (0, 0);
    const auto title = [this] (int shift) {
        juce::Image image (juce::Image::RGB, 400, 240, true);
        juce::Graphics g (image);
        g.setOrigin ({ 0, shift });
        panel->paintEntireComponent (g, false);
        return image.getClippedImage ({ 0, shift + 10, 120, 26 }).createCopy();
    };
    const auto even = title (0), odd = title (1);
    auto differing = 0;
    for (int y = 0; y < even.getHeight(); ++y)
        for (int x = 0; x < even.getWidth(); ++x)
            differing += even.getPixelAt (x, y) != odd.getPixelAt (x, y) ? 1 : 0;
    EXPECT_EQ (differing, 0);
}

TEST_F (ChopEditPanelTest, ClosingThePanelEndsItsOverrides)
{
    edit (0, 1);
    SyntheticMouse::click (panel->getExploreButton (2));
    liveEdit().arm (track, 0, 1, 4.0f);
    panel.reset();
    EXPECT_FALSE (explore().active.load());
    EXPECT_EQ (explore().track.load(), -1);
    EXPECT_FALSE (liveEdit().active.load());
    EXPECT_EQ (liveEdit().value.load(), 0.0f);
}

namespace
{
class ChopEditOnScreenTest : public ScreenFixture
{
};
} // namespace

// The main screen holds one panel at (20, h - 346) on the track pages, and a chop chosen in the
// page's pool is the one it edits.
TEST_F (ChopEditOnScreenTest, ThePoolsSelectionChoosesTheEditedChop)
{
    model().setSavedChops (3, pool ({ { 0.0, 10.0 }, { 10.0, 20.0 } }));
    screen->setBounds (0, 0, 1484, 819);
    showPage (4);
    auto& panel = screen->getChopEditPanel();
    EXPECT_EQ (panel.getBounds(), juce::Rectangle<int> (20, 473, 400, 238));
    EXPECT_TRUE (panel.isVisible());

    auto& strip = screen->getPoolStrip (3);
    strip.tick();
    ASSERT_EQ (strip.getNumTiles(), 2);
    strip.setSelectedIndex (1);
    EXPECT_EQ (panel.getEditedTrack(), 3);
    EXPECT_EQ (panel.getEditedChop(), 1);
    EXPECT_EQ (panel.getEditedChopName(), "Chop 2");

    showPage (0);
    EXPECT_FALSE (panel.isVisible()) << "the record page has no chop editor";
    EXPECT_EQ (panel.getEditedChop(), -1) << "leaving the page clears the pool's selection";
}
