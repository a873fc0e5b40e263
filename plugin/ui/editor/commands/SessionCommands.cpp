/*
 * Saves, opens and starts projects in the standalone application. The request methods check for
 * running work and unsaved changes, then either raise an action for the interface to confirm or go
 * straight to openProject or newProject, which check for running work again because time may have
 * passed. Unsaved changes are found by comparing the current state, as text, with the text
 * remembered at the last save or load. That text and the project name live in EditorCommands, so
 * each path that replaces the project has to update both.
 */
#include "plugin/ui/editor/commands/SessionCommands.h"

#include "plugin/core/FileLocations.h"
#include "plugin/core/PluginProcessor.h"
#include "plugin/files/projects/ProjectStore.h"
#include "plugin/ui/editor/commands/EditorCommands.h"
#include "plugin/ui/editor/commands/tracks/TrackQueries.h"

// Callers rely on this before they use the store, which may be null.
bool SessionCommands::isStandaloneWithStore() const
{
    return commands.getProcessor().isStandalone() && commands.getProjectStore() != nullptr;
}

// Returns the first reason that applies, or empty text when nothing is running. Callers lower its
// case and append it to their own sentence. A cancel that has been requested still counts as busy,
// since the work may not have stopped yet.
juce::String SessionCommands::getBusyReason() const
{
    const auto& status = commands.getProcessor().runtimeStatus;
    if (status.exportActive.load() || status.exportCancelRequested.load())
        return "Wait for the export to finish";
    // An importingTrack of -1 means that no track is being imported.
    if (status.importActive.load() || status.importCancelRequested.load() || status.importingTrack.load() != -1)
        return "Wait for the import to finish";
    if (status.restoringSessionAudio.load())
        return "Restoring the last session's audio";
    if (status.reverseActive.load())
        return "Wait for the reverse to finish";
    if (status.resampleActive.load())
        return "Wait for the resample to finish";
    if (status.chopAnalysisRunning.load())
        return "Wait for the chop analysis to finish";
    if (status.trackDuplicateActive.load())
        return "Wait for the track duplicate to finish";
    if (status.trackClearActive.load())
        return "Wait for the track clear to finish";
    if (status.reelRecordingActive.load())
        return "Stop the reel recording first";
    if (status.captureRecording.load())
        return "Stop the external recording first";
    // One track in state 1 is enough to block; the other states do not.
    for (const auto& state : status.stemJobState)
        if (state.load() == 1)
            return "Wait for the stem separation to finish";
    if (status.stemCacheWriteActive.load())
        return "Wait for the stem cache write to finish";
    return {};
}

// Reduces a state to the text that decides whether a project has changed. An invalid tree gives
// empty text.
juce::String SessionCommands::makeComparableStateText (const juce::ValueTree& state)
{
    if (! state.isValid())
        return {};

    // A ValueTree is a handle to shared data, so without a copy the removals below would change
    // the caller's state.
    auto copy = state.createCopy();
    // The name, save time and track list describe the project file, not the music, and would make
    // a saved tree differ from a fresh one.
    for (auto* name : { "projectName", "projectSavedAt", "projectTracks" })
        copy.removeProperty (name, nullptr);
    for (auto child : copy)
    {
        // Runs backwards because removing a child shifts the ones after it. Leaving out the active
        // page means that merely switching pages is not an unsaved change, and the same goes for
        // turning the metronome on or off below.
        for (int i = child.getNumChildren(); --i >= 0;)
            if (child.getChild (i).hasType ("ActivePageTree"))
                child.removeChild (i, nullptr);
        auto click = child.getChildWithName ("ClickTrackTree");
        if (click.isValid())
            click.removeProperty ("enabled", nullptr);
    }

    const auto xml = copy.createXml();
    if (xml == nullptr)
        return {};
    return xml->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
}

void SessionCommands::rememberSavedProjectState (const juce::ValueTree& state)
{
    commands.savedProjectState = makeComparableStateText (state);
    // Empty text means there is nothing to compare with, so hasUnsavedProjectChanges falls back to
    // its check for imported audio.
    commands.hasSavedProjectState = commands.savedProjectState.isNotEmpty();
}

ProjectInfo SessionCommands::getCurrentProjectInfo() const
{
    return ProjectFile::readProjectInfo (ProjectFile::projectFileIn (commands.getProcessor().getCurrentSessionFolder()));
}

bool SessionCommands::hasUnsavedProjectChanges() const
{
    if (! isStandaloneWithStore())
        return false;
    auto& processor = commands.getProcessor();
    if (commands.hasSavedProjectState)
        return makeComparableStateText (processor.createStateTree()) != commands.savedProjectState;
    // Without a remembered state, a project counts as changed as soon as one track has an import
    // path. Edits to an otherwise empty project do not count.
    for (int t = 0; t < PluginProcessor::numTracks; ++t)
        if (processor.getTrackLastImportPath (t).isNotEmpty())
            return true;
    return false;
}

void SessionCommands::adoptCurrentSessionProject()
{
    auto& processor = commands.getProcessor();
    const auto info = getCurrentProjectInfo();
    commands.projectName = info.valid ? info.projectName : juce::String (ProjectFile::untitledProjectName);
    if (info.valid)
    {
        juce::ValueTree tree;
        // The comparison text comes from the file and not from the live state, so anything in the
        // running session that differs from the last save shows up as unsaved.
        if (ProjectFile::readProjectFile (processor.getCurrentSessionFolder(), tree).wasOk())
            rememberSavedProjectState (tree);
    }
    // The projects view is requested whether or not the session has a valid project file.
    processor.runtimeStatus.uiRequests.showProjects.exchange (true);
}

juce::Result SessionCommands::saveProject()
{
    if (! isStandaloneWithStore())
        return juce::Result::fail ("Projects are saved by the host");

    auto& processor = commands.getProcessor();
    const auto& status = processor.runtimeStatus;
    // Shows the text to the user and returns the same text as the failure.
    const auto refuse = [this] (const juce::String& text)
    {
        commands.setInfoText (text);
        return juce::Result::fail (text);
    };

    // Only imports and exports hold up a save. The longer list in getBusyReason applies to
    // replacing the project.
    if (status.exportActive.load() || status.exportCancelRequested.load() || status.importActive.load()
        || status.importCancelRequested.load())
        return refuse ("Cannot save right now: wait for the current import or export to finish");

    const auto folder = processor.getOrCreateSessionFolder();
    if (folder == juce::File() || ! folder.isDirectory())
        return refuse ("Could not create the session folder to save into");

    // Kept for the message at the end, because the next line may replace the name with a different
    // one.
    const auto requested = commands.projectName;
    commands.projectName = commands.getProjectStore()->makeUniqueName (requested, processor.session.sessionNumber.load());

    const auto tree = processor.createStateTree();
    if (! tree.isValid())
        return refuse ("Could not capture the project state");

    // Only tracks with an imported file are listed, so empty tracks do not appear in the project's
    // description.
    juce::StringArray names;
    for (int t = 0; t < PluginProcessor::numTracks; ++t)
        if (processor.getTrackLastImportPath (t).isNotEmpty())
            names.add (commands.queries().getTrackDisplayName (t));

    const auto written = ProjectFile::writeProjectFile (folder, commands.projectName, names.joinIntoString (", "), tree);
    if (written.failed())
    {
        commands.setInfoText ("Project save failed: " + written.getErrorMessage());
        return written;
    }

    // Remembers the very tree that was written, so what is compared later matches what is on disk.
    // A failed write returns above and leaves the old comparison text in place.
    rememberSavedProjectState (tree);
    processor.runtimeStatus.projectRevision.fetch_add (1);

    const auto folderName = folder.getFileName();
    const auto trimmedRequest = requested.trim();
    // Compared after trimming, so a request of " Beat " saved as "Beat" is not reported as a name
    // clash.
    if (trimmedRequest.isNotEmpty() && trimmedRequest != commands.projectName)
        commands.setInfoText ("Saved as " + commands.projectName + " to " + folderName + " (another project is already named "
                              + trimmedRequest + ")");
    else
        commands.setInfoText ("Saved " + commands.projectName + " to " + folderName);
    return juce::Result::ok();
}

void SessionCommands::newProject()
{
    if (! isStandaloneWithStore())
        return;

    if (const auto reason = getBusyReason(); reason.isNotEmpty())
    {
        commands.setInfoText ("Cannot start a new project right now: " + reason.toLowerCase());
        return;
    }

    auto& processor = commands.getProcessor();
    // The reset is handed to clearAllTrackAudio instead of being run afterwards, which ties it to
    // the clearing of the audio. If that is refused, the name, history and remembered state below
    // stay as they were.
    const auto cleared = processor.clearAllTrackAudio ([&processor]
                                                       {
                                                           processor.clearSessionStemCache();
                                                           processor.resetToDefaultState();
                                                       });
    if (! cleared)
    {
        commands.setInfoText ("Cannot start a new project right now: wait for the current import or processing to finish");
        return;
    }

    commands.resetUndoHistory();
    commands.markModelChanged();
    commands.projectName = ProjectFile::untitledProjectName;
    // With no remembered state, the new project counts as unchanged until a track has imported
    // audio.
    commands.savedProjectState.clear();
    commands.hasSavedProjectState = false;
    processor.runtimeStatus.projectRevision.fetch_add (1);
    processor.runtimeStatus.uiRequests.showProjects.exchange (false);
    commands.setInfoText ("Started a new project");
}

void SessionCommands::openProject (int sessionNumber)
{
    if (! isStandaloneWithStore())
        return;

    if (isBusy())
    {
        commands.setInfoText ("Cannot open a project right now: " + getBusyReason().toLowerCase());
        return;
    }

    auto& processor = commands.getProcessor();
    // The file is read before anything is cleared, so a project that cannot be read leaves the
    // current session as it is.
    juce::ValueTree tree;
    const auto read = ProjectFile::readProjectFile (FileLocations::getSessionFolder (sessionNumber), tree);
    if (read.failed())
    {
        commands.setInfoText ("Could not open the project: " + read.getErrorMessage());
        return;
    }

    const auto cleared = processor.clearAllTrackAudio ([&processor, &tree, sessionNumber]
                                                       {
                                                           processor.clearSessionStemCache();
                                                           // Defaults come first so that values the file does
                                                           // not contain do not carry over from the previous
                                                           // project. The session number comes last because
                                                           // applying the tree may set a different one.
                                                           processor.resetToDefaultState();
                                                           processor.applyStateTree (tree);
                                                           // The session is the folder that was opened, whatever
                                                           // number a copied or renamed folder's file carries.
                                                           processor.setSessionNumber (sessionNumber);
                                                       });
    if (! cleared)
    {
        commands.setInfoText ("Cannot open a project right now: wait for the current import or processing to finish");
        return;
    }

    processor.collectMissingImportFiles();
    commands.resetUndoHistory();
    commands.markModelChanged();

    // Has to follow the change of session number, since the information is read from the current
    // session's folder.
    const auto info = getCurrentProjectInfo();
    commands.projectName = info.valid ? info.projectName : juce::String (ProjectFile::untitledProjectName);
    // Taken from the live state after loading, not from the file, so defaults filled in and the
    // adjusted session number do not make a freshly opened project look unsaved.
    rememberSavedProjectState (processor.createStateTree());
    processor.runtimeStatus.projectRevision.fetch_add (1);
    processor.runtimeStatus.uiRequests.showProjects.exchange (false);
    commands.setInfoText ("Opened " + commands.projectName);
}

void SessionCommands::requestOpenProject (int sessionNumber)
{
    if (! isStandaloneWithStore())
        return;
    if (isBusy())
    {
        commands.setInfoText ("Cannot open a project right now: " + getBusyReason().toLowerCase());
        return;
    }
    const auto file = ProjectFile::projectFileIn (FileLocations::getSessionFolder (sessionNumber));
    // Checked before the question about unsaved changes, so the user is not asked to give up work
    // for a project that cannot be opened.
    if (file == juce::File() || ! file.existsAsFile())
    {
        commands.setInfoText ("That project's file could not be found");
        return;
    }
    // Raising the action returns at once and opens nothing; the session number goes with it so
    // that the right project can be opened later.
    if (hasUnsavedProjectChanges())
        commands.getProcessor().runtimeStatus.uiRequests.raiseProjectAction (openProjectAction, sessionNumber);
    else
        openProject (sessionNumber);
}

void SessionCommands::requestNewProject()
{
    if (! isStandaloneWithStore())
        return;
    if (isBusy())
    {
        commands.setInfoText ("Cannot start a new project right now: " + getBusyReason().toLowerCase());
        return;
    }
    // No session belongs to this action, so -1 is passed in place of a number.
    if (hasUnsavedProjectChanges())
        commands.getProcessor().runtimeStatus.uiRequests.raiseProjectAction (newProjectAction, -1);
    else
        newProject();
}
