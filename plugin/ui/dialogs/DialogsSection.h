#pragma once

#include "plugin/core/clock/PolledTimer.h"
#include "plugin/ui/dialogs/export/AMExportDialog.h"
#include "plugin/ui/dialogs/look/KorvoFileChooser.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>

class PluginProcessorEditor;
class EditorCommands;
class DialogCommands;
class AMAlertWindow;
struct UiRequestFlags;

// The one owner of the plug-in's modal dialogs. Sections raise a request flag; every 16 ms this
// section opens the matching dialog when a flag rises and deletes it when the flag falls, and the
// dialogs' own buttons lower their flags. It also shows the export, import and resample progress
// alerts while those jobs run. The file-open chooser, the export dialog and questions asked
// before an import are opened by direct calls.
class DialogsSection : public juce::Component, private PolledTimer
{
public:
    static constexpr int intervalMs = 16;
    static constexpr const char* audioFilePatterns = "*.wav;*.mp3;*.aif;*.aiff;*.flac;*.ogg;*.opus";
    static constexpr int openFileFlags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;
    static constexpr int saveFileFlags = juce::FileBrowserComponent::saveMode;
    static constexpr int chooseFolderFlags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories;

    // In the order the update pass handles them.
    enum Request
    {
        tempoRequest,
        tempoTargetRequest,
        chopSpeedRequest,
        chopPitchRequest,
        chopTempoAdjustRequest,
        trackSpeedRequest,
        trackPitchRequest,
        trackTempoAdjustRequest,
        copyrightRequest,
        savePresetRequest,
        offerLastImportRequest,
        duplicateTrackRequest,
        deleteTrackRequest,
        clearChopsRequest,
        clearStemCacheRequest,
        autoRoundOffRequest,
        fixChopLengthRequest,
        projectActionRequest,
        fileNotFoundRequest,
        numRequests
    };

    static std::atomic<bool>& flagOf (UiRequestFlags&, Request);

    explicit DialogsSection (PluginProcessorEditor&);
    ~DialogsSection() override;

    void updateDialogs();
    void refreshDialogs();
    // One poll, as the timer runs it.
    void tick() { timerCallback(); }

    void openFileOpenDialog();
    void openStudioExportDialog();
    void closeExportDialog();
    void runStudioExport (const ExportChoices&);
    // A question in the confirmation look that only this call answers; onConfirmed runs on the
    // main button. A new question replaces one still open.
    void askToConfirm (const juce::String& title, const juce::String& message, const juce::String& confirmLabel,
                       std::function<void()> onConfirmed);
    // Imports one chosen file into a track, asking first when that replaces saved chops.
    void importChosenFile (const juce::File& file, int track);

    juce::AlertWindow* getDialog (Request request) const noexcept { return dialogs[(size_t) request].get(); }
    AMAlertWindow* getExportingAlert() const noexcept { return exportingAlert.get(); }
    AMAlertWindow* getImportingAlert() const noexcept { return importingAlert.get(); }
    AMAlertWindow* getResamplingAlert() const noexcept { return resamplingAlert.get(); }
    AMExportDialog* getExportDialog() const noexcept { return exportDialog.get(); }
    juce::AlertWindow* getQuestion() const noexcept { return question.get(); }
    KorvoFileChooser* getImportChooser() const noexcept { return importChooser.get(); }
    KorvoFileChooser* getExportChooser() const noexcept { return exportChooser.get(); }
    int getRefreshCount() const noexcept { return refreshes; }

    // Starts a chooser; the callback gets the chosen file or folder, or nothing when the user
    // cancelled. The framework's own browser by default; tests answer in its place.
    std::function<void (KorvoFileChooser&, int flags, std::function<void (const juce::File&)>)> launchChooser;

    // The import alert's message: the HD-resample hint, and the advice once imports have repeated.
    static juce::String importAlertMessage (bool hdResample, int completedImports);
    // The question asked before an import replaces saved chops; empty when nothing is lost.
    static juce::String savedChopsLossText (EditorCommands&, const std::vector<int>& tracks);

private:
    struct JobState
    {
        bool active = false, cancelRequested = false;
        int percent = 0;
        bool operator!= (const JobState& o) const { return active != o.active || cancelRequested != o.cancelRequested || percent != o.percent; }
    };

    void timerCallback() override;
    void repaintUncoveredArea();
    void followJob (std::unique_ptr<AMAlertWindow>& alert, const JobState& now, JobState& seen, void (DialogsSection::*show)());
    void showAlertStudioExportingProcessing();
    void showAlertStudioImportingProcessing();
    void showResamplingAlert();
    void show (Request);
    void close (std::unique_ptr<juce::AlertWindow>&);
    void returnFocus();
    // Puts a new window into its slot, deleting the one there; the caller sets its callbacks and
    // values and then opens it.
    template <typename Window>
    Window& present (std::unique_ptr<juce::AlertWindow>& slot, std::unique_ptr<Window> window);
    template <typename Window>
    void openModal (Window&);
    void presentAlert (std::unique_ptr<AMAlertWindow>& slot, const juce::String& title, const juce::String& message,
                       std::atomic<bool>* cancelFlag);
    juce::Component* findEditorWindow();
    float interfaceScale() const;
    void lower (Request);
    juce::File startFolder (const char* settingsKey) const;
    void launch (std::unique_ptr<KorvoFileChooser>& slot, std::unique_ptr<KorvoFileChooser> chooser, int flags,
                 std::function<void (const juce::File&)> onResult);

    void showTempoDialog();
    void showTempoTargetDialog();
    void showValueWindow (Request);
    void showCopyrightDialog();
    void showSavePresetDialog();
    void showOfferToImportLastFileDialog();
    void showConfirmDialog (Request);
    void showFixChopLengthDialog();
    void showProjectActionConfirmDialog();
    void showAutoImportFileNotFoundDialog();
    void runTrackExport (const ExportChoices&, int track);
    void runPoolExport (const ExportChoices&);

    PluginProcessorEditor& editor;
    EditorCommands& commands;
    std::unique_ptr<DialogCommands> dialogCommands;
    std::array<std::unique_ptr<juce::AlertWindow>, numRequests> dialogs;
    std::array<bool, numRequests> requested {}, shown {};
    std::unique_ptr<AMAlertWindow> exportingAlert, importingAlert, resamplingAlert;
    JobState exportRequested, exportShown, importRequested, importShown, resampleRequested, resampleShown;
    std::unique_ptr<AMExportDialog> exportDialog;
    std::unique_ptr<juce::AlertWindow> question;
    std::unique_ptr<KorvoFileChooser> importChooser, exportChooser;
    float trackSpeed = 0.0f, trackPitch = 0.0f, trackTempoAdjust = 0.0f, trackOriginalTempo = 120.0f;
    int completedImportCount = 0;
    bool importUsesHdResample = false;
    int refreshes = 0;
    bool closingAll = false;
    // Ticks left in which the editor paints again under a progress alert that closed: at about
    // 100 ms and 500 ms after it.
    static constexpr int uncoveredRepaintSpan = 31;
    static constexpr int uncoveredRepaintEarly = 25;
    int uncoveredRepaintTicks = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (DialogsSection)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DialogsSection)
};
