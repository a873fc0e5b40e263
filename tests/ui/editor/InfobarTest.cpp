/*
 * Checks what the info bar shows and what its two labels do, with synthetic mouse events and ticks
 * made by hand. Each test makes its editor, sets state on the processor or editor, calls tick, and
 * reads getShownText. Together they fix an order: an info text comes before the notice of a
 * refused host state, and the playback summary appears while nothing else is said. Label clicks
 * are read back through RecordingEditor's counters and the clipboard.
 */
#include "plugin/core/SettingsManager.h"
#include "plugin/engine/RealtimeManager.h"
#include "plugin/files/projects/ProjectFile.h"
#include "plugin/ui/editor/Infobar.h"
#include "plugin/ui/editor/PluginInterface.h"
#include "plugin/ui/editor/commands/EditorCommands.h"
#include "plugin/ui/editor/commands/EditorStateCommands.h"
#include "plugin/ui/editor/commands/tracks/TrackQueries.h"
#include "plugin/ui/screen/widgets/buttons/SvgButton.h"
#include "ui/editor/EditorFixture.h"

using korvo::test::EditorFixture;
using korvo::test::TemporaryRoots;
using korvo::test::SyntheticMouse;

namespace
{
class InfobarTest : public EditorFixture
{
protected:
    void TearDown() override
    {
        // The modifiers and the open menus are global to JUCE, so they would leak into the next
        // test. Menus are dismissed while the editor that opened them still exists.
        juce::ModifierKeys::currentModifiers = {};
        juce::PopupMenu::dismissAllActiveMenus();
        EditorFixture::TearDown();
    }

    // Looked up on every call, so it follows an editor that a test has replaced; makeEditor must
    // have run first.
    Infobar& bar() { return editor->getRootInterface().getInfobar(); }

    void clickProductLabelWith (juce::ModifierKeys::Flags modifier)
    {
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys (modifier);
        SyntheticMouse::click (bar().getProductButton());
        // The modifier is held for the click alone and is cleared before the messages run, so
        // whatever the click posted is handled with no key down.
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

// A settings file that could not be read at start-up is told in the bar of the editor that opens,
// once: the next editor, and the next instance, find the fresh file and say nothing of it.
TEST_F (InfobarTest, ASettingsFileKeptAsideIsToldOnce)
{
    // The text breaks off inside an attribute, so it cannot be parsed as XML. It has to be on disk
    // before makeEditor creates the processor.
    TemporaryRoots::makeFile (SettingsManager::getSettingsFile(), "<PROPERTIES><VALUE name=", 0600);
    makeEditor();
    bar().tick();
    EXPECT_TRUE (bar().getShownText().startsWith ("The settings file could not be read (")) << bar().getShownText();
    EXPECT_TRUE (bar().getShownText().endsWith (" and the settings start afresh.")) << bar().getShownText();

    // The editor goes first because replacing the processor would leave it referring to a
    // destroyed one. The new pair stands for the next instance.
    editor.reset();
    processor = std::make_unique<PluginProcessor>();
    makeEditor();
    bar().tick();
    EXPECT_EQ (bar().getShownText(), "");
}

TEST_F (InfobarTest, WhileNothingIsSaidItSummarisesThePlaybackOfTheActiveTrack)
{
    makeEditor();
    auto& status = processor->runtimeStatus;
    // Pages count from 1 and tracks from 0, so page 3 shows track index 2, which the lines below
    // fill in.
    processor->activePage.activePage.store (3);
    // A recorded length above zero is what makes the track count as having audio.
    processor->getRealtimeManager()->getTrackEngineState (2).recordedLength.store (44100);

    struct Case
    {
        bool stopped;
        float originalTempo, tempo, pitch;
        const char* shown;
    };
    // Speed is the tempo over the original tempo: 120 / 100 gives 1.20x and 90 / 90 gives 1.00x.
    // The sign of the pitch becomes the word, so -2.5 reads "down 2.50" and zero counts as up.
    // Stopped playback, or an original tempo of 0, which allows no ratio, gives no summary.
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
    // Only the page changes: tempo and pitch keep their last values, so the missing audio is a
    // reason of its own for silence.
    processor->activePage.activePage.store (5);
    editor->clearInfoText();
    bar().tick();
    EXPECT_EQ (bar().getShownText(), "") << "the fifth track has no audio";
}

// A host state that could not be read is said for as long as saves hand it back, whether the
// editor was open when it came or opened later; looking at another page keeps it, an edit ends it.
// The diagnostics report says what was refused, and what became of it.
TEST_F (InfobarTest, ARefusedStateIsSaidUntilTheSessionChanges)
{
    // The length of 17 covers the characters without the terminating zero; the report's "17 bytes"
    // below comes from it.
    const juce::MemoryBlock refused ("not a saved state", 17);
    const juce::String said = "This session's saved state could not be read (the state is not in the expected form); it is kept "
                              "unchanged until you change something.";
    // Builds a new report on each call and cuts out the rest of that one line. If the line were
    // absent, this would give an empty text, which matches none of the expected values, "No"
    // included.
    const auto reportLine = [this] {
        return processor->createDiagnosticsReport().fromFirstOccurrenceOf ("\nHost State Refused: ", false, false).upToFirstOccurrenceOf ("\n", false, false);
    };

    for (const auto editorOpenFirst : { true, false })
    {
        SCOPED_TRACE (editorOpenFirst ? "the editor was open" : "the editor opened later");
        editor.reset();
        // Each pass needs a new processor, since the pass before ends with its refusal already
        // replaced by an edit.
        processor = std::make_unique<PluginProcessor>();
        if (editorOpenFirst)
            makeEditor();
        EXPECT_EQ (reportLine(), juce::String ("No"));
        // In the first pass an open editor has to pick the refusal up; in the second the refusal
        // is already there when the editor is made.
        processor->setStateInformation (refused.getData(), static_cast<int> (refused.getSize()));
        if (! editorOpenFirst)
            makeEditor();

        bar().tick();
        EXPECT_EQ (bar().getShownText(), said);
        editor->setInfoText ("Hover help");
        bar().tick();
        EXPECT_EQ (bar().getShownText(), "Hover help");
        editor->clearInfoText();
        // Changing the page goes through the commands as well but does not count as an edit, so
        // the refused bytes are still kept.
        editor->getCommands().queries().setCurrentPage (3);
        bar().tick();
        EXPECT_EQ (bar().getShownText(), said) << "after a hover, and on another page";
        EXPECT_EQ (reportLine(), juce::String ("Yes (The state is not in the expected form), kept unchanged (17 bytes)"));

        // The first real edit ends the notice, and the report moves from "kept unchanged" to
        // "replaced after a change". The refusal itself stays on record.
        editor->getCommands().state().setClickBpm (97.0f);
        bar().tick();
        EXPECT_EQ (bar().getShownText(), "") << "the session is saved as usual from the edit on";
        EXPECT_EQ (reportLine(), juce::String ("Yes (The state is not in the expected form), replaced after a change"));
    }
}

TEST_F (InfobarTest, LabelsSitInTheirCornersAndTheMessageAreaStaysCentredBetweenThem)
{
    makeEditor();
    auto& b = bar();
    // The label ends at 1408 + 59 = 1467, which leaves 17 to the canvas's right edge of 1484, the
    // same margin as the version label has on the left.
    EXPECT_EQ (b.getProductButton().getBounds(), juce::Rectangle<int> (1408, 7, 59, 16));
    EXPECT_EQ (b.getVersionButton().getPosition(), juce::Point<int> (17, 5));

    const auto area = b.messageArea();
    // 742 is half of 1484: the area is centred on the canvas, not on the gap between two labels of
    // different widths.
    EXPECT_EQ (area.getCentreX(), 742);
    // The area begins 11 above the bar's own top edge.
    EXPECT_EQ (area.getY(), 28 - 39);
    EXPECT_GE (area.getX(), b.getVersionButton().getRight() + 24);
    EXPECT_LE (area.getRight(), b.getProductButton().getX() - 24);

    // 200 repeats of 15 characters are far wider than the bar, so the cap has to act on the
    // result.
    const auto longText = juce::String::repeatedString ("a long message ", 200);
    EXPECT_EQ (b.textBounds (longText), juce::Rectangle<int> (0, 0, 1484, 28)) << "repaints are capped to the bar";
    EXPECT_TRUE (b.textBounds (longText).contains (b.textBounds ("short")));
}

TEST_F (InfobarTest, HoveringTheVersionLabelWalksTheTwelveLinesAndWraps)
{
    makeEditor();
    auto& version = bar().getVersionButton();
    // The loop runs one step past the last line: at i equal to numJokes the remainder is 0, so the
    // first line must come back. Leaving the label clears the text but keeps the place in the
    // list.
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
    // A plain hover would put the help text back, so this second enter checks that the
    // confirmation is not overwritten.
    product.mouseEnter (SyntheticMouse::event (product));
    EXPECT_EQ (e.getInfoText(), "Screenshot Taken!") << "the hover that follows the click keeps the confirmation";

    // The earlier confirmation is still showing at this point, so the failed attempt has to clear
    // it, not merely add nothing.
    e.screenshotSucceeds = false;
    clickProductLabelWith (juce::ModifierKeys::altModifier);
    EXPECT_EQ (e.getInfoText(), "") << "a failed screenshot confirms nothing";

    // A known text goes in first, so a report left on the clipboard by something else cannot pass
    // for a fresh copy.
    juce::SystemClipboard::copyTextToClipboard ("before");
    clickProductLabelWith (juce::ModifierKeys::shiftModifier);
    const auto report = juce::SystemClipboard::getTextFromClipboard();
    EXPECT_TRUE (report.contains ("Version: "));
    EXPECT_TRUE (report.contains ("\nProject Name: (none)\nProject Saved At: (none)")) << "no project is open yet";
    // The two are the successful and the failed Alt-click; the Shift-click added none.
    EXPECT_EQ (e.screenshots, 2);

    // Once the session is saved as a project, the report names it and its save.
    const auto session = processor->getOrCreateSessionSubfolder ("Stems").getParentDirectory();
    // The project file is written straight into the session folder, the parent of Stems, without
    // telling the processor. The next report therefore has to find it there.
    ASSERT_TRUE (ProjectFile::writeProjectFile (session, "Night Drive", "Track 1", juce::ValueTree ("PLUGINSTATE")).wasOk());
    // The save time is read back from the file because it is not known beforehand; the report must
    // carry the same text.
    const auto info = ProjectFile::readProjectInfo (ProjectFile::projectFileIn (session));
    ASSERT_TRUE (info.valid);
    clickProductLabelWith (juce::ModifierKeys::shiftModifier);
    const auto named = juce::SystemClipboard::getTextFromClipboard();
    EXPECT_TRUE (named.contains ("\nProject Name: Night Drive\nProject Saved At: " + info.projectSavedAt + "\n")) << named;
}
