/*
 * Opens and closes the plugin's modal dialogs and job alerts from flags and job states in the
 * processor's runtimeStatus. A timer copies those atomics into requested values, and updateDialogs
 * compares them with the shown ones, opening or closing a window where they differ. A request
 * dialog's buttons run their action through the command objects and lower the flag, so the window
 * goes at a later tick instead of inside its own callback. File choosers, the export dialog and
 * the question before an import are opened by direct calls and have their own slots. Callbacks
 * reach the section through weak references.
 */
#include "plugin/ui/dialogs/DialogsSection.h"

#include "plugin/core/FileLocations.h"
#include "plugin/core/PluginProcessor.h"
#include "plugin/core/SettingsManager.h"
#include "plugin/files/projects/ProjectFile.h"
#include "plugin/state/presets/PresetManager.h"
#include "plugin/ui/dialogs/AMAlertWindow.h"
#include "plugin/ui/dialogs/AMCopyrightDialog.h"
#include "plugin/ui/dialogs/confirm/AMAutoImportFileNotFoundDialog.h"
#include "plugin/ui/dialogs/confirm/AMConfirmDialog.h"
#include "plugin/ui/dialogs/confirm/AMOfferLastImportDialog.h"
#include "plugin/ui/dialogs/confirm/AMSavePresetDialog.h"
#include "plugin/ui/dialogs/export/ExportTargetNames.h"
#include "plugin/ui/dialogs/values/AMFixChopLengthWindow.h"
#include "plugin/ui/dialogs/values/AMTempoChangeWindow.h"
#include "plugin/ui/dialogs/values/AMTempoTargetDialog.h"
#include "plugin/ui/dialogs/values/AMValueWindow.h"
#include "plugin/ui/editor/PluginProcessorEditor.h"
#include "plugin/ui/editor/commands/DialogCommands.h"
#include "plugin/ui/editor/commands/EditorCommands.h"
#include "plugin/ui/editor/commands/EditorStateCommands.h"
#include "plugin/ui/editor/commands/SessionCommands.h"
#include "plugin/ui/editor/commands/chops/ChopCommands.h"
#include "plugin/ui/editor/commands/chops/SavedChopPoolCommands.h"
#include "plugin/ui/editor/commands/chops/SavedChopSoundCommands.h"
#include "plugin/ui/editor/commands/tracks/TrackCommands.h"
#include "plugin/ui/editor/commands/tracks/TrackQueries.h"
#include "plugin/ui/screen/widgets/buttons/SvgButton.h"

#include <cmath>

namespace
{
// The default covers trackTempoAdjustRequest, and would also take any request that has no value
// window. show() must therefore pass only the six value requests on to showValueWindow.
AMValueWindow::Kind valueKindOf (DialogsSection::Request request)
{
    switch (request)
    {
        case DialogsSection::chopSpeedRequest: return AMValueWindow::Kind::chopSpeed;
        case DialogsSection::chopPitchRequest: return AMValueWindow::Kind::chopPitch;
        case DialogsSection::chopTempoAdjustRequest: return AMValueWindow::Kind::chopTempoAdjust;
        case DialogsSection::trackSpeedRequest: return AMValueWindow::Kind::trackSpeed;
        case DialogsSection::trackPitchRequest: return AMValueWindow::Kind::trackPitch;
        default: return AMValueWindow::Kind::trackTempoAdjust;
    }
}

// Tells the windows that edit one saved chop from those that edit the active track;
// showValueWindow uses it to pick where the starting value is read from.
bool isChopValue (DialogsSection::Request request)
{
    return request == DialogsSection::chopSpeedRequest || request == DialogsSection::chopPitchRequest
           || request == DialogsSection::chopTempoAdjustRequest;
}
} // namespace

// Maps a request to its atomic flag by position. The timer reads through it and lower() writes
// through it, so both sides agree on which flag belongs to which dialog.
std::atomic<bool>& DialogsSection::flagOf (UiRequestFlags& f, Request request)
{
    // The order must follow the Request enum, since the enum value is the index. A swapped pair
    // would open the wrong dialog, and an entry left out at the end would be a null pointer that
    // the return line dereferences. A new request needs its flag here and its case in show().
    std::atomic<bool>* const table[numRequests] = {
        &f.showTempoDialog,       &f.showTargetTempo,      &f.showChopSpeed,         &f.showChopPitch,
        &f.showChopTempoAdjust,   &f.showTrackSpeed,       &f.showTrackPitch,        &f.showTrackTempoAdjust,
        &f.showAgreement,         &f.showSavePreset,       &f.showOfferLastImport,   &f.confirmDuplicateTrack,
        &f.confirmDeleteTrack,    &f.confirmClearChops,    &f.confirmClearStemCache, &f.confirmAutoRoundOff,
        &f.showFixedLengthFrame,  &f.confirmProjectAction, &f.showFileNotFound,
    };
    return *table[(int) request];
}

DialogsSection::DialogsSection (PluginProcessorEditor& owner)
    : editor (owner), commands (owner.getCommands()), dialogCommands (std::make_unique<DialogCommands> (owner.getCommands()))
{
    // The section itself offers nothing to click: its dialogs are windows of their own. It stays a
    // component so that it can find the editor and the screen through its parents.
    setSize (1, 1);
    setInterceptsMouseClicks (false, false);
    // Choosers are started through this replaceable function, so the launching can be swapped
    // without touching the callers. A cancelled chooser also calls onResult, with an empty File,
    // which is why the receivers test the path first.
    launchChooser = [] (KorvoFileChooser& chooser, int chooserFlags, std::function<void (const juce::File&)> onResult) {
        chooser.launchAsync (chooserFlags, [onResult] (const juce::FileChooser& fc) { onResult (fc.getResult()); });
    };
    updateDialogs();
    startTimer (intervalMs);
}

// Ends the modal state of whatever is still open before destroying it, so no modal entry is left
// behind for a window that has gone.
DialogsSection::~DialogsSection()
{
    // The timer stops first, so that no tick can open a window again while the slots are being
    // emptied.
    stopTimer();
    // Has to be set before the first close(), because close() calls returnFocus(), which would
    // otherwise hand the keyboard focus to the screen in the middle of the teardown.
    closingAll = true;
    for (auto& dialog : dialogs)
        close (dialog);
    // The loop runs over pointers to the slots, not over the alerts, so that reset() empties the
    // members themselves.
    for (auto* alert : { &exportingAlert, &importingAlert, &resamplingAlert })
        if (*alert != nullptr)
        {
            (*alert)->exitModalState (0);
            alert->reset();
        }
    if (exportDialog != nullptr)
        exportDialog->exitModalState (0);
    exportDialog.reset();
    close (question);
    importChooser.reset();
    exportChooser.reset();
}

// Polling ---------------------------------------------------------------------------------------

void DialogsSection::timerCallback()
{
    auto& processor = commands.getProcessor();
    auto& status = processor.runtimeStatus;
    const auto track = processor.activeTrackIndex();
    // These four copies supply the starting values of the track value windows and the tempo
    // dialog. They are refreshed before updateDialogs runs, so a dialog opened in this tick shows
    // this tick's track.
    trackSpeed = processor.trackSpeed (track).load();
    trackPitch = processor.trackPitch (track).load();
    trackTempoAdjust = processor.trackTempoOffset (track).load();
    trackOriginalTempo = processor.trackOriginalTempo (track).load();

    auto changed = false;
    for (int i = 0; i < numRequests; ++i)
    {
        // Only the level of a flag is sampled. One that is raised and lowered again between two
        // ticks is not noticed, and one that is lowered and raised again between ticks leaves its
        // window as it is.
        const auto raised = flagOf (status.uiRequests, (Request) i).load();
        if (raised != requested[(size_t) i])
        {
            requested[(size_t) i] = raised;
            changed = true;
        }
    }
    // Each job is reduced to three values: active, cancel requested and percent. Comparing these
    // snapshots tells whether anything moved since the last tick.
    const JobState exportNow { status.exportActive.load(), status.exportCancelRequested.load(), status.exportPercent.load() };
    // A capture take's import shows its progress on the capture panel; the alert comes back if the
    // take's import ends while another import still runs.
    const JobState importNow { status.importActive.load() && ! status.captureTakeImportActive.load(),
                               status.importCancelRequested.load(), status.importPercent.load() };
    // Resampling has neither a cancel flag nor a percentage here, so those two stay constant and
    // only its start and end count as a change.
    const JobState resampleNow { status.resampleActive.load(), false, 0 };
    // Walks over pairs of the fresh snapshot and the stored one. The stored ones are what
    // updateDialogs hands to followJob, so they must be written before it is called.
    for (auto [now, seen] : { std::pair<const JobState*, JobState*> { &exportNow, &exportRequested },
                              std::pair<const JobState*, JobState*> { &importNow, &importRequested },
                              std::pair<const JobState*, JobState*> { &resampleNow, &resampleRequested } })
        if (*now != *seen)
        {
            *seen = *now;
            changed = true;
        }
    // Both values go into the import alert's message, so they are read before updateDialogs may
    // open that alert. They do not set changed: a new value alone does not alter an alert that is
    // already open.
    completedImportCount = status.importCompletions.load();
    importUsesHdResample = status.importHdResample.load();
    // Runs on every tick, whether or not a flag or job state has changed.
    dialogCommands->reportFinishedExport();

    if (changed)
    {
        repaint();
        updateDialogs();
    }
    // Also outside the changed test, because the countdown has to go on during ticks in which
    // nothing else happens.
    repaintUncoveredArea();
}

// A progress alert's window can close while the message thread is still busy after a long job;
// the window system then sometimes keeps the alert's picture over the editor although the editor
// painted the uncovered area. The editor paints again a little later, and once more after that.
void DialogsSection::repaintUncoveredArea()
{
    if (uncoveredRepaintTicks <= 0)
        return;
    // Counts down one per tick from the span that followJob sets when it closes an alert. The
    // editor is painted once at the early mark and once at zero, after which the test above ends
    // the work until another alert closes.
    --uncoveredRepaintTicks;
    if (uncoveredRepaintTicks == uncoveredRepaintEarly || uncoveredRepaintTicks == 0)
        if (auto* editorWindow = findEditorWindow())
            editorWindow->repaint();
}

// Brings one job's alert in line with its latest state. now is what the timer saw and seen is what
// the alert already reflects; showAlert is the member that builds the alert for this job. The same
// logic thus serves export, import and resampling.
void DialogsSection::followJob (std::unique_ptr<AMAlertWindow>& alert, const JobState& now, JobState& seen, void (DialogsSection::*showAlert)())
{
    // The old state is copied and seen is overwritten before anything is opened or closed.
    // refreshDialogs below comes back into this method through updateDialogs, and that inner call
    // must find the two equal or it would handle the same change again.
    const auto old = seen;
    seen = now;
    // The percentage is left alone once a cancel is pending. The alert takes a fraction, so 45
    // percent becomes 0.45, and resized() is called for the new value to take effect.
    if (alert != nullptr && ! now.cancelRequested && now.percent != old.percent)
    {
        alert->progress = now.percent / 100.0;
        alert->resized();
    }
    // Does nothing on an empty slot, so a job may end without an alert having been open. Setting
    // the tick count starts the delayed repaints in repaintUncoveredArea.
    const auto closeAlert = [this, &alert] {
        if (alert != nullptr)
        {
            alert->exitModalState (0);
            alert.reset();
            returnFocus();
            uncoveredRepaintTicks = uncoveredRepaintSpan;
        }
    };
    // A change of active is handled before a change of cancelRequested. If a job was cancelled and
    // also finished between two ticks, the alert closes at once instead of first showing a busy
    // button.
    if (now.active != old.active)
    {
        if (now.active)
            (this->*showAlert)();
        else
            closeAlert();
    }
    else if (now.cancelRequested != old.cancelRequested)
    {
        if (now.cancelRequested)
        {
            // The button's own callback only raises the cancel flag, so the alert stays open while
            // the job winds down. Disabling the button and marking it busy shows that the click
            // was taken. An alert without a close button is skipped.
            if (alert != nullptr && alert->getCloseButton() != nullptr)
            {
                alert->getCloseButton()->setDisabled (true);
                alert->getCloseButton()->setBusy (true);
            }
        }
        else
        {
            // Reached when the cancel request is withdrawn while active has not changed; the alert
            // is taken down here too.
            closeAlert();
            refreshDialogs();
        }
    }
}

// Compares wanted with shown for the three jobs first and then for the request dialogs. It may be
// called at any time and does nothing where the two already match.
void DialogsSection::updateDialogs()
{
    followJob (exportingAlert, exportRequested, exportShown, &DialogsSection::showAlertStudioExportingProcessing);
    followJob (importingAlert, importRequested, importShown, &DialogsSection::showAlertStudioImportingProcessing);
    followJob (resamplingAlert, resampleRequested, resampleShown, &DialogsSection::showResamplingAlert);

    for (int i = 0; i < numRequests; ++i)
    {
        if (requested[(size_t) i] == shown[(size_t) i])
            continue;
        // Recorded before show() or close(), since refreshDialogs calls this method again from
        // inside the loop. The inner run then skips this entry and handles the rest, so the
        // recursion ends after at most one level per open change.
        shown[(size_t) i] = requested[(size_t) i];
        if (shown[(size_t) i])
            show ((Request) i);
        else
        {
            // This is where a request dialog is really destroyed: its button lowered the flag
            // earlier, and by now that button's callback has returned.
            close (dialogs[(size_t) i]);
            refreshDialogs();
        }
    }
}

// Repaints and compares once more after a window has closed, so that a request still waiting is
// served in the same tick. The counter records how often this has happened.
void DialogsSection::refreshDialogs()
{
    ++refreshes;
    repaint();
    updateDialogs();
}

// Safe to call on an empty slot, which the destructor and present() rely on.
void DialogsSection::close (std::unique_ptr<juce::AlertWindow>& slot)
{
    if (slot == nullptr)
        return;
    // Leaving the modal state comes before the destruction, and both come before returnFocus,
    // which counts the modal windows still open and must no longer count this one.
    slot->exitModalState (0);
    slot.reset();
    returnFocus();
}

// Does nothing while another modal window is open, because taking the focus would pull the keys
// away from that window.
void DialogsSection::returnFocus()
{
    // The keys go back to the screen, so that undo or a played chop follows a closed dialog at once.
    if (! closingAll && juce::Component::getNumCurrentlyModalComponents() == 0)
        if (auto* screen = getParentComponent(); screen != nullptr && screen->isShowing())
            screen->grabKeyboardFocus();
}

// Only clears the flag; it does not touch the window. The next timer tick sees the change and
// updateDialogs closes the slot, which lets a dialog callback call this while its own window is
// still on the call stack.
void DialogsSection::lower (Request request) { flagOf (commands.getProcessor().runtimeStatus.uiRequests, request).exchange (false); }

// Opening ---------------------------------------------------------------------------------------

juce::Component* DialogsSection::findEditorWindow() { return findParentComponentOfClass<juce::AudioProcessorEditor>(); }

// Turns the editor's percentage into a factor: 150 gives 1.5. It is read when a window opens, so a
// later change of scale does not reach a window that is already open.
float DialogsSection::interfaceScale() const { return (float) editor.getCurrentScalePercent() / 100.0f; }

// The shared last step for alerts and dialogs. Callers set their callbacks and starting values
// before calling it, because the window's components are created in here.
template <typename Window>
void DialogsSection::openModal (Window& w)
{
    w.setOpaque (false);
    // The scale has to be set before the components are created, so that it is there when they are
    // built.
    w.scale = interfaceScale();
    // Escape would otherwise let JUCE end the modal state directly, past the callbacks that lower
    // the request flag, and the section would still count the dialog as shown.
    w.setEscapeKeyCancels (false);
    // The choice is made at compile time, so an alert needs no createComponents and the other
    // windows need no createButton.
    if constexpr (std::is_same_v<Window, AMAlertWindow>)
        w.createButton();
    else
        w.createComponents();
    w.setAlwaysOnTop (true);
    w.setLookAndFeel (&w.getDialogLookAndFeel());
    // Centring uses the window's width and height, so it follows the creation of the components.
    // Without an editor above the section in the component tree this step is left out.
    if (auto* editorWindow = findEditorWindow())
        w.centreAroundComponent (editorWindow, w.getWidth(), w.getHeight());
    if constexpr (! std::is_same_v<Window, AMAlertWindow>)
        w.setWantsKeyboardFocus (true);
    // The last argument keeps JUCE from deleting the window when its modal state ends. The slot's
    // unique_ptr owns it, and a second deletion would follow otherwise.
    w.enterModalState (true, nullptr, false);
    w.toFront (true);
}

// Puts a new window into a slot and hands back a reference of its own type. The slot only knows
// juce::AlertWindow, so callers need this reference to reach callbacks such as onSave.
template <typename Window>
Window& DialogsSection::present (std::unique_ptr<juce::AlertWindow>& slot, std::unique_ptr<Window> window)
{
    // A window still in the slot is closed first, so one slot never holds two open windows.
    close (slot);
    // The reference is taken before the move. It stays valid afterwards, because moving the
    // unique_ptr changes the owner and not the address of the window.
    auto& w = *window;
    slot = std::move (window);
    return w;
}

void DialogsSection::show (Request request)
{
    switch (request)
    {
        case tempoRequest: showTempoDialog(); break;
        case tempoTargetRequest: showTempoTargetDialog(); break;
        case chopSpeedRequest:
        case chopPitchRequest:
        case chopTempoAdjustRequest:
        case trackSpeedRequest:
        case trackPitchRequest:
        case trackTempoAdjustRequest: showValueWindow (request); break;
        case copyrightRequest: showCopyrightDialog(); break;
        case savePresetRequest: showSavePresetDialog(); break;
        case offerLastImportRequest: showOfferToImportLastFileDialog(); break;
        case duplicateTrackRequest:
        case deleteTrackRequest:
        case clearChopsRequest:
        case clearStemCacheRequest:
        case autoRoundOffRequest: showConfirmDialog (request); break;
        case fixChopLengthRequest: showFixChopLengthDialog(); break;
        case projectActionRequest: showProjectActionConfirmDialog(); break;
        case fileNotFoundRequest: showAutoImportFileNotFoundDialog(); break;
        // numRequests is the number of requests, not a dialog; it is listed only so that the
        // switch names every value.
        case numRequests: break;
    }
}

// Builds a job alert. With a cancel flag it gets a Cancel button and a progress bar; with a null
// flag it gets neither and stays until followJob closes it. The flag is kept as a raw pointer in
// the button's callback, so it must outlive the alert, as the members of runtimeStatus do here.
void DialogsSection::presentAlert (std::unique_ptr<AMAlertWindow>& slot, const juce::String& title, const juce::String& message,
                                   std::atomic<bool>* cancelFlag)
{
    // Cleared directly and not through close(), as a new alert takes the focus right afterwards
    // and the screen should not get it in between.
    slot.reset();
    slot = std::make_unique<AMAlertWindow> (title, message, findEditorWindow());
    auto& alert = *slot;
    if (cancelFlag != nullptr)
    {
        juce::WeakReference<DialogsSection> self (this);
        // Cancelling only asks: the flag is raised and the window stays. The following tick sees
        // the flag and followJob then disables the button.
        alert.setOnClose ([self, cancelFlag] {
            if (self != nullptr)
                cancelFlag->exchange (true);
        });
        alert.setCloseButtonText ("Cancel");
        alert.closeOnReturn = false;
        alert.showProgressBar = true;
    }
    else
    {
        alert.showCloseButton = false;
        alert.showProgressBar = false;
    }
    openModal (alert);
}

void DialogsSection::showAlertStudioExportingProcessing()
{
    presentAlert (exportingAlert, "Exporting Audio", "Please wait while the audio is being exported.",
                  &commands.getProcessor().runtimeStatus.exportCancelRequested);
}

// Takes its inputs as arguments and reads no state. Without HD resample the text is the plain
// sentence. With it, one completed import adds only the resample note, while two or more also add
// the hint about the fast setting.
juce::String DialogsSection::importAlertMessage (bool hdResample, int completedImports)
{
    auto message = juce::String ("Please wait while the audio is being imported.");
    if (hdResample)
    {
        message += " Using HD Resample.";
        if (completedImports > 1)
            message += " Enable fast resample in settings for instant import. This does not affect export quality.";
    }
    return message;
}

void DialogsSection::showAlertStudioImportingProcessing()
{
    presentAlert (importingAlert, "Importing Audio", importAlertMessage (importUsesHdResample, completedImportCount),
                  &commands.getProcessor().runtimeStatus.importCancelRequested);
}

// Passes no cancel flag, so the user can only wait; this matches the fixed false and 0 that the
// timer stores for this job.
void DialogsSection::showResamplingAlert()
{
    presentAlert (resamplingAlert, "Resampling Audio", "Please wait while the audio matches the host sample rate.", nullptr);
}

// The request dialogs ----------------------------------------------------------------------------

void DialogsSection::showTempoDialog()
{
    auto& w = present (dialogs[tempoRequest], std::make_unique<AMTempoChangeWindow> (findEditorWindow()));
    // The callbacks live in the window and hold only a weak reference, so they turn into no-ops
    // once the section is gone. The other dialogs below follow the same pattern.
    juce::WeakReference<DialogsSection> self (this);
    w.onSave = [self] (float tempo, int key) {
        if (self == nullptr)
            return;
        self->dialogCommands->setOriginalTempoAndKey (tempo, key);
        self->lower (tempoRequest);
    };
    w.onCancel = [self] {
        if (self != nullptr)
            self->lower (tempoRequest);
    };
    // The initial and the chosen value start out equal, so a dialog saved without an edit hands
    // back the value it opened with.
    w.initialTempo = w.chosenTempo = trackOriginalTempo;
    const auto key = commands.getProcessor().activeTrackKey().originalKey.load();
    // In C++ the remainder of a negative number is negative, so 12 is added and the remainder
    // taken again. A key of -1 becomes 11, 14 becomes 2, and 5 stays 5.
    w.initialKey = w.chosenKey = ((key % 12) + 12) % 12;
    openModal (w);
}

void DialogsSection::showTempoTargetDialog()
{
    auto& w = present (dialogs[tempoTargetRequest], std::make_unique<AMTempoTargetDialog> (findEditorWindow()));
    juce::WeakReference<DialogsSection> self (this);
    w.onSave = [self] (float target, const juce::String& mode) {
        if (self == nullptr)
            return;
        // Only these two modes change anything, and the flag passed on is true for the redo-speed
        // one. Any other mode just closes the dialog.
        if (mode == AMTempoTargetDialog::redoSpeedMode || mode == AMTempoTargetDialog::tempoOnlyMode)
            self->dialogCommands->matchTargetTempo (target, mode == AMTempoTargetDialog::redoSpeedMode);
        self->lower (tempoTargetRequest);
    };
    w.onCancel = [self] {
        if (self != nullptr)
            self->lower (tempoTargetRequest);
    };
    const auto effective = commands.queries().getEffectiveTempo (commands.getProcessor().activeTrackIndex());
    // Gives the dialog a usable starting tempo: infinity or NaN becomes 120, and zero or a
    // negative value becomes 0.01.
    w.initialTarget = w.chosenTarget = std::isfinite (effective) ? juce::jmax (0.01f, effective) : 120.0f;
    openModal (w);
}

// One window class serves six requests. The kind decides which setter gets the value and where the
// starting value comes from, and the request tells which flag to lower.
void DialogsSection::showValueWindow (Request request)
{
    const auto kind = valueKindOf (request);
    auto& w = present (dialogs[(size_t) request], std::make_unique<AMValueWindow> (kind, findEditorWindow()));
    juce::WeakReference<DialogsSection> self (this);
    auto& requests = commands.getProcessor().runtimeStatus.uiRequests;
    // The chop's track and index are read once at opening and captured by value, so the save goes
    // to the chop the window was opened for even if these atomics change meanwhile. The track
    // setters take no index.
    const auto track = requests.chopDialogTrack.load(), savedChop = requests.chopDialogSavedChop.load();
    w.onSave = [self, request, kind, track, savedChop] (float value) {
        if (self == nullptr)
            return;
        auto& c = self->commands;
        switch (kind)
        {
            case AMValueWindow::Kind::chopSpeed: c.savedChopSound().setSavedChopSpeed (track, savedChop, value); break;
            case AMValueWindow::Kind::chopPitch: c.savedChopSound().setSavedChopPitch (track, savedChop, value); break;
            case AMValueWindow::Kind::chopTempoAdjust: c.savedChopSound().setSavedChopTempo (track, savedChop, value); break;
            case AMValueWindow::Kind::trackSpeed: c.state().setSpeed (value, true); break;
            case AMValueWindow::Kind::trackPitch: c.state().setPitch (value, true); break;
            case AMValueWindow::Kind::trackTempoAdjust: c.state().setTempoAdjustment (value, true); break;
        }
        self->lower (request);
    };
    w.onCancel = [self, request] {
        if (self != nullptr)
            self->lower (request);
    };

    // Chop values are read from the saved chop now, whereas track values come from the copies the
    // timer made.
    if (isChopValue (request))
    {
        const auto chop = commands.savedChops().getSavedChop (track, savedChop);
        w.initialValue = kind == AMValueWindow::Kind::chopSpeed   ? chop.speedSemitoneOffset
                         : kind == AMValueWindow::Kind::chopPitch ? chop.pitchSemitoneOffset
                                                                  : chop.bpmPlusMinusOffset;
    }
    else
    {
        w.initialValue = kind == AMValueWindow::Kind::trackSpeed ? trackSpeed : kind == AMValueWindow::Kind::trackPitch ? trackPitch : trackTempoAdjust;
    }
    w.chosenValue = w.initialValue;

    // Only the track tempo window gets a preview. The callback looks up the active track each time
    // it runs and returns an empty text when that track does not round its tempo.
    if (kind == AMValueWindow::Kind::trackTempoAdjust)
        w.previewText = [self] (float adjustment) -> juce::String {
            if (self == nullptr)
                return {};
            auto& c = self->commands;
            const auto t = c.getProcessor().activeTrackIndex();
            if (! c.getProcessor().trackAutoRoundTempo (t).load())
                return {};
            // Finds the adjustment that lands on a whole tempo. If an adjustment of 3.0 gives an
            // effective tempo of 92.4, the nearest whole number is 92, diff is -0.4 and the text
            // shows 2.6. Differences below 0.005 are ignored, and the second clamp keeps the
            // corrected value within 120 either way.
            auto d = juce::jlimit (-120.0f, 120.0f, adjustment);
            const auto e = c.queries().getEffectiveTempoWith (d, t);
            const auto diff = (float) std::round (e) - e;
            if (std::abs (diff) >= 0.005f)
                d = juce::jlimit (-120.0f, 120.0f, d + diff);
            return "Tempo auto-adjustment is active, final value rounds to " + juce::String (d, 1);
        };
    openModal (w);
}

void DialogsSection::showCopyrightDialog()
{
    auto& w = present (dialogs[copyrightRequest], std::make_unique<AMCopyrightDialog> ("Licence Agreement", juce::String(), findEditorWindow()));
    juce::WeakReference<DialogsSection> self (this);
    w.onClose = [self] {
        if (self != nullptr)
            self->lower (copyrightRequest);
    };
    openModal (w);
    // Set after openModal, because that is where the dialog's createComponents runs.
    w.getTextView().setLookAndFeel (&w.getTextViewLookAndFeel());
}

void DialogsSection::showSavePresetDialog()
{
    auto& w = present (dialogs[savePresetRequest], std::make_unique<AMSavePresetDialog> (findEditorWindow()));
    juce::WeakReference<DialogsSection> self (this);
    w.onSave = [self] (const juce::String& name) {
        if (self == nullptr)
            return;
        const auto saved = self->commands.state().savePreset (name);
        // A name with nothing left after its clean-up saves nothing and says nothing; any other
        // failure is told.
        if (saved.failed() && sanitisePresetName (name).isNotEmpty())
            self->commands.setInfoText ("Could not save the preset: " + saved.getErrorMessage());
        // The request is lowered whether or not the save succeeded, so after a failure the dialog
        // still closes and the info text carries the message.
        self->lower (savePresetRequest);
    };
    w.onCancel = [self] {
        if (self != nullptr)
            self->lower (savePresetRequest);
    };
    openModal (w);
}

// Collects the remembered path of each track, skipping those whose file no longer exists, and
// offers the rest in one dialog.
void DialogsSection::showOfferToImportLastFileDialog()
{
    auto& processor = commands.getProcessor();
    juce::StringArray files;
    // The absolute-path test comes first because juce::File expects a full path; an empty or
    // relative entry is dropped before a File is made from it.
    for (int t = 0; t < PluginProcessor::numTracks; ++t)
        if (const auto path = processor.getTrackLastImportPath (t); juce::File::isAbsolutePath (path) && juce::File (path).existsAsFile())
            files.add (path);
    auto& w = present (dialogs[offerLastImportRequest], std::make_unique<AMOfferLastImportDialog> (files, findEditorWindow()));
    juce::WeakReference<DialogsSection> self (this);
    w.onConfirm = [self] (bool confirmed) {
        if (self == nullptr)
            return;
        self->lower (offerLastImportRequest);
        if (confirmed)
            self->dialogCommands->importRememberedFiles();
        else
            self->commands.queries().clearTrackSourcePath();
    };
    // Cancelling counts as a refusal: like the unconfirmed answer above, it clears the remembered
    // source path.
    w.onCancel = [self] {
        if (self == nullptr)
            return;
        self->commands.queries().clearTrackSourcePath();
        self->lower (offerLastImportRequest);
    };
    openModal (w);
}

// Serves five yes-or-no requests that differ in text, target and action. The targets arrive
// through atomics beside the request flag and are copied at the start, because finish resets them
// before the action runs.
void DialogsSection::showConfirmDialog (Request request)
{
    auto& requests = commands.getProcessor().runtimeStatus.uiRequests;
    const auto source = requests.duplicateSourceTrack.load(), target = requests.duplicateTargetTrack.load();
    const auto deleted = requests.deleteTargetTrack.load(), cleared = requests.clearChopsTargetTrack.load();
    const auto bytes = requests.clearStemCacheBytes.load();
    const auto rounded = requests.autoRoundOffTargetTrack.load();

    juce::String title, message, label;
    switch (request)
    {
        case duplicateTrackRequest:
            title = "Duplicate Track";
            label = "Replace";
            message = "Replace Audio Track " + trackLetter (target) + " with a copy of Audio Track " + trackLetter (source)
                      + "? Its audio and chops will be overwritten. This cannot be undone.";
            break;
        case deleteTrackRequest:
            title = "Delete Track";
            label = "Delete";
            message = "Delete Audio Track " + trackLetter (deleted) + "? Its audio, chops, and settings will be cleared. This cannot be undone.";
            break;
        case clearChopsRequest:
            title = label = "Clear Chops";
            message = "Clear all saved chops and markers on Track " + trackLetter (cleared)
                      + "? The waveform returns to its analyzed chops. This cannot be undone.";
            break;
        case clearStemCacheRequest:
            title = label = "Clear Stem Cache";
            message = "Delete the cached stems of every other session? This frees " + juce::File::descriptionOfSizeInBytes (bytes)
                      + ". Stems are rebuilt when a project needs them again.";
            break;
        // Stands for autoRoundOffRequest, the only remaining request that show() sends here. The
        // two later switches use their default in the same way.
        default:
            title = "Turn Off Auto Round";
            label = "Turn Off";
            message = "Turn off auto round on Track " + trackLetter (rounded)
                      + "? It keeps this track's BPM a whole number when you change its speed or tempo.";
            break;
    }

    auto& w = present (dialogs[(size_t) request], std::make_unique<AMConfirmDialog> (title, message, label, findEditorWindow()));
    juce::WeakReference<DialogsSection> self (this);
    // Shared by both buttons: lowers the request and puts its target back to the empty value, -1
    // for tracks and 0 for bytes. It returns false if the section is gone, which tells the caller
    // not to touch self.
    const auto finish = [self, request] {
        if (self == nullptr)
            return false;
        auto& r = self->commands.getProcessor().runtimeStatus.uiRequests;
        self->lower (request);
        switch (request)
        {
            case duplicateTrackRequest:
                r.duplicateSourceTrack.exchange (-1);
                r.duplicateTargetTrack.exchange (-1);
                break;
            case deleteTrackRequest: r.deleteTargetTrack.exchange (-1); break;
            case clearChopsRequest: r.clearChopsTargetTrack.exchange (-1); break;
            case clearStemCacheRequest: r.clearStemCacheBytes.exchange (0); break;
            default: r.autoRoundOffTargetTrack.exchange (-1); break;
        }
        return true;
    };
    w.onCancel = [finish] { finish(); };
    // The action uses the captured copies, since finish has just reset the atomics. The request is
    // cleared for a refusal as well, and the action runs only after a yes.
    w.onConfirm = [self, finish, request, source, target, deleted, rounded] (bool confirmed) {
        if (! finish() || ! confirmed)
            return;
        auto& c = self->commands;
        switch (request)
        {
            case duplicateTrackRequest: c.tracks().duplicateTrack (source, target); break;
            case deleteTrackRequest:
                // Accepts only track indices 0 to 8, so the empty value -1 deletes nothing.
                if (deleted >= 0 && deleted <= 8)
                    c.tracks().deleteTrack (deleted);
                break;
            case clearChopsRequest: c.chops().clearChops(); break;
            case clearStemCacheRequest: c.tracks().clearStemCache(); break;
            default: self->dialogCommands->turnOffAutoRound (rounded); break;
        }
    };
    openModal (w);
}

void DialogsSection::showFixChopLengthDialog()
{
    auto& processor = commands.getProcessor();
    const auto track = processor.runtimeStatus.uiRequests.fixedLengthFrameTargetTrack.load();
    // An unset target is -1, and passing that to the track getters would ask for a track that does
    // not exist. Zeros go into the message instead.
    const auto known = track >= 0 && track <= 8;
    // 120 is the value handed to makeMessage; the window then opens with whatever tempo holds
    // after that call, so the message must be built before the starting tempo is set.
    auto tempo = 120.0f;
    const auto message = AMFixChopLengthWindow::makeMessage (track, known ? processor.trackOriginalTempo (track).load() : 0.0f,
                                                             known ? processor.trackTempoOffset (track).load() : 0.0f,
                                                             known ? processor.trackSpeed (track).load() : 0.0f, tempo);
    auto& w = present (dialogs[fixChopLengthRequest], std::make_unique<AMFixChopLengthWindow> (message, findEditorWindow()));
    juce::WeakReference<DialogsSection> self (this);
    const auto finish = [self] {
        if (self == nullptr)
            return false;
        self->lower (fixChopLengthRequest);
        self->commands.getProcessor().runtimeStatus.uiRequests.fixedLengthFrameTargetTrack.exchange (-1);
        return true;
    };
    // The request is lowered and its target track reset before the frame is placed. If the section
    // is gone, finish returns false and nothing is placed.
    w.onPlaceFrame = [self, finish] (float bpm, float beats, int lengthIndex) {
        if (finish())
            self->commands.savedChops().placeFixedFrame (bpm, beats, lengthIndex);
    };
    w.onCancel = [finish] { finish(); };
    w.initialTempo = w.targetTempo = tempo;
    w.lengthBeats = 4.0f;
    openModal (w);
}

// Asks before the current project is replaced. Any action kind other than openProjectAction is
// treated as a new project, so the opening flag decides the text and also the later call.
void DialogsSection::showProjectActionConfirmDialog()
{
    auto& requests = commands.getProcessor().runtimeStatus.uiRequests;
    const auto action = requests.projectActionKind.load();
    const auto session = requests.projectActionSession.load();
    const auto opening = action == SessionCommands::openProjectAction;
    juce::String title, message;
    if (opening)
    {
        // The project's name is read from its file just for the question. If that file gives no
        // valid info, the untitled name is shown and the question is still asked.
        const auto info = ProjectFile::readProjectInfo (ProjectFile::projectFileIn (FileLocations::getSessionFolder (session)));
        const auto name = info.valid ? info.projectName : juce::String (ProjectFile::untitledProjectName);
        title = "Open Project";
        message = "Open \"" + name + "\" (Session " + juce::String (session)
                  + ")? The current project will be replaced and any unsaved changes lost. This cannot be undone.";
    }
    else
    {
        title = "New Project";
        message = "Start a new project? Every track's audio, chops, and settings will be cleared, and any unsaved changes to the current "
                  "project lost. This cannot be undone.";
    }
    auto& w = present (dialogs[projectActionRequest], std::make_unique<AMConfirmDialog> (title, message, title, findEditorWindow()));
    juce::WeakReference<DialogsSection> self (this);
    const auto finish = [self] {
        if (self == nullptr)
            return false;
        auto& r = self->commands.getProcessor().runtimeStatus.uiRequests;
        self->lower (projectActionRequest);
        r.projectActionKind.exchange (0);
        r.projectActionSession.exchange (-1);
        return true;
    };
    w.onCancel = [finish] { finish(); };
    // opening and session are captured at the time of asking, because finish sets the kind to 0
    // and the session to -1 before the project command runs.
    w.onConfirm = [self, finish, opening, session] (bool confirmed) {
        if (! finish() || ! confirmed)
            return;
        if (opening)
            self->commands.sessions().openProject (session);
        else
            self->commands.sessions().newProject();
    };
    openModal (w);
}

void DialogsSection::showAutoImportFileNotFoundDialog()
{
    auto& requests = commands.getProcessor().runtimeStatus.uiRequests;
    // The list of missing files is fetched once, when the dialog opens; entries added later do not
    // appear in it.
    auto& w = present (dialogs[fileNotFoundRequest],
                       std::make_unique<AMAutoImportFileNotFoundDialog> (requests.getMissingFilesText(), findEditorWindow()));
    juce::WeakReference<DialogsSection> self (this);
    w.onClose = [self] {
        if (self != nullptr)
            self->lower (fileNotFoundRequest);
    };
    openModal (w);
}

// Direct calls ----------------------------------------------------------------------------------

juce::File DialogsSection::startFolder (const char* settingsKey) const
{
    // The stored folder is used if it is an absolute path, without a check that it still exists.
    // An empty or relative setting falls through to the Documents folder.
    const auto stored = SettingsManager().getValue (settingsKey);
    if (stored.isNotEmpty() && juce::File::isAbsolutePath (stored))
        return juce::File (stored);
    // Without a Documents folder the chooser would take its name for a file to open.
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    // The home folder is the last resort when Documents is not a directory.
    return documents.isDirectory() ? documents : juce::File::getSpecialLocation (juce::File::userHomeDirectory);
}

// Keeps the chooser in a member slot, because launchAsync returns at once and the chooser has to
// live until the user has answered. Moving a new one in destroys the chooser held before.
void DialogsSection::launch (std::unique_ptr<KorvoFileChooser>& slot, std::unique_ptr<KorvoFileChooser> chooser, int chooserFlags,
                             std::function<void (const juce::File&)> onResult)
{
    slot = std::move (chooser);
    slot->launchFlags = chooserFlags;
    launchChooser (*slot, chooserFlags, std::move (onResult));
}

void DialogsSection::openFileOpenDialog()
{
    juce::WeakReference<DialogsSection> self (this);
    launch (importChooser, std::make_unique<KorvoFileChooser> ("Select an audio file...", startFolder (SettingsManager::lastDirectoryUsedForImportKey), audioFilePatterns),
            openFileFlags, [self] (const juce::File& file) {
                if (self == nullptr)
                    return;
                // A cancelled chooser gives an empty path and imports nothing. The target is the
                // track that is active when the file is picked, which may differ from the one
                // active when the chooser opened.
                if (file.getFullPathName().isNotEmpty() && file.existsAsFile())
                    self->importChosenFile (file, self->commands.getProcessor().activeTrackIndex());
                // The chooser is still running its own callback: it goes once that returns.
                juce::MessageManager::callAsync ([self] {
                    if (self != nullptr)
                        self->importChooser.reset();
                });
            });
}

// Words the warning for an import over tracks with saved chops. Tracks without any are left out,
// and an empty result means there is nothing to ask. Two tracks with 3 and 1 chops are joined by a
// comma and give "its 4 saved chops"; a total of 1 drops the final s.
juce::String DialogsSection::savedChopsLossText (EditorCommands& c, const std::vector<int>& tracks)
{
    juce::StringArray parts;
    auto total = 0;
    for (const auto track : tracks)
        if (const auto count = c.savedChops().getSavedChops (track).count; count > 0)
        {
            parts.add ("Audio Track " + trackLetter (track));
            total += count;
        }
    if (parts.isEmpty())
        return {};
    return "Importing replaces the audio of " + parts.joinIntoString (", ") + " and discards its " + juce::String (total) + " saved chop"
           + (total == 1 ? "" : "s") + ". This cannot be undone.";
}

void DialogsSection::importChosenFile (const juce::File& file, int track)
{
    juce::WeakReference<DialogsSection> self (this);
    const auto run = [self, file, track] {
        if (self != nullptr)
            self->commands.queries().rememberImportFolder (file, track);
    };
    // A track without audio counts as having nothing to lose. In that case, or when no saved chops
    // exist, the import runs at once; otherwise it waits for the answer.
    const auto loss = commands.getProcessor().trackHasAudio (track) ? savedChopsLossText (commands, { track }) : juce::String();
    if (loss.isEmpty())
        run();
    else
        askToConfirm ("Replace Saved Chops", loss, "Import", run);
}

// Opens a question that no request flag stands behind, so the timer will not close it and the
// window has to arrange its own removal. A question already open is replaced, and its onConfirmed
// never runs.
void DialogsSection::askToConfirm (const juce::String& title, const juce::String& message, const juce::String& confirmLabel,
                                   std::function<void()> onConfirmed)
{
    auto& w = present (question, std::make_unique<AMConfirmDialog> (title, message, confirmLabel, findEditorWindow()));
    juce::WeakReference<DialogsSection> self (this);
    // The window goes after its button's click has returned.
    const auto dismiss = [self] {
        // The queued call closes whatever the question slot holds when it runs. onConfirmed should
        // therefore not open a new question directly, as this call would close that one too.
        juce::MessageManager::callAsync ([self] {
            if (self != nullptr)
                self->close (self->question);
        });
    };
    w.onCancel = dismiss;
    w.onConfirm = [self, dismiss, onConfirmed] (bool confirmed) {
        if (self == nullptr)
            return;
        // The dismissal is only queued here, so onConfirmed runs first, while the window still
        // exists. An empty onConfirmed is allowed.
        dismiss();
        if (confirmed && onConfirmed)
            onConfirmed();
    };
    openModal (w);
}

// Export ----------------------------------------------------------------------------------------

void DialogsSection::openStudioExportDialog()
{
    auto& processor = commands.getProcessor();
    if (exportDialog != nullptr)
        exportDialog->exitModalState (0);
    exportDialog.reset();
    const auto lame = FileLocations::getLameExecutablePath();
    // The second argument tells the dialog whether the LAME encoder is present, which needs both a
    // path and an existing file.
    exportDialog = std::make_unique<AMExportDialog> (findEditorWindow(), lame.getFullPathName().isNotEmpty() && lame.existsAsFile());
    auto& w = *exportDialog;
    juce::WeakReference<DialogsSection> self (this);
    w.onExport = [self] (const ExportChoices& choices) {
        if (self != nullptr)
            self->runStudioExport (choices);
    };
    w.onCancel = [self] {
        if (self != nullptr)
            self->closeExportDialog();
    };
    const auto page = processor.activePage.activePage.load();
    // The active page picks the preselected source: page 0 gives "pool", page 3 gives "full3", and
    // anything above 9 gives "full9". runStudioExport takes the same text apart again.
    w.exportSource = page > 0 ? "full" + juce::String (juce::jmin (page, 9)) : juce::String ("pool");
    for (int t = 0; t < AMExportDialog::numTracks; ++t)
    {
        w.trackHasAudio[(size_t) t] = processor.trackHasAudio (t);
        w.trackHasSavedChops[(size_t) t] = w.trackHasAudio[(size_t) t] && commands.savedChops().getSavedChops (t).count >= 1;
        const auto rack = processor.copyEffectsRack (t);
        // A delay or reverb counts only if it is switched on and its mix is above zero, since
        // otherwise it adds no tail to the sound.
        w.trackHasTailEffects[(size_t) t] = (rack.DelayEnabled && rack.DelayMix > 0.0f) || (rack.ReverbEnabled && rack.ReverbMix > 0.0f);
    }
    w.stemSeparationAvailable = processor.runtimeStatus.stemSeparationAvailable.load();
    // The processor stores these two as disable flags while the dialog shows them as enabled,
    // hence the negation. The export calls below negate the choices back.
    w.gainStageDefault = ! processor.processingEffects.disableGainReduction.load();
    w.limiterDefault = ! processor.processingEffects.disableLimiter.load();
    openModal (w);
}

// The export dialog has no request flag, so it is destroyed directly here. The cancel button uses
// this, and so does an export that has started.
void DialogsSection::closeExportDialog()
{
    if (exportDialog != nullptr)
    {
        exportDialog->exitModalState (0);
        exportDialog.reset();
        returnFocus();
    }
    repaint();
    updateDialogs();
}

void DialogsSection::runStudioExport (const ExportChoices& choices)
{
    // "full3" leaves "3" after the first four characters and becomes track index 2. The clamp to 0
    // to 8 turns a missing number, which reads as 0 and would give -1, into the first track.
    if (choices.source.startsWith ("full"))
        runTrackExport (choices, juce::jlimit (0, 8, choices.source.substring (4).getIntValue() - 1));
    else
        runPoolExport (choices);
}

// Exports one whole track. With stem separation available the result is a folder or a zip with
// stems, otherwise a single audio file. The names and the comment are worked out before the
// chooser opens, so they describe the track as it was at that moment.
void DialogsSection::runTrackExport (const ExportChoices& choices, int track)
{
    auto& processor = commands.getProcessor();
    const auto key = processor.track (track).key.originalKey.load();
    const auto keyText = TrackQueries::formatKeyName (key, processor.trackSpeed (track).load(), processor.trackPitch (track).load());
    const auto name = ExportTargetNames::trackExportName (processor.getTrackLastImportPath (track), track + 1,
                                                          commands.queries().getEffectiveTempo (track), keyText);
    const auto comment = ExportTargetNames::trackComment (processor.trackSpeed (track).load(), processor.trackPitch (track).load(),
                                                          processor.trackTempoOffset (track).load());
    const auto folder = startFolder (SettingsManager::lastDirectoryUsedForExportKey);
    const auto withStems = processor.runtimeStatus.stemSeparationAvailable.load();
    // A folder is used only together with stems; without them the destination choice is ignored
    // and a file is saved.
    const auto toFolder = withStems && choices.destination == "folder";
    juce::WeakReference<DialogsSection> self (this);

    // Uses self without a test, so callers must have checked it first. It is called only once an
    // export has started: after a cancelled chooser or a refused start the dialog stays open with
    // its choices.
    const auto finish = [self] (const juce::File& remembered) {
        SettingsManager().setValue (SettingsManager::lastDirectoryUsedForExportKey, remembered.getFullPathName());
        self->closeExportDialog();
    };

    if (toFolder)
    {
        launch (exportChooser, std::make_unique<KorvoFileChooser> ("Choose Export Folder", folder, juce::String()), chooseFolderFlags,
                [self, choices, comment, track, name, finish] (const juce::File& chosen) {
                    if (self == nullptr || chosen.getFullPathName().isEmpty() || ! chosen.isDirectory())
                        return;
                    // The leading 1 goes with a folder target, and the archive call further down
                    // passes 0. The folder call also needs the suggested name, whereas for an
                    // archive the chosen file already carries one.
                    if (! self->dialogCommands->exportTrackWithStems (1, chosen, name, choices.format, comment, choices.sampleRate,
                                                                      choices.bitDepth, track, choices.includeTails, ! choices.gainStage,
                                                                      ! choices.limiter))
                        return;
                    finish (chosen);
                });
        return;
    }

    const auto title = withStems ? "Save Export Archive" : "Save Audio File";
    const auto extension = withStems ? juce::String (".zip") : ExportTargetNames::extensionFor (choices.format);
    const auto pattern = withStems ? juce::String ("*.zip") : ExportTargetNames::patternFor (choices.format);
    launch (exportChooser, std::make_unique<KorvoFileChooser> (title, folder.getChildFile (name + extension), pattern), saveFileFlags,
            [self, choices, comment, track, withStems, finish] (const juce::File& chosen) {
                if (self == nullptr || chosen.getFullPathName().isEmpty())
                    return;
                auto& d = *self->dialogCommands;
                const auto started = withStems ? d.exportTrackWithStems (0, chosen, {}, choices.format, comment, choices.sampleRate,
                                                                         choices.bitDepth, track, choices.includeTails,
                                                                         ! choices.gainStage, ! choices.limiter)
                                               : d.exportTrackFile (chosen, choices.format, comment, choices.sampleRate, choices.bitDepth,
                                                                    track, choices.includeTails, ! choices.gainStage, ! choices.limiter);
                // The setting holds a folder, so for a saved file its parent directory is
                // remembered.
                if (started)
                    finish (chosen.getParentDirectory());
            });
}

// Exports the saved chops of the pool as a zip or into a folder. The job list is built before the
// chooser opens, so a pool without chops gets a message instead of a chooser.
void DialogsSection::runPoolExport (const ExportChoices& choices)
{
    // Shared ownership keeps the list alive until the asynchronous chooser answers, and lets
    // copies of the callback share one list.
    auto jobs = std::make_shared<std::vector<ChopExport::ChopExportJob>> (dialogCommands->buildChopExportJobs ("pool"));
    if (jobs->empty())
    {
        commands.setInfoText ("Nothing to export: the selected source has no chops.");
        return;
    }
    const auto folder = startFolder (SettingsManager::lastDirectoryUsedForExportKey);
    const auto toZip = choices.destination == "zip";
    juce::WeakReference<DialogsSection> self (this);
    const auto onChosen = [self, choices, jobs, toZip] (const juce::File& chosen) {
        // A folder must already exist, while a zip file may be new and only needs a path.
        if (self == nullptr || chosen.getFullPathName().isEmpty() || (! toZip && ! chosen.isDirectory()))
            return;
        // Tested at this point because another export may have started while the chooser was open.
        if (self->dialogCommands->isExportRunning())
        {
            self->commands.setInfoText (DialogCommands::exportAlreadyRunningText);
            return;
        }
        if (! self->commands.queries().startChopExport (*jobs, choices.format,
                                                        toZip ? ChopExport::ChopExportMode::zipArchive : ChopExport::ChopExportMode::folder,
                                                        chosen, choices.sampleRate, choices.bitDepth, choices.includeTails,
                                                        ! choices.gainStage, ! choices.limiter))
            return;
        // For a zip saved as chops.zip in a folder, that folder is remembered; for a folder export
        // the chosen folder itself is. As with a track export, this happens only once the job has
        // started.
        SettingsManager().setValue (SettingsManager::lastDirectoryUsedForExportKey,
                                    (toZip ? chosen.getParentDirectory() : chosen).getFullPathName());
        self->closeExportDialog();
    };
    if (toZip)
        launch (exportChooser, std::make_unique<KorvoFileChooser> ("Save Chops Zip", folder.getChildFile (ExportTargetNames::poolZipName), "*.zip"),
                saveFileFlags, onChosen);
    else
        launch (exportChooser, std::make_unique<KorvoFileChooser> ("Choose Export Folder", folder, juce::String()), chooseFolderFlags, onChosen);
}
