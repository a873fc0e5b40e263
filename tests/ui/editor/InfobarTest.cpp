#include "plugin/engine/RealtimeManager.h"
#include "plugin/files/projects/ProjectFile.h"
#include "plugin/ui/editor/Infobar.h"
#include "plugin/ui/editor/PluginInterface.h"
#include "plugin/ui/screen/widgets/buttons/SvgButton.h"
#include "ui/editor/EditorFixture.h"

using korvo::test::EditorFixture;
using korvo::test::SyntheticMouse;

namespace
{
class InfobarTest : public EditorFixture
{
protected:
    void TearDown() override
    {
        juce::ModifierKeys::currentModifiers = {};
        juce::PopupMenu::dismissAllActiveMenus();
        EditorFixture::TearDown();
    }

    Infobar& bar() { return editor->getRootInterface().getInfobar(); }

    void clickProductLabelWith (juce::ModifierKeys::Flags modifier)
    {
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys (modifier);
        SyntheticMouse::click (bar().getProductButton());
        juce::ModifierKeys::currentModifiers = {};
        SyntheticMouse::pump (50);
    }
};
} // namespace

TEST_F (InfobarTest, ShowsTheLastInfoTextElseTheEmptySummary)
{
    makeEditor();
    bar().tick();
    EXPECT_EQ (bar().getShownText(), "") << "no audio loaded: nothing to summarise";

    editor->setInfoText ("Saved chop added.");
    bar().tick();
    EXPECT_EQ (bar().getShownText(), "Saved chop added.");
    editor->clearInfoText();
    bar().tick();
    EXPECT_EQ (bar().getShownText(), "");
}

TEST_F (InfobarTest, WhileNothingIsSaidItSummarisesThePlaybackOfTheActiveTrack)
{
    makeEditor();
    auto& status = processor->runtimeStatus;
    processor->activePage.activePage.store (3);
    processor->getRealtimeManager()->getTrackEngineState (2).recordedLength.store (44100);

    struct Case
    {
        bool stopped;
        float originalTempo, tempo, pitch;
        const char* shown;
    };
    const Case cases[] = {
        { false, 100.0f, 120.0f, -2.5f, "The current playback speed is 1.20x, with tempo 120.00 BPM, pitched down 2.50 semitones." },
        { false, 90.0f, 90.0f, 0.0f, "The current playback speed is 1.00x, with tempo 90.00 BPM, pitched up 0.00 semitones." },
        { true, 100.0f, 120.0f, 1.0f, "" },
        { false, 0.0f, 120.0f, 1.0f, "" },
    };
    for (const auto& c : cases)
    {
        status.playbackStopped.exchange (c.stopped);
        processor->trackOriginalTempo (2).store (c.originalTempo);
        status.effectiveTempo.store (c.tempo);
        status.totalPitch.store (c.pitch);
        bar().tick();
        EXPECT_EQ (bar().getShownText(), c.shown);
    }

    editor->setInfoText ("Hover help");
    bar().tick();
    EXPECT_EQ (bar().getShownText(), "Hover help") << "a message wins over the summary";
    processor->activePage.activePage.store (5);
    editor->clearInfoText();
    bar().tick();
    EXPECT_EQ (bar().getShownText(), "") << "the fifth track has no audio";
}

TEST_F (InfobarTest, LabelsSitInTheirCornersAndTheMessageAreaStaysCentredBetweenThem)
{
    makeEditor();
    auto& b = bar();
    EXPECT_EQ (b.getProductButton().getBounds(), juce::Rectangle<int> (1408, 7, 59, 16));
    EXPECT_EQ (b.getVersionButton().getPosition(), juce::Point<int> (17, 5));

    const auto area = b.messageArea();
    EXPECT_EQ (area.getCentreX(), 742);
    EXPECT_EQ (area.getY(), 28 - 39);
    EXPECT_GE (area.getX(), b.getVersionButton().getRight() + 24);
    EXPECT_LE (area.getRight(), b.getProductButton().getX() - 24);

    const auto longText = juce::String::repeatedString ("a long message ", 200);
    EXPECT_EQ (b.textBounds (longText), juce::Rectangle<int> (0, 0, 1484, 28)) << "repaints are capped to the bar";
    EXPECT_TRUE (b.textBounds (longText).contains (b.textBounds ("short")));
}

TEST_F (InfobarTest, HoveringTheVersionLabelWalksTheTwelveLinesAndWraps)
{
    makeEditor();
    auto& version = bar().getVersionButton();
    for (int i = 0; i <= Infobar::numJokes; ++i)
    {
        version.mouseEnter (SyntheticMouse::event (version));
        EXPECT_EQ (editor->getInfoText(), Infobar::jokes()[static_cast<size_t> (i % Infobar::numJokes)]) << i;
        version.mouseExit (SyntheticMouse::event (version));
        EXPECT_EQ (editor->getInfoText(), "");
    }
    EXPECT_EQ (juce::String (Infobar::jokes()[11]).substring (0, 9), "meow meow");
}

TEST_F (InfobarTest, AltClickTakesAScreenshotAndShiftClickCopiesTheReport)
{
    auto& e = makeEditor();

    auto& product = bar().getProductButton();
    product.mouseEnter (SyntheticMouse::event (product));
    EXPECT_EQ (e.getInfoText(), "View plugin settings.");

    clickProductLabelWith (juce::ModifierKeys::altModifier);
    EXPECT_EQ (e.screenshots, 1);
    EXPECT_EQ (e.getInfoText(), "Screenshot Taken!");
    product.mouseEnter (SyntheticMouse::event (product));
    EXPECT_EQ (e.getInfoText(), "Screenshot Taken!") << "the hover that follows the click keeps the confirmation";

    e.screenshotSucceeds = false;
    clickProductLabelWith (juce::ModifierKeys::altModifier);
    EXPECT_EQ (e.getInfoText(), "") << "a failed screenshot confirms nothing";

    juce::SystemClipboard::copyTextToClipboard ("before");
    clickProductLabelWith (juce::ModifierKeys::shiftModifier);
    const auto report = juce::SystemClipboard::getTextFromClipboard();
    EXPECT_TRUE (report.contains ("Version: "));
    EXPECT_TRUE (report.contains ("\nProject Name: (none)\nProject Saved At: (none)")) << "no project is open yet";
    EXPECT_EQ (e.screenshots, 2);

    // Once the session is saved as a project, the report names it and its save.
    const auto session = processor->getOrCreateSessionSubfolder ("Stems").getParentDirectory();
    ASSERT_TRUE (ProjectFile::writeProjectFile (session, "Night Drive", "Track 1", juce::ValueTree ("PLUGINSTATE")).wasOk());
    const auto info = ProjectFile::readProjectInfo (ProjectFile::projectFileIn (session));
    ASSERT_TRUE (info.valid);
    clickProductLabelWith (juce::ModifierKeys::shiftModifier);
    const auto named = juce::SystemClipboard::getTextFromClipboard();
    EXPECT_TRUE (named.contains ("\nProject Name: Night Drive\nProject Saved At: " + info.projectSavedAt + "\n")) << named;
}
