/*
 * Tests saving, opening and starting projects through the session commands, mostly as the
 * standalone program. A test sets up the model, calls a command and then checks the message shown,
 * the session number, the undo history and the files on disk. The session number ties these
 * together: 0 means no session yet, the first save assigns one, and opening takes the number of
 * the folder that was opened. The request calls come before the direct ones and only raise a
 * confirmation flag when unsaved work would be lost. The last test covers a plugin inside a host,
 * where projects are left to the host.
 */
#include "ui/commands/EditorCommandsFixture.h"

#include "plugin/core/FileLocations.h"
#include "plugin/files/projects/ProjectStore.h"
#include "plugin/ui/editor/commands/SessionCommands.h"
#include "plugin/ui/editor/commands/tracks/TrackQueries.h"

namespace korvo::test
{
// The standalone program: the processor is made as its wrapper makes it.
class SessionCommandsTest : public EditorCommandsFixture
{
protected:
    void SetUp() override
    {
        // JUCE hands this type to the next processor that is created, so it has to be set before
        // the base class makes the model. It is put back afterwards so that processors made later
        // are not taken for standalone ones.
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
        EditorCommandsFixture::SetUp();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        ASSERT_TRUE (model().isStandalone());
    }

    SessionCommands& sessions() { return editor().sessions(); }
    static juce::File sessionFolder (int number) { return FileLocations::getSessionFolder (number); }
    static juce::File projectOf (int number) { return ProjectFile::projectFileIn (sessionFolder (number)); }

    // A project saved by this program in another session: a real state with a chop count to tell it by.
    void saveOtherProject (int number, const juce::String& name, int chopCount)
    {
        const auto previous = model().trackChopCount (0).load();
        model().trackChopCount (0).store (chopCount);
        model().setSessionNumber (number);
        ASSERT_TRUE (sessionFolder (number).createDirectory());
        ASSERT_TRUE (ProjectFile::writeProjectFile (sessionFolder (number), name, {}, model().createStateTree()).wasOk());
        model().setSessionNumber (0);
        model().trackChopCount (0).store (previous);
    }

    // The save takes its name from the editor's projectName and may change it there, so a test
    // that cares about the final name reads that field afterwards.
    void save (const juce::String& name)
    {
        editor().projectName = name;
        ASSERT_TRUE (sessions().saveProject().wasOk()) << lastInfoText();
    }
};

TEST_F (SessionCommandsTest, SavingTwiceUnderOneNameWritesTheSameFolderAndTakenNamesGetANumber)
{
    saveOtherProject (11111, "Beat", 12);

    save ("Song");
    const auto number = model().session.sessionNumber.load();
    // The first save gives the session its number. Later saves must keep it, whatever name they
    // use.
    ASSERT_GT (number, 0);
    EXPECT_EQ (lastInfoText(), "Saved Song to Session " + juce::String (number));
    save ("Song");
    EXPECT_EQ (model().session.sessionNumber.load(), number);
    EXPECT_EQ (lastInfoText(), "Saved Song to Session " + juce::String (number));

    // The spaces are trimmed first, and the resulting Beat is already held by session 11111, so
    // this project becomes Beat 2 in its own folder.
    save ("  Beat ");
    EXPECT_EQ (editor().projectName, "Beat 2");
    EXPECT_EQ (lastInfoText(), "Saved as Beat 2 to Session " + juce::String (number) + " (another project is already named Beat)");
    EXPECT_EQ (ProjectFile::readProjectInfo (projectOf (number)).projectName, "Beat 2");
    EXPECT_EQ (ProjectFile::readProjectInfo (projectOf (11111)).projectName, "Beat");

    // Counting the entries shows that the rename replaced the project in place. A second entry for
    // the session would make this 2.
    int listed = 0;
    for (const auto& project : editor().getProjectStore()->listProjects())
        if (project.sessionNumber == number)
        {
            ++listed;
            EXPECT_EQ (project.projectName, "Beat 2") << "renaming keeps one project per session";
        }
    EXPECT_EQ (listed, 1);
}

TEST_F (SessionCommandsTest, BusyJobsRefuseInTheBusyTablesOrder)
{
    auto& status = model().runtimeStatus;
    // The jobs are switched on from the lowest rank to the highest and left running, so each new
    // reason must win over the ones before it: export over import, import over reverse.
    status.reverseActive.store (true);
    // A reverse counts as a busy reason but does not stop a save. Only the import and the export
    // do that further down.
    save ("Allowed while reversing");
    EXPECT_EQ (sessions().getBusyReason(), "Wait for the reverse to finish");

    status.importingTrack.store (3);
    EXPECT_EQ (sessions().getBusyReason(), "Wait for the import to finish");
    status.exportActive.store (true);
    EXPECT_EQ (sessions().getBusyReason(), "Wait for the export to finish");

    // With all three jobs running, the save names import and export together, while starting and
    // opening give the single highest reason.
    EXPECT_TRUE (sessions().saveProject().failed());
    EXPECT_EQ (lastInfoText(), "Cannot save right now: wait for the current import or export to finish");
    sessions().newProject();
    EXPECT_EQ (lastInfoText(), "Cannot start a new project right now: wait for the export to finish");
    sessions().openProject (model().session.sessionNumber.load());
    EXPECT_EQ (lastInfoText(), "Cannot open a project right now: wait for the export to finish");

    // The other jobs are cleared, with -1 standing for no importing track, so that the stem job
    // alone decides the reason.
    status.exportActive.store (false);
    status.importingTrack.store (-1);
    status.reverseActive.store (false);
    status.stemJobState[4].store (1);
    EXPECT_EQ (sessions().getBusyReason(), "Wait for the stem separation to finish");
}

TEST_F (SessionCommandsTest, OpeningAdoptsTheProjectAndLeavesNothingUnsaved)
{
    saveOtherProject (22222, "Other", 33);
    model().activePage.activePage.store (3);
    // This edit leaves an undo step and a count of 20, so the checks below can show that opening
    // replaces the value with 33 and empties the history.
    editor().chops().setChopCount (20);

    sessions().openProject (22222);
    EXPECT_EQ (lastInfoText(), "Opened Other");
    EXPECT_EQ (editor().projectName, "Other");
    EXPECT_EQ (model().trackChopCount (0).load(), 33);
    EXPECT_EQ (model().session.sessionNumber.load(), 22222);
    EXPECT_EQ (undoSteps(), 0);
    EXPECT_FALSE (sessions().hasUnsavedProjectChanges());

    // Page and metronome are changed after the project was opened, yet the project must still
    // count as unchanged. The analysis added below is project data and does count.
    editor().queries().setCurrentPage (5);
    model().clickTrack.enabled.store (true);
    EXPECT_FALSE (sessions().hasUnsavedProjectChanges()) << "the page and the metronome switch are not changes";
    giveAnalysis (0);
    EXPECT_TRUE (sessions().hasUnsavedProjectChanges());
}

TEST_F (SessionCommandsTest, AFolderThatCannotBeOpenedLeavesTheSessionAlone)
{
    // The single edit serves as a marker: a count of 20 and one undo step at the end prove that
    // both failed attempts left the session as it was.
    editor().chops().setChopCount (20);
    const auto missing = projectOf (33333).getFullPathName();
    sessions().openProject (33333);
    EXPECT_EQ (lastInfoText(), "Could not open the project: Project file does not exist: " + missing);

    // Here the folder and the file exist but the text stops inside a tag, so the failure comes
    // from reading the document and not from finding it.
    TemporaryRoots::makeFile (projectOf (44444), "<?xml version=\"1.0\"?><PLUGINSTATE version=\"1\"><InternalState", 0644);
    sessions().openProject (44444);
    EXPECT_EQ (lastInfoText(), "Could not open the project: The document is not well-formed XML (" + projectOf (44444).getFullPathName() + ")");
    EXPECT_EQ (model().trackChopCount (0).load(), 20);
    EXPECT_EQ (undoSteps(), 1);
    EXPECT_EQ (model().session.sessionNumber.load(), 0);
}

TEST_F (SessionCommandsTest, ACopiedSessionFolderSavesIntoItselfAndNeverIntoTheOriginal)
{
    saveOtherProject (12345, "Original", 20);
    const auto original = projectOf (12345).loadFileAsString();
    // The copied file was written while the session number was 12345 but now lies in folder 54321.
    // The folder has to decide where saves go, or the copy would overwrite the original.
    ASSERT_TRUE (sessionFolder (12345).copyDirectoryTo (sessionFolder (54321)));

    sessions().openProject (54321);
    EXPECT_EQ (model().session.sessionNumber.load(), 54321);
    editor().chops().setChopCount (30);
    save ("Copy");

    EXPECT_EQ (projectOf (12345).loadFileAsString(), original);
    EXPECT_EQ (ProjectFile::readProjectInfo (projectOf (54321)).projectName, "Copy");
    // Asking for the session folder must lead to the copy as well, since other session files are
    // placed there.
    EXPECT_EQ (model().getOrCreateSessionFolder(), sessionFolder (54321));
}

TEST_F (SessionCommandsTest, ARenamedSessionFolderNeverBringsTheOldFolderBack)
{
    saveOtherProject (12345, "Moved", 20);
    // The state was saved under 12345, and that folder no longer exists. Opening and saving must
    // follow the new folder and not create the old one again.
    ASSERT_TRUE (sessionFolder (12345).moveFileTo (sessionFolder (54321)));

    sessions().openProject (54321);
    save ("Moved");
    EXPECT_FALSE (sessionFolder (12345).exists());
    EXPECT_EQ (ProjectFile::readProjectInfo (projectOf (54321)).sessionNumber, 54321);
    EXPECT_EQ (lastInfoText(), "Saved Moved to Session 54321");
}

TEST_F (SessionCommandsTest, AProjectFromOutsideOpensAsFarAsItIsValidAndReachesNothingOutside)
{
    // Written elsewhere: it names another session, a stem cache outside any session, a file that
    // is gone and a value of the wrong type.
    const auto outsideStems = TemporaryRoots::makeFile (base.getChildFile ("outside/Stems/Track 1/Vocals.flac"));
    StemCacheTable table;
    table.tracks[0].stemsSaved = true;
    table.tracks[0].folderPath = outsideStems.getParentDirectory().getFullPathName();
    table.tracks[0].files[0].numSamples = 10;
    model().setStemCacheTable (table);
    model().setSessionNumber (12345);
    model().setTrackDisplayName (0, "Kept");
    model().setTrackLastImportPath (0, "/nowhere/gone.wav");
    // A valid value stored next to the bad ones, to show that one wrong entry does not cost the
    // rest of the project.
    model().trackSpeed (1).store (3.0f);
    // The state is edited as XML because the model's own chop count is numeric and could not hold
    // the text set below.
    auto xml = model().createStateTree().createXml();
    // Makes sure the outside folder really got into the file. Without it the later check for an
    // empty folder would pass for no reason.
    ASSERT_TRUE (xml->toString().contains (table.tracks[0].folderPath));
    auto* chopCount = xml->getChildByName ("InternalState")->getChildByName ("TrackState_1")->getChildByName ("ChopCountTree");
    chopCount->setAttribute ("chopCount", "banana");
    xml->setAttribute ("projectName", "Shared");
    ASSERT_TRUE (sessionFolder (67890).createDirectory());
    ASSERT_TRUE (xml->writeTo (projectOf (67890)));
    // The model still holds the values set above, so it is reset to make sure that what is found
    // after opening came from the file.
    model().resetToDefaultState();

    sessions().openProject (67890);
    EXPECT_EQ (lastInfoText(), "Opened Shared");
    EXPECT_EQ (model().session.sessionNumber.load(), 67890);
    EXPECT_EQ (model().trackDisplayName (0).get(), "Kept");
    EXPECT_EQ (model().trackSpeed (1).load(), 3.0f);
    // Only the range from 0 to 40 is checked, as the text banana gives no particular number to
    // expect.
    EXPECT_GE (model().trackChopCount (0).load(), 0);
    EXPECT_LE (model().trackChopCount (0).load(), 40);
    EXPECT_TRUE (model().getTrackLastImportPath (0).isEmpty()) << "a file that is gone is forgotten";
    EXPECT_TRUE (model().runtimeStatus.uiRequests.showFileNotFound.load());
    // The stored folder lies outside this session's Stems folder, so the table answers with an
    // empty file instead of the stored path.
    EXPECT_EQ (model().copyStemCacheTable().tracks[0].trustedFolder (model().getSessionChild ("Stems"), 0), juce::File());

    renderBlock();
    sessions().newProject();
    EXPECT_EQ (lastInfoText(), "Started a new project");
    EXPECT_TRUE (outsideStems.existsAsFile()) << "leaving the session deletes only its own stem cache";
}

TEST_F (SessionCommandsTest, ANewProjectForgetsTheSessionAndDeletesANeverSavedSessionsStems)
{
    // The session has a number and a stem file but no project was ever saved in it, which is why
    // its stems may be deleted with it.
    model().setSessionNumber (24680);
    const auto stems = TemporaryRoots::makeFile (sessionFolder (24680).getChildFile ("Stems/Track 1/Drums.flac"));
    editor().chops().setChopCount (25);
    editor().projectName = "Something";

    sessions().newProject();
    // Two steps up from the file is the Stems folder itself, so the whole cache must be gone and
    // not just the track's part.
    EXPECT_FALSE (stems.getParentDirectory().getParentDirectory().exists());
    EXPECT_EQ (model().session.sessionNumber.load(), 0);
    EXPECT_EQ (model().trackChopCount (0).load(), 12);
    EXPECT_EQ (editor().projectName, "Untitled Project");
    EXPECT_EQ (undoSteps(), 0);
    EXPECT_FALSE (model().runtimeStatus.uiRequests.showProjects.load());
}

TEST_F (SessionCommandsTest, BeforeTheFirstSaveOnlyAnImportedFileCountsAsAChange)
{
    EXPECT_FALSE (sessions().hasUnsavedProjectChanges());
    // Without a saved project to compare with, a changed chop count is not reported. A path of an
    // imported file on any track, here track 4, is enough.
    editor().chops().setChopCount (25);
    EXPECT_FALSE (sessions().hasUnsavedProjectChanges());
    model().setTrackLastImportPath (4, "/music/a.wav");
    EXPECT_TRUE (sessions().hasUnsavedProjectChanges());
}

TEST_F (SessionCommandsTest, OpeningTheEditorAdoptsTheCurrentSessionsProject)
{
    save ("Current");
    // Only the editor side is destroyed and built again, while the model keeps its session. The
    // flag is cleared in between so that finding it set later proves the new editor raised it.
    commands.reset();
    model().runtimeStatus.uiRequests.showProjects.store (false);
    makeCommands();
    EXPECT_EQ (editor().projectName, "Current");
    EXPECT_TRUE (editor().hasSavedProjectState);
    EXPECT_FALSE (sessions().hasUnsavedProjectChanges());
    EXPECT_TRUE (model().runtimeStatus.uiRequests.showProjects.load());
    EXPECT_EQ (sessions().getCurrentProjectInfo().projectName, "Current");
}

TEST_F (SessionCommandsTest, TheCardsActionsAskFirstOnlyWhenSomethingWouldBeLost)
{
    auto& requests = model().runtimeStatus.uiRequests;
    saveOtherProject (22222, "Other", 33);

    // A session without a project file is turned down with a message before anything else happens.
    sessions().requestOpenProject (31313);
    EXPECT_EQ (lastInfoText(), "That project's file could not be found");

    sessions().requestOpenProject (22222);
    EXPECT_EQ (lastInfoText(), "Opened Other") << "nothing unsaved: opened at once";
    EXPECT_FALSE (requests.confirmProjectAction.load());

    renderBlock();
    // An imported path counts as unsaved work, so from here on the requests must ask instead of
    // acting.
    model().setTrackLastImportPath (2, "/music/b.wav");
    sessions().requestNewProject();
    EXPECT_TRUE (requests.confirmProjectAction.load());
    EXPECT_EQ (requests.projectActionKind.load(), SessionCommands::newProjectAction);
    // A new project has no session to open, so the request carries -1 in its place.
    EXPECT_EQ (requests.projectActionSession.load(), -1);

    // The flag is lowered by hand so that the next check can only pass if the second request
    // raises it again.
    requests.confirmProjectAction.store (false);
    sessions().requestOpenProject (22222);
    EXPECT_TRUE (requests.confirmProjectAction.load());
    EXPECT_EQ (requests.projectActionKind.load(), SessionCommands::openProjectAction);
    EXPECT_EQ (requests.projectActionSession.load(), 22222);
    EXPECT_EQ (model().getTrackLastImportPath (2), "/music/b.wav") << "nothing is replaced before the user confirms";

    // The unsaved path is still there, yet both requests answer with the busy message, so a
    // running job is reported even when a confirmation would be due.
    model().runtimeStatus.exportActive.store (true);
    sessions().requestOpenProject (22222);
    EXPECT_EQ (lastInfoText(), "Cannot open a project right now: wait for the export to finish");
    sessions().requestNewProject();
    EXPECT_EQ (lastInfoText(), "Cannot start a new project right now: wait for the export to finish");
}

using HostSessionCommandsTest = EditorCommandsFixture;

// This uses the plain fixture, which does not set the standalone type, so the editor gets no
// project store. A save fails with an explanation, and a new project leaves the model untouched.
TEST_F (HostSessionCommandsTest, InsideAHostTheHostKeepsTheSession)
{
    EXPECT_EQ (editor().getProjectStore(), nullptr);
    EXPECT_TRUE (editor().projectName.isEmpty());
    EXPECT_FALSE (model().runtimeStatus.uiRequests.showProjects.load());
    EXPECT_EQ (editor().sessions().saveProject().getErrorMessage(), "Projects are saved by the host");
    editor().chops().setChopCount (20);
    editor().sessions().newProject();
    EXPECT_EQ (model().trackChopCount (0).load(), 20);
    // Neither the refused save nor the ignored new project may show a message to the user.
    EXPECT_TRUE (infoTexts.empty());
    EXPECT_FALSE (editor().sessions().hasUnsavedProjectChanges());
}
} // namespace korvo::test
