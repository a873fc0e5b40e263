/*
 * The tests run the projects overlay against session folders on disk and check its list,
 * selection, buttons and texts. Projects are written by saveProjectIn() or by hand, the project
 * revision is raised, and the overlay's poll() then brings its list up to date. Presses and hovers
 * are sent straight to the list component as synthetic events, and their outcome is read from the
 * info bar and the model. The model's busy flags and its UI requests are the state shared between
 * the overlay and the editor.
 */
#include "core/TemporaryRoots.h"
#include "state/ManyNamesDocument.h"
#include "ui/commands/EditorCommandsFixture.h"
#include "ui/support/SyntheticMouse.h"

#include "plugin/core/FileLocations.h"
#include "plugin/state/tree/StateXml.h"
#include "plugin/ui/editor/commands/SessionCommands.h"
#include "plugin/ui/editor/projects/ProjectsOverlay.h"
#include "plugin/ui/screen/widgets/buttons/KorvoControlButton.h"
#include "plugin/ui/screen/widgets/text/TextInput.h"

#include <algorithm>

namespace korvo::test
{
class ProjectsOverlayTest : public EditorCommandsFixture
{
protected:
    void SetUp() override
    {
        // JUCE gives this type to the processor that is constructed next, so it must be set before
        // the fixture creates one. It is put back right afterwards so that later processors do not
        // inherit it.
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
        EditorCommandsFixture::SetUp();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        overlay = std::make_unique<ProjectsOverlay> (editor());
        overlay->setSize (1484, 848);
        overlay->setVisible (true);
        // The first poll gives a test the list as it stands before it saves something.
        overlay->poll();
    }

    void TearDown() override
    {
        // The overlay was built from the editor, so it has to go before the fixture is taken down.
        overlay.reset();
        EditorCommandsFixture::TearDown();
    }

    // Writes the model's present state as a project under the given session number and name. The
    // model's own session number stays as it is, so the saved project is not the current one
    // unless a test makes it so.
    void saveProjectIn (int number, const juce::String& name)
    {
        const auto folder = FileLocations::getSessionFolder (number);
        ASSERT_TRUE (folder.createDirectory());
        ASSERT_TRUE (ProjectFile::writeProjectFile (folder, name, {}, model().createStateTree()).wasOk());
        // The revision goes up after the file is written, so a poll that sees the new number also
        // finds the file.
        model().runtimeStatus.projectRevision.fetch_add (1);
    }

    // Presses 10 pixels below the top of a row and 20 from its left, clear of the OPEN button at
    // the right. The row may lie past the end of the list. A double-click is sent as a press
    // followed by the double-click event, the order in which a real one arrives.
    void pressRow (int row, bool twice = false)
    {
        auto& rows = overlay->getListContent();
        const juce::Point<float> at { 20.0f, ProjectsOverlay::rowHeight * row + 10.0f };
        rows.mouseDown (SyntheticMouse::event (rows, at));
        if (twice)
            rows.mouseDoubleClick (SyntheticMouse::event (rows, at));
    }

    // Rebuilds the status line from the editor's current busy reason and the overlay's list, so it
    // follows both without a painted label being read.
    juce::String status() { return ProjectsOverlay::statusText (editor().sessions().getBusyReason(), (int) overlay->getProjects().size()); }

    std::unique_ptr<ProjectsOverlay> overlay;
};

TEST_F (ProjectsOverlayTest, TheCardIsCentredWithItsButtonsOnTheBottomRow)
{
    // The card is centred: (1484 - 560) / 2 = 462 and (848 - 500) / 2 = 174. Its content is inset
    // by 16 on each side, so the name field starts at 478 and is 560 - 32 = 528 wide, and the
    // right button ends at 1006, which is 1022 - 16.
    EXPECT_EQ (overlay->getCardBounds(), juce::Rectangle<int> (462, 174, 560, 500));
    EXPECT_EQ (overlay->getNewButton().getBounds(), juce::Rectangle<int> (478, 616, 140, 34));
    EXPECT_EQ (overlay->getCloseButton().getBounds(), juce::Rectangle<int> (866, 616, 140, 34));
    EXPECT_EQ (overlay->getNameInput().getBounds(), juce::Rectangle<int> (478, 242, 528, 30));
}

TEST_F (ProjectsOverlayTest, StatusLinesForNoneOneManyAndBusy)
{
    // One project has its own singular wording, and a busy reason replaces the count altogether.
    EXPECT_EQ (ProjectsOverlay::statusText ({}, 0), "No saved projects yet. Save the current project with the disk icon in the top bar.");
    EXPECT_EQ (ProjectsOverlay::statusText ({}, 1), "1 saved project. The gold row is the project you are working in.");
    EXPECT_EQ (ProjectsOverlay::statusText ({}, 3), "3 saved projects. The gold row is the project you are working in.");
    EXPECT_EQ (ProjectsOverlay::statusText ("Wait for the export to finish", 3), "Wait for the export to finish. New and open wait until it is done.");
    EXPECT_TRUE (overlay->getProjects().empty());
    EXPECT_FALSE (overlay->getOpenButton().isVisible());
}

TEST_F (ProjectsOverlayTest, ANewSaveElsewhereJoinsTheListAndTheSelectionStays)
{
    saveProjectIn (11111, "First");
    overlay->poll();
    ASSERT_EQ (overlay->getProjects().size(), 1u);
    pressRow (0);
    EXPECT_EQ (overlay->getSelectedRow(), 0);
    EXPECT_TRUE (overlay->getOpenButton().isVisible());
    EXPECT_TRUE (overlay->getOpenButton().isEnabled());
    // The bounds are relative to the list content, which is 528 wide: the button starts at 454 and
    // ends at 518, leaving 10 pixels at the right of row 0.
    EXPECT_EQ (overlay->getOpenButton().getBounds(), juce::Rectangle<int> (528 - 74, 10, 64, 24));

    // The pause sets the two files' times apart, so that their order in the list is settled.
    juce::Thread::sleep (20);
    saveProjectIn (22222, "Second");
    overlay->poll();
    ASSERT_EQ (overlay->getProjects().size(), 2u);
    // The selection must follow the project, not the row number, when a new save changes the
    // order.
    EXPECT_EQ (overlay->getProjects()[(size_t) overlay->getSelectedRow()].projectName, "First");
    EXPECT_EQ (status(), "2 saved projects. The gold row is the project you are working in.");

    // With two projects there is no row 5, and a press below the list clears the selection.
    pressRow (5);
    EXPECT_EQ (overlay->getSelectedRow(), -1);
    EXPECT_FALSE (overlay->getOpenButton().isVisible());
}

TEST_F (ProjectsOverlayTest, TheCurrentSessionsRowIsPaintedGold)
{
    saveProjectIn (11111, "Elsewhere");
    // The later save is expected first in the list, which the pause makes certain.
    juce::Thread::sleep (20);
    saveProjectIn (22222, "Current");
    model().setSessionNumber (22222);
    overlay->poll();
    ASSERT_EQ (overlay->getProjects()[0].projectName, "Current");

    const auto image = overlay->createComponentSnapshot (overlay->getLocalBounds(), true, 1.0f);
    // The list begins 16 right and 128 below the card's corner, at (478, 302). The two samples sit
    // one pixel inside its left edge, 20 pixels down row 0 and the same distance down row 1.
    const auto list = overlay->getCardBounds().getPosition() + juce::Point<int> (16, 128);
    const auto bar = image.getPixelAt (list.x + 1, list.y + 20);
    const auto other = image.getPixelAt (list.x + 1, list.y + ProjectsOverlay::rowHeight + 20);
    EXPECT_GT (bar.getRed(), 200) << "the gold edge of the current session's row";
    EXPECT_LT (other.getRed(), 100);
}

TEST_F (ProjectsOverlayTest, WhileBusyNothingOpensAndTheButtonsWait)
{
    saveProjectIn (11111, "First");
    overlay->poll();
    model().runtimeStatus.exportActive.store (true);
    // This poll lets the buttons take in the busy state before they are checked.
    overlay->poll();
    EXPECT_FALSE (overlay->getNewButton().isEnabled());
    pressRow (0, true);
    EXPECT_FALSE (overlay->getOpenButton().isEnabled());
    // The reason is set in the middle of a sentence here, so it begins in lower case, unlike in
    // the status line below.
    EXPECT_EQ (lastInfoText(), "Cannot open a project right now: wait for the export to finish");
    EXPECT_EQ (status(), "Wait for the export to finish. New and open wait until it is done.");
}

TEST_F (ProjectsOverlayTest, DoubleClickingOpensAndAProjectWhoseFileIsGoneOpensNothing)
{
    saveProjectIn (11111, "First");
    saveProjectIn (22222, "Gone");
    overlay->poll();
    // The two saves follow each other without a pause, so either may be listed first; the row is
    // looked up, and the other one is 1 - gone.
    const auto gone = overlay->getProjects()[0].projectName == "Gone" ? 0 : 1;
    // The file is deleted after the poll, so its row is still there to be double-clicked.
    ASSERT_TRUE (ProjectFile::projectFileIn (FileLocations::getSessionFolder (22222)).deleteFile());
    pressRow (gone, true);
    EXPECT_EQ (lastInfoText(), "That project's file could not be found");

    // The failed attempt must not get in the way of opening the remaining project.
    pressRow (1 - gone, true);
    EXPECT_EQ (lastInfoText(), "Opened First");
    EXPECT_EQ (model().session.sessionNumber.load(), 11111);
}

// A project file that cannot be opened is listed all the same, marked with the reason, which the
// info bar repeats over its row; opening it says that reason and leaves the session as it was.
TEST_F (ProjectsOverlayTest, AnUnreadableProjectIsListedWithItsReason)
{
    const std::string names = withManyDistinctNames ("<PLUGINSTATE projectName=\"Names\"><InternalState/></PLUGINSTATE>", 1000000, true);
    juce::String namesReason;
    // This makes sure the document really is refused, and it fills in the reason that the last
    // case expects, so the wording is not repeated here.
    ASSERT_FALSE (StateXml::checkDocument (names.data(), names.size(), namesReason));
    struct Case
    {
        int session;
        std::string bytes;
        const char* name;
        juce::String reason;
    };
    // A name that can still be read is shown even though the document is refused, as in the first
    // and last cases. The second has bytes that are not UTF-8 in its name and the third has a
    // different root element, so both fall back to "Unreadable project".
    const Case cases[] = {
        { 20001, "<PLUGINSTATE projectName=\"Damaged\"><InternalState><unclosed", "Damaged", "The document is not well-formed XML" },
        { 20002, "<PLUGINSTATE projectName=\"\xff\xfe\"><InternalState/></PLUGINSTATE>", "Unreadable project",
          "The document is not valid UTF-8 text" },
        { 20003, "<?xml version=\"1.0\"?>\n<PRESET name=\"Drums\"/>", "Unreadable project", "The document is not a project" },
        { 20004, names, "Names", namesReason },
    };
    saveProjectIn (11111, "Readable");
    for (const auto& c : cases)
    {
        const auto file = ProjectFile::projectFileIn (FileLocations::getSessionFolder (c.session));
        TemporaryRoots::makeFile (file, {}, 0644);
        // The bytes are written raw, since a conversion to text would alter the invalid ones.
        ASSERT_TRUE (file.replaceWithData (c.bytes.data(), c.bytes.size()));
    }
    // One step is enough for the four files, as no poll happens between them.
    model().runtimeStatus.projectRevision.fetch_add (1);
    overlay->poll();
    ASSERT_EQ (overlay->getProjects().size(), std::size (cases) + 1);
    EXPECT_EQ (status(), "5 saved projects. The gold row is the project you are working in.");

    auto& rows = overlay->getListContent();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto& projects = overlay->getProjects();
        // The row is found by session number, because the files are written in quick succession
        // and their order is not fixed.
        const auto at = std::find_if (projects.begin(), projects.end(), [&c] (const ProjectInfo& p) { return p.sessionNumber == c.session; });
        ASSERT_NE (at, projects.end());
        const auto row = (int) (at - projects.begin());
        EXPECT_EQ (at->unreadableReason, c.reason);
        const auto text = ProjectsOverlay::rowText (*at);
        EXPECT_EQ (text.name, c.name);
        EXPECT_EQ (text.details, "Session " + juce::String (c.session) + "    Cannot be opened: " + c.reason);

        rows.mouseMove (SyntheticMouse::event (rows, { 20.0f, ProjectsOverlay::rowHeight * row + 10.0f }));
        EXPECT_EQ (lastInfoText(), "This project cannot be opened: " + c.reason + ". Its file is left as it is");
        pressRow (row, true);
        EXPECT_EQ (lastInfoText(), "Could not open the project: " + c.reason + " ("
                                       + ProjectFile::projectFileIn (FileLocations::getSessionFolder (c.session)).getFullPathName() + ")");
        // A refused project must not become the current session.
        EXPECT_NE (model().session.sessionNumber.load(), c.session);
        // The mouse leaves the list before the next case hovers over another row.
        rows.mouseExit (SyntheticMouse::event (rows, { 20.0f, 600.0f }));
    }

    // The readable project among the damaged ones must carry no reason and keep its name.
    const auto readable = std::find_if (overlay->getProjects().begin(), overlay->getProjects().end(),
                                        [] (const ProjectInfo& p) { return p.sessionNumber == 11111; });
    ASSERT_NE (readable, overlay->getProjects().end());
    EXPECT_TRUE (readable->unreadableReason.isEmpty());
    EXPECT_EQ (ProjectsOverlay::rowText (*readable).name, "Readable");
}

TEST_F (ProjectsOverlayTest, TheNameFieldKeepsFortyEightCharactersAndTheCardClosesItself)
{
    auto& name = overlay->getNameInput();
    name.showEditor();
    auto* field = name.getCurrentTextEditor();
    ASSERT_NE (field, nullptr);
    // The second argument asks for a change notification, which arrives through the message loop.
    // Of the 60 characters, 48 reach the project name.
    field->setText (juce::String::repeatedString ("x", 60), true);
    SyntheticMouse::pump();
    EXPECT_EQ (editor().projectName, juce::String::repeatedString ("x", 48));
    // True discards the field's content; the project name was already taken over while the text
    // changed.
    name.hideEditor (true);

    model().runtimeStatus.uiRequests.showProjects.store (true);
    overlay->getCloseButton().triggerClick();
    SyntheticMouse::pump();
    EXPECT_FALSE (model().runtimeStatus.uiRequests.showProjects.load());
}

TEST_F (ProjectsOverlayTest, HoverTextsExplainTheButtonsOrTheBusyReason)
{
    auto& button = overlay->getNewButton();
    // The hover callback is called directly, so no mouse has to be moved over the button.
    button.onHoverChanged (true);
    EXPECT_EQ (lastInfoText(), "Start an empty project. Every track is cleared and any unsaved changes are lost");
    button.onHoverChanged (false);
    EXPECT_TRUE (lastInfoText().isEmpty());

    // There is no poll after this, so the hover text must look up the busy reason when it is asked
    // for.
    model().runtimeStatus.reelRecordingActive.store (true);
    button.onHoverChanged (true);
    EXPECT_EQ (lastInfoText(), "Stop the reel recording first");

    saveProjectIn (11111, "First");
    overlay->poll();
    auto& rows = overlay->getListContent();
    // The recording flag is still set, yet the row gives its usual hint.
    rows.mouseMove (SyntheticMouse::event (rows, { 20.0f, 10.0f }));
    EXPECT_EQ (lastInfoText(), "Click to select this project, then press OPEN or double-click to open it");
    rows.mouseMove (SyntheticMouse::event (rows, { 20.0f, 200.0f }));
    EXPECT_TRUE (lastInfoText().isEmpty()) << "below the last row";
}

TEST_F (ProjectsOverlayTest, NewProjectAsksFirstOnlyWithUnsavedChanges)
{
    overlay->getNewButton().triggerClick();
    SyntheticMouse::pump();
    EXPECT_EQ (lastInfoText(), "Started a new project");

    // Starting a new project also clears the tracks, and the NEW button is enabled again once that
    // is done. The rendered block lets the clearing finish, and the poll updates the button.
    renderBlock();
    overlay->poll();
    ASSERT_TRUE (overlay->getNewButton().isEnabled()) << "the clearing has finished";
    // This edit counts as an unsaved change, so the next click must ask instead of clearing at
    // once.
    model().setTrackLastImportPath (1, "/music/c.wav");
    overlay->getNewButton().triggerClick();
    SyntheticMouse::pump();
    // The click leaves two things for the confirmation: the request to show it and the kind of
    // action that is waiting.
    EXPECT_TRUE (model().runtimeStatus.uiRequests.confirmProjectAction.load());
    EXPECT_EQ (model().runtimeStatus.uiRequests.projectActionKind.load(), SessionCommands::newProjectAction);
}
} // namespace korvo::test
