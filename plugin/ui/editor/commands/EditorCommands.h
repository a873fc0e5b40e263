#pragma once

#include "plugin/state/chops/ChopFrames.h"
#include "plugin/state/chops/ChopPoints.h"
#include "plugin/state/tree/UndoableStateCommand.h"

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <memory>

class PluginProcessor;
class ChopCommands;
class SavedChopPoolCommands;
class SavedChopSoundCommands;
class TrackCommands;
class TrackQueries;
class EditorStateCommands;
class SessionCommands;
class EditorServices;
class ProjectStore;
class PresetManager;

// Every command the interface issues, over one processor. Owns the undo history: each undoable edit
// goes through performUndoable (or joins the open transaction), and every change of the model that
// succeeded advances the state revision and tells the host. Texts for the user go to the sink the
// editor gives (its info bar). Message thread only.
class EditorCommands
{
public:
    using InfoTextSink = std::function<void (const juce::String&)>;

    // The history's bound: action sizes are the bytes they hold (the state layer's budget), and at
    // least the 30 newest transactions survive whatever they weigh.
    static constexpr int undoTransactionsKept = 30;
    static constexpr const char* presetFileExtension = ".korvopreset";

    EditorCommands (PluginProcessor& processor, InfoTextSink showInfoText);
    ~EditorCommands();

    EditorCommands (const EditorCommands&) = delete;
    EditorCommands& operator= (const EditorCommands&) = delete;

    PluginProcessor& getProcessor() noexcept { return processor; }
    juce::UndoManager& getUndoManager() noexcept { return undoManager; }

    // Undo funnel. False when the action's perform step failed: the manager drops it, and nothing
    // counts as changed.
    bool performUndoable (UndoableStateCommand::Action action, const juce::String& transactionName);
    bool performUndoableInCurrentTransaction (UndoableStateCommand::Action action);
    // The interface's undo and redo keys: the model the history restores is published like an edit.
    bool undo();
    bool redo();
    void resetUndoHistory();
    void notifyHostStateChanged();
    // A change made outside the undo history: the revision advances and the host hears of it.
    void markModelChanged();

    void setInfoText (const juce::String& text);
    // What the commands showed last, and how many texts they have shown: a control that put up a
    // hint can tell whether something else has been said since.
    const juce::String& lastInfoText() const noexcept { return shownInfoText; }
    int infoTextCount() const noexcept { return infoTexts; }

    // The track that commands without a track argument act on: the page's track, track 0 on the
    // record page.
    int currentTrack() const noexcept;

    ChopCommands& chops() noexcept { return *chopCommands; }
    SavedChopPoolCommands& savedChops() noexcept { return *savedChopPoolCommands; }
    SavedChopSoundCommands& savedChopSound() noexcept { return *savedChopSoundCommands; }
    TrackCommands& tracks() noexcept { return *trackCommands; }
    TrackQueries& queries() noexcept { return *trackQueries; }
    EditorStateCommands& state() noexcept { return *editorStateCommands; }
    SessionCommands& sessions() noexcept { return *sessionCommands; }
    EditorServices& services() noexcept { return *editorServices; }

    // Only under the standalone wrapper; null inside a host.
    ProjectStore* getProjectStore() noexcept { return projectStore.get(); }
    PresetManager& getPresetManager() noexcept { return *presetManager; }

    // Command state the screen shares with the commands -------------------------------------------
    struct ChopCountDragSnapshot
    {
        int track = 0;
        int chopCount = 12;
        Model::ChopPoints points {};
    };

    struct FrameDragSnapshot
    {
        Model::ChopFrames frames {};
        int track = -1;
        int frameIndex = -1;
    };

    struct PressedSavedChop
    {
        int track = -1;
        int savedChop = -1;
    };

    ChopCountDragSnapshot chopCountDrag;
    FrameDragSnapshot frameDrag;
    PressedSavedChop pressedSavedChop;
    bool gapPlaying = false;
    bool autoRoundInProgress = false;
    // The visible part (0..1 of the track) of the current page's waveform; the screen writes it.
    float visibleRangeStart = 0.0f;
    float visibleRangeEnd = 1.0f;

    juce::String projectName;
    juce::String savedProjectState;
    bool hasSavedProjectState = false;

private:
    // Imports, stem separations and the copy and removal of a track's audio go to the engine's
    // jobs; the capture panel's requests go to the capture companion's client.
    void connectEngineAndCapture();

    PluginProcessor& processor;
    InfoTextSink showInfoText;
    juce::String shownInfoText;
    int infoTexts = 0;
    juce::UndoManager undoManager;
    std::unique_ptr<ProjectStore> projectStore;
    std::unique_ptr<PresetManager> presetManager;

    std::unique_ptr<ChopCommands> chopCommands;
    std::unique_ptr<SavedChopPoolCommands> savedChopPoolCommands;
    std::unique_ptr<SavedChopSoundCommands> savedChopSoundCommands;
    std::unique_ptr<TrackCommands> trackCommands;
    std::unique_ptr<TrackQueries> trackQueries;
    std::unique_ptr<EditorStateCommands> editorStateCommands;
    std::unique_ptr<SessionCommands> sessionCommands;
    std::unique_ptr<EditorServices> editorServices;
};
