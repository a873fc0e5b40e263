#include "plugin/ui/editor/commands/EditorCommands.h"

#include "plugin/capture/CaptureCompanionClient.h"
#include "plugin/core/FileLocations.h"
#include "plugin/core/PluginProcessor.h"
#include "plugin/engine/RealtimeManager.h"
#include "plugin/files/projects/ProjectStore.h"
#include "plugin/jobs/BackgroundJobs.h"
#include "plugin/jobs/TrackAudioOperations.h"
#include "plugin/state/presets/PresetManager.h"
#include "plugin/ui/editor/commands/EditorServices.h"
#include "plugin/ui/editor/commands/EditorStateCommands.h"
#include "plugin/ui/editor/commands/SessionCommands.h"
#include "plugin/ui/editor/commands/chops/ChopCommands.h"
#include "plugin/ui/editor/commands/chops/SavedChopPoolCommands.h"
#include "plugin/ui/editor/commands/chops/SavedChopSoundCommands.h"
#include "plugin/ui/editor/commands/tracks/TrackCommands.h"
#include "plugin/ui/editor/commands/tracks/TrackQueries.h"

#include <algorithm>

EditorCommands::EditorCommands (PluginProcessor& p, InfoTextSink sink)
    : processor (p), showInfoText (std::move (sink))
{
    undoManager.setMaxNumberOfStoredUnits (UndoableStateCommand::historyBudgetBytes,
                                           std::max (undoTransactionsKept, UndoableStateCommand::minimumTransactionsKept));

    if (processor.isStandalone())
        projectStore = std::make_unique<ProjectStore> (FileLocations::getUserDataFolder(), ProjectStore::sessionFolderPrefix);
    presetManager = std::make_unique<PresetManager> (PresetManager::userPresetsRoot(), presetFileExtension);

    chopCommands = std::make_unique<ChopCommands> (*this);
    savedChopPoolCommands = std::make_unique<SavedChopPoolCommands> (*this);
    savedChopSoundCommands = std::make_unique<SavedChopSoundCommands> (*this);
    trackCommands = std::make_unique<TrackCommands> (*this);
    trackQueries = std::make_unique<TrackQueries> (*this);
    editorStateCommands = std::make_unique<EditorStateCommands> (*this, *presetManager);
    sessionCommands = std::make_unique<SessionCommands> (*this);
    editorServices = std::make_unique<EditorServices> (*this);
    connectEngineAndCapture();

    if (projectStore != nullptr)
        sessionCommands->adoptCurrentSessionProject();
}

EditorCommands::~EditorCommands() = default;

void EditorCommands::connectEngineAndCapture()
{
    trackQueries->queueFileImport = [this] (const juce::String& path, int track) { return processor.queueFileImport (path, track); };

    TrackCommands::TrackAudioRequests requests;
    requests.duplicateTrackAudio = [this] (int from, int to, std::function<void()> completion)
    {
        auto* engine = processor.getRealtimeManager();
        return engine != nullptr && engine->jobs().operations().duplicateTrackAudio (from, to, std::move (completion));
    };
    requests.deleteTrackAudio = [this] (int track, std::function<void()> completion)
    {
        auto* engine = processor.getRealtimeManager();
        return engine != nullptr && engine->jobs().operations().deleteTrackAudio (track, std::move (completion));
    };
    trackCommands->setTrackAudioRequests (std::move (requests));

    editorStateCommands->requestStemSeparation = [this] (int track) { processor.requestStemSeparationFromUi (track); };

    editorServices->beginCaptureSession = [this]
    {
        if (auto* client = processor.getCaptureCompanionClient())
            client->startSession();
    };
    editorServices->sendSelectProcess = [this] (const juce::String& processIdentifier)
    {
        auto* client = processor.getCaptureCompanionClient();
        if (client == nullptr)
            return;
        for (const auto& entry : client->getProcesses())
            if (entry.identifier == processIdentifier)
                return client->selectProcess (entry);
    };
}

bool EditorCommands::performUndoable (UndoableStateCommand::Action action, const juce::String& transactionName)
{
    if (action == nullptr)
        return false;
    undoManager.beginNewTransaction (transactionName);
    return performUndoableInCurrentTransaction (std::move (action));
}

bool EditorCommands::performUndoableInCurrentTransaction (UndoableStateCommand::Action action)
{
    if (action == nullptr || ! undoManager.perform (action.release()))
        return false;
    markModelChanged();
    return true;
}

bool EditorCommands::undo()
{
    if (! undoManager.undo())
        return false;
    markModelChanged();
    return true;
}

bool EditorCommands::redo()
{
    if (! undoManager.redo())
        return false;
    markModelChanged();
    return true;
}

void EditorCommands::resetUndoHistory()
{
    undoManager.clearUndoHistory();
    processor.runtimeStatus.stateRevision.fetch_add (1);
}

void EditorCommands::notifyHostStateChanged()
{
    processor.refreshSerializedInternalState();
    processor.updateHostDisplay (juce::AudioProcessor::ChangeDetails().withNonParameterStateChanged (true));
}

void EditorCommands::markModelChanged()
{
    processor.runtimeStatus.stateRevision.fetch_add (1);
    notifyHostStateChanged();
}

void EditorCommands::setInfoText (const juce::String& text)
{
    shownInfoText = text;
    ++infoTexts;
    if (showInfoText)
        showInfoText (text);
}

int EditorCommands::currentTrack() const noexcept
{
    return processor.activeTrackIndex();
}
