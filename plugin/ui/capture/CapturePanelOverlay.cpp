/*
 * Draws the external record panel and turns its clicks into calls that choose an application,
 * record a take, and import or discard it. While the panel is visible, a timer polls the
 * processor's runtime status, the companion client and the capture manager, then compares a fresh
 * Snapshot with the last one to decide how much to repaint. Button modes and texts come from a
 * separate Shown record, which currentState gathers anew whenever it is called. The source list
 * reads the client's process list directly, while the level trace keeps its own ring of levels,
 * fed one value per timer tick.
 */
#include "plugin/ui/capture/CapturePanelOverlay.h"

#include "plugin/capture/CaptureCompanionClient.h"
#include "plugin/capture/CaptureManager.h"
#include "plugin/core/PluginProcessor.h"
#include "plugin/ui/editor/commands/EditorCommands.h"
#include "plugin/ui/editor/commands/EditorServices.h"
#include "plugin/ui/screen/widgets/EmbeddedFonts.h"
#include "plugin/ui/screen/widgets/buttons/KorvoControlButton.h"
#include "plugin/ui/screen/widgets/buttons/TransparentHotspot.h"

namespace
{
constexpr juce::uint32 accent = 0xfffec67d, red = 0xfffa3e2d;
// The errorText code for a component that does not match the plugin. timerCallback tests it to
// leave this case out of the automatic retries.
constexpr int protocolMismatch = 4;
using Replacement = CaptureCompanionClient::Replacement;

// Taking a juce::uint8 selects the 0 to 255 overload of withAlpha; a float would be read as 0 to
// 1. So white (0x33) is 51 of 255, or 20 percent opaque.
juce::Colour white (juce::uint8 alpha) { return juce::Colours::white.withAlpha (alpha); }
} // namespace

// Decides whether a timer tick redraws anything. A field added to Snapshot must be compared here
// too, or a change in that field alone would leave the old picture on screen.
bool CapturePanelOverlay::Snapshot::operator== (const Snapshot& o) const
{
    return listSize == o.listSize && takeState == o.takeState && errorCode == o.errorCode && authorization == o.authorization
           && iconGeneration == o.iconGeneration && tenths == o.tenths && targetNews == o.targetNews && selected == o.selected
           && connected == o.connected && launching == o.launching && held == o.held && rendering == o.rendering
           && replacement == o.replacement;
}

CapturePanelOverlay::CapturePanelOverlay (EditorCommands& c)
    : commands (c), font (EmbeddedFonts::font (EmbeddedFonts::sofiaSansRegular(), 13.0f))
{
    sourceList = std::make_unique<SourceListContent> (*this);
    sourceList->setComponentID ("captureSourceList");
    viewport = std::make_unique<juce::Viewport>();
    viewport->setScrollBarsShown (true, false);
    viewport->getVerticalScrollBar().setColour (juce::ScrollBar::thumbColourId, juce::Colour (accent));
    // Passing false leaves ownership with the sourceList pointer; with true the viewport would
    // delete the component as well, and it would be freed twice.
    viewport->setViewedComponent (sourceList.get(), false);
    addAndMakeVisible (*viewport);
    monitorWaveform = std::make_unique<MonitorWaveform>();
    addAndMakeVisible (*monitorWaveform);
    createControls();
    setVisible (false);
}

CapturePanelOverlay::~CapturePanelOverlay() = default;

void CapturePanelOverlay::createControls()
{
    // The callbacks hold a SafePointer, which turns null when the panel is deleted, so one that
    // runs late does nothing instead of touching a dead object.
    const auto safe = juce::Component::SafePointer<CapturePanelOverlay> (this);
    // Builds a hover callback that shows the text on entry and clears it on exit. The text is
    // captured by value because the callback outlives this function.
    const auto hint = [safe] (const juce::String& text) {
        return [safe, text] (bool over) {
            if (safe != nullptr)
                safe->commands.setInfoText (over ? text : juce::String());
        };
    };

    // The hotspot only catches the mouse; the cross itself is drawn by paint, which picks its
    // colour from closeHover. That is why both hover callbacks must repaint the panel around the
    // cross.
    closeHotspot = makeTransparentHotspot (false);
    closeHotspot->onClick = [safe] { if (safe != nullptr) safe->close(); };
    closeHotspot->onMouseEnter = [safe] {
        if (safe == nullptr)
            return;
        safe->closeHover = true;
        safe->commands.setInfoText ("Close external record and discard any take that has not been imported");
        // The cross is stroked 1.6 pixels wide from corner to corner, so its ends spill past the
        // rectangle. The 2 pixel margin includes them in the repaint.
        safe->repaint (safe->closeCross.expanded (2));
    };
    closeHotspot->onMouseExit = [safe] {
        if (safe == nullptr)
            return;
        safe->closeHover = false;
        safe->commands.setInfoText ({});
        safe->repaint (safe->closeCross.expanded (2));
    };
    addAndMakeVisible (*closeHotspot);

    primaryButton = std::make_unique<KorvoControlButton> ("START RECORDING", juce::Colour (red));
    primaryButton->setComponentID ("capturePrimaryButton");
    primaryButton->setCustomColours (juce::Colour (0xd9fa3e2d), juce::Colour (red), juce::Colours::white, juce::Colours::white);
    primaryButton->setCornerRadius (6.0f);
    primaryButton->setHoverColour (juce::Colour (0xd9fa5e50));
    primaryButton->disablePressedHighlight();
    primaryButton->onClick = [safe] { if (safe != nullptr) safe->pressPrimary(); };
    primaryButton->onHoverChanged = [safe] (bool over) {
        if (safe == nullptr)
            return;
        // The mode is worked out when the mouse enters, not when the button is built, because the
        // same button starts and stops a take and its hint has to match.
        const int mode = primaryButtonMode (safe->currentState());
        safe->commands.setInfoText (! over ? juce::String()
                                    : mode == 3 ? "Record the selected application. Nothing reaches the track until you press Finish Import"
                                    : mode == 4 ? "Stop recording and keep the take, ready to import"
                                                : juce::String());
    };
    addAndMakeVisible (*primaryButton);

    // Close and Retry: quiet white buttons.
    const auto quietButton = [] (const juce::String& text, const juce::String& id) {
        auto button = std::make_unique<KorvoControlButton> (text, juce::Colours::white);
        button->setComponentID (id);
        button->setCustomColours (white (0x1a), white (0x52), white (0xbf), juce::Colours::white);
        button->setCornerRadius (6.0f);
        button->setHoverColour (white (0x33));
        return button;
    };
    closeButton = quietButton ("CLOSE", "captureClose");
    closeButton->onClick = [safe] { if (safe != nullptr) safe->close(); };
    closeButton->onHoverChanged = hint ("Close external record and discard any take that has not been imported");
    addAndMakeVisible (*closeButton);

    finishImportButton = std::make_unique<KorvoControlButton> ("FINISH IMPORT", juce::Colour (accent));
    finishImportButton->setComponentID ("captureFinishImport");
    finishImportButton->setCustomColours (juce::Colour (accent), juce::Colour (0xfffed6a2), juce::Colours::black, juce::Colours::black);
    finishImportButton->setCornerRadius (6.0f);
    finishImportButton->setHoverColour (juce::Colour (0xfffecf92));
    finishImportButton->onClick = [safe] { if (safe != nullptr) safe->finishImport(); };
    finishImportButton->onHoverChanged = hint ("Place the recorded take on this track. This replaces the track's audio and its saved chops");
    // Added without being shown: updateButtons reveals it once a take is held. Retry is handled
    // the same way and appears only when the replacement has given no answer.
    addChildComponent (*finishImportButton);

    retryButton = quietButton ("RETRY", "captureRetry");
    retryButton->onClick = [safe] { if (safe != nullptr) safe->retry(); };
    retryButton->onHoverChanged = hint ("Start audio capture again, with the same application chosen");
    addChildComponent (*retryButton);
}

// Gathers the live state that the button and status texts are chosen from. If the manager or the
// client is null, the fields it would have filled keep the defaults of Shown. The status values
// are loaded one by one, so two of them may come from slightly different moments.
CapturePanelOverlay::Shown CapturePanelOverlay::currentState() const
{
    auto& processor = commands.getProcessor();
    auto& st = processor.runtimeStatus;
    Shown s;
    s.connected = st.captureSessionConnected.load();
    s.launching = st.captureLaunchInProgress.load();
    s.rendering = st.captureTakeRendering.load();
    s.held = st.captureTakeHeld.load();
    s.importing = importing;
    s.errorCode = st.captureErrorCode.load();
    s.retryCountdown = retryCountdown;
    if (auto* manager = processor.getCaptureManager())
        s.takeState = manager->getState();
    if (auto* client = processor.getCaptureCompanionClient())
    {
        s.listSize = (int) client->getProcesses().size();
        s.selected = client->getSelectedIdentifier();
        s.targetNews = (int) client->getTargetNews();
        s.targetName = client->getTargetName();
        s.replacement = client->getReplacement();
    }
    return s;
}

// Returns 0 for a disabled button, 3 for starting a take and 4 for stopping one. The order
// matters: rendering blocks everything, and a take in progress is tested before the selection.
// With takeState 2 and an empty selection the result is therefore still 4, and the take can be
// stopped.
int CapturePanelOverlay::primaryButtonMode (const Shown& s)
{
    if (s.rendering)
        return 0;
    if (s.takeState == 1 || s.takeState == 2)
        return 4;
    if (s.selected.isNotEmpty())
        return 3;
    return 0;
}

// Rendering is tested first because primaryButtonMode returns 0 both then and when nothing is
// selected; without the test a take being saved would read as a request to select an application.
juce::String CapturePanelOverlay::primaryButtonText (const Shown& s)
{
    if (s.rendering)
        return s.importing ? "IMPORTING..." : "SAVING...";
    switch (primaryButtonMode (s))
    {
        case 4: return "STOP RECORDING";
        case 3: return s.held ? "RECORD AGAIN" : "START RECORDING";
        default: return "SELECT AN APPLICATION";
    }
}

// Zero means no error and gives an empty string. A code without its own case still gives a visible
// text: 2 becomes "Capture error 2."
juce::String CapturePanelOverlay::errorText (int code)
{
    switch (code)
    {
        case 0: return {};
        case 1: return "Audio capture is unavailable: the component is not installed or could not start (it needs a running sound server).";
        case 3: return "Audio capture did not start in time. Trying again...";
        case 4: return "The installed audio capture component does not match this version of the plugin. Reinstall the plugin to update it.";
        case 5: return "Audio capture could not share its sound with the plugin, so nothing can be recorded. Close External Record and open it again.";
        case 6: return "Audio capture stopped. Reconnecting...";
        case 7: return "Audio capture stopped answering. Reconnecting...";
        case 8: return "The take could not be written to disk. Check that the disk has free space, then record again.";
        case 9: return "The application changed its sound format, so the take ended there.";
        case 12: return "The system does not allow recording this application's sound.";
        case 13: return "Recording that application could not start. Choose it again, or choose another application.";
        case 14: return "That application is no longer playing. Choose another application.";
        case 15: return "No applications are producing audio.";
        case 16: return "That take captured no audio, so nothing was saved.";
        default: return "Capture error " + juce::String (code) + ".";
    }
}

juce::String CapturePanelOverlay::replacementText (Replacement replacement)
{
    switch (replacement)
    {
        case Replacement::startingAnother: return "Audio capture stopped answering, so it is starting again...";
        case Replacement::waitingForAnswer: return "Audio capture stopped answering. Waiting for it to answer...";
        case Replacement::noAnswer: return "Audio capture does not answer. Press Retry to start it again.";
        case Replacement::none: break;
    }
    return {};
}

// Picks one message by priority: a companion being replaced, then an error, then the connected
// states, then the connecting ones. Outside the connected branch, a held take that is not
// rendering adds the reminder, so code 7 with a held take reads "Audio capture stopped answering.
// Reconnecting..." followed by the line about Finish Import.
juce::String CapturePanelOverlay::statusText (const Shown& s)
{
    // A kept take is worth saying so whatever else happened to the session.
    const juce::String kept = "Your take is kept: press Finish Import to place it on this track.";
    if (const auto replacing = replacementText (s.replacement); replacing.isNotEmpty())
        return s.held && ! s.rendering ? replacing + " " + kept : replacing;
    if (s.errorCode != 0)
        return s.held && ! s.rendering ? errorText (s.errorCode) + " " + kept : errorText (s.errorCode);
    if (s.connected)
    {
        if (s.rendering)
            return s.importing ? "Importing the take onto this track..." : "Saving the take...";
        if (s.held)
            return "Take ready. Press Finish Import to place it on this track.";
        // Waiting for the first sound comes before the target news, so news about the application
        // is shown only while recording or idle.
        if (s.takeState == 1)
            return "Waiting for the application to play its first sound.";
        const auto news = targetNewsText (s);
        if (s.takeState == 2)
            return news.isNotEmpty() ? news : "Recording. Press Stop Recording when you are done.";
        if (news.isNotEmpty())
            return news;
        if (s.listSize == 0)
            return "No applications are producing audio.";
        return s.selected.isNotEmpty() ? "Ready. Press Start Recording when you are." : "Please select an application to record.";
    }
    // A positive retryCountdown means timerCallback has asked for a new session and is pausing
    // before the next attempt, hence "Reconnecting". At zero, with no launch in progress, capture
    // is reported as not running.
    const juce::String connecting = s.launching ? "Starting audio capture..."
                                    : s.retryCountdown <= 0 ? "Audio capture is not running."
                                                            : "Reconnecting to audio capture...";
    return s.held && ! s.rendering ? connecting + " " + kept : connecting;
}

// Words the news for the current take state: 1 is a new process being followed, 2 is an
// application that has ended. An empty result lets statusText fall through to its general
// messages; this also happens when there is no selection or no name to put in the sentence.
juce::String CapturePanelOverlay::targetNewsText (const Shown& s)
{
    if (s.selected.isEmpty() || s.targetName.isEmpty())
        return {};
    const bool recording = s.takeState == 2;
    if (s.targetNews == 1)
        return "Following " + s.targetName + "'s new process. "
               + (recording ? "Press Stop Recording when you are done." : "Press Start Recording when you are.");
    if (s.targetNews == 2)
        return s.targetName + (recording ? " has ended; recording silence until it plays again."
                                         : " has ended; a take records silence until it plays again.");
    return {};
}

// Rounds down to whole seconds and treats negative input as zero: 75.9 gives "1m 15s" and -1 gives
// "0m 00s".
juce::String CapturePanelOverlay::recordedTimeText (double seconds)
{
    const int s = juce::jmax (0, (int) std::floor (seconds));
    return juce::String (s / 60) + "m " + juce::String (s % 60).paddedLeft ('0', 2) + "s";
}

// Centres the card and derives every rectangle from its top left corner, so paint and the child
// components share one set of coordinates. The content runs from x0 + 16 to x0 + 504, where the
// close cross also ends. The three bottom buttons start 0, 169 and 338 pixels into the 488 pixel
// row, leaving 19 pixel gaps, so all can be visible together.
void CapturePanelOverlay::resized()
{
    const int x0 = (getWidth() - cardWidth) / 2, y0 = (getHeight() - cardHeight) / 2, x = x0 + 16, w = 488;
    card = { x0, y0, cardWidth, cardHeight };
    title = { x, y0 + 16, w, 26 };
    status = { x, y0 + 50, w, 34 };
    applicationsLabel = { x, y0 + 92, w, 14 };
    list = { x, y0 + 110, w, 170 };
    primary = { x, y0 + 292, w, 34 };
    monitorLabel = { x, y0 + 338, w, 14 };
    trace = { x, y0 + 356, w, 88 };
    recordedTime = { x, y0 + 448, w, 18 };
    closeArea = { x, y0 + 474, 150, 34 };
    finishArea = { x + w - 150, y0 + 474, 150, 34 };
    retryArea = { x + (w - 150) / 2, y0 + 474, 150, 34 };
    closeCross = { x0 + 492, y0 + 23, 12, 12 };
    viewport->setBounds (list);
    primaryButton->setBounds (primary);
    monitorWaveform->setBounds (trace);
    closeButton->setBounds (closeArea);
    finishImportButton->setBounds (finishArea);
    retryButton->setBounds (retryArea);
    // Grows the 12 pixel cross into a 28 pixel click target.
    closeHotspot->setBounds (closeCross.expanded (8));
    layoutList();
}

// Sizes the list content from snapshot.listSize, not from the live list, so the snapshot has to be
// updated before this is called. The content is never shorter than the viewport, which lets its
// background fill the area when there are few rows. When it is taller, the width shrinks by the
// scroll bar so that the bar does not cover the row ends.
void CapturePanelOverlay::layoutList()
{
    const int rows = snapshot.listSize < 0 ? 0 : snapshot.listSize;
    const int height = juce::jmax (list.getHeight(), rows * rowHeight);
    const bool scrolls = height > list.getHeight();
    const int width = juce::jmax (80, list.getWidth() - (scrolls ? viewport->getScrollBarThickness() : 0));
    sourceList->setSize (width, height);
}

// Brings the buttons in line with a fresh currentState. It runs after each click handled here as
// well as from the timer, so a press shows its effect without waiting for the next tick.
void CapturePanelOverlay::updateButtons()
{
    const auto s = currentState();
    const int mode = primaryButtonMode (s);
    primaryButton->setText (primaryButtonText (s));
    primaryButton->setEnabled (mode != 0);
    if (primaryButton->isActive() != (mode == 4))
    {
        primaryButton->setActive (mode == 4);
        primaryButton->repaint();
    }
    finishImportButton->setVisible (s.held);
    retryButton->setVisible (s.replacement == Replacement::noAnswer);
}

// Ties the timer to visibility, so nothing is polled while the panel is hidden. The snapshot is
// kept from the last showing, and a first tick that finds nothing changed returns early; the
// buttons are therefore updated here. Each showing also opens a new window for automatic
// selection.
void CapturePanelOverlay::visibilityChanged()
{
    if (isVisible())
    {
        monitorWaveform->clear();
        tickCount = 0;
        autoSelectCountdown = autoSelectTicks;
        updateButtons();
        startTimer (intervalMs);
        return;
    }
    stopTimer();
    // Removes a hint that a control under the mouse may have left in the info text when the panel
    // was hidden.
    commands.setInfoText ({});
}

void CapturePanelOverlay::timerCallback()
{
    auto& processor = commands.getProcessor();
    auto& st = processor.runtimeStatus;
    auto* client = processor.getCaptureCompanionClient();
    auto* manager = processor.getCaptureManager();

    // Asks for a new process list on every seventh tick, the first time on tick 7 after the panel
    // is shown.
    if (++tickCount % 7 == 0 && client != nullptr)
        client->requestProcessList();

    // Limits automatic selection to a short window after showing. The countdown falls on each
    // tick, connected or not, and its last tick makes no attempt: a start value of 3 would give
    // two attempts. An existing selection or a successful choice closes the window at once.
    if (autoSelectCountdown > 0)
    {
        const bool running = autoSelectCountdown >= 2;
        --autoSelectCountdown;
        if (running && st.captureSessionConnected.load() && client != nullptr)
        {
            // Only the front entry of the list is considered, and only if it is producing audio. A
            // selection that already exists is left alone.
            if (client->getSelectedIdentifier().isNotEmpty())
                autoSelectCountdown = 0;
            else if (! client->getProcesses().empty() && client->getProcesses().front().isProducingAudio)
            {
                // Only the choice is made: the application's sound reaches shared memory, and
                // nothing is written to disk until the user presses Start Recording.
                commands.services().selectCaptureProcess (client->getProcesses().front().identifier);
                commands.setInfoText ("Selected " + client->getProcesses().front().displayName
                                      + " because it is playing. Choose another application to change it.");
                autoSelectCountdown = 0;
            }
        }
    }

    // A level is pushed on every tick, zero included, so the trace keeps scrolling and old peaks
    // move out of view. push tells whether the picture can have changed, which spares repaints
    // during lasting silence.
    const float level = manager != nullptr ? manager->readMeterLevel() : 0.0f;
    if (monitorWaveform->push (level))
        monitorWaveform->repaint();

    const int code = st.captureErrorCode.load();
    // Spaces out the automatic retries: after an attempt the countdown takes retryTicks ticks to
    // reach zero, and the next attempt can come on the tick after that. The test code > 1 leaves
    // out 0, no error, and 1, a component that is unavailable.
    if (retryCountdown > 0)
        --retryCountdown;
    else if (isShowing() && ! st.captureSessionConnected.load() && ! st.captureLaunchInProgress.load() && code > 1
             && code != protocolMismatch && (client == nullptr || client->getReplacement() != Replacement::noAnswer))
    {
        // An incompatible companion stays incompatible: it is not started again and again. A
        // companion that answered no replacement is tried again when the user asks.
        commands.services().retryCaptureSession();
        retryCountdown = retryTicks;
    }

    // Detects the end of rendering by comparing the live flag with the previous tick's snapshot,
    // so it must run before snapshot is replaced below. Clearing importing makes a later render
    // read as saving again.
    if (! st.captureTakeRendering.load() && snapshot.rendering)
        importing = false;

    Snapshot now;
    now.listSize = client != nullptr ? (int) client->getProcesses().size() : 0;
    now.selected = client != nullptr ? client->getSelectedIdentifier() : juce::String();
    now.takeState = manager != nullptr ? manager->getState() : 0;
    now.errorCode = code;
    now.authorization = st.captureAuthorization.load();
    now.connected = st.captureSessionConnected.load();
    now.launching = st.captureLaunchInProgress.load();
    now.iconGeneration = client != nullptr ? client->getIconGeneration() : 0;
    // Holds the news generation, unlike Shown::targetNews, which holds the kind of news that
    // targetNewsText tests. The two fields share a name but their values are not interchangeable.
    now.targetNews = client != nullptr ? client->getTargetNewsGeneration() : 0;
    now.held = st.captureTakeHeld.load();
    now.rendering = st.captureTakeRendering.load();
    now.replacement = client != nullptr ? client->getReplacement() : Replacement::none;
    const double rate = manager != nullptr ? (double) manager->getTakeSampleRate() : 0.0;
    // Take length in tenths of a second, cut to a whole number so that the snapshot changes at
    // most once per tenth: 66150 frames at 44100 Hz give 15. A rate of zero gives 0 and avoids the
    // division.
    now.tenths = manager != nullptr && rate > 0.0 ? (int) ((double) manager->getFramesWritten() * 10.0 / rate) : 0;

    if (now == snapshot)
        return;
    // Copies the new state but puts the old time back in. If that copy equals the old snapshot,
    // the time is the only change, and repainting the small time area is enough while a take runs.
    auto withoutTime = now;
    withoutTime.tenths = snapshot.tenths;
    const bool onlyTime = withoutTime == snapshot;
    // Stored before layoutList, which reads the row count from it.
    snapshot = now;
    if (onlyTime)
    {
        repaint (recordedTime);
        return;
    }
    layoutList();
    updateButtons();
    sourceList->repaint();
    repaint (card);
}

// Works out the mode again at the moment of the click, so the action follows the present state and
// not the label last drawn. A take starts only with a mapped ring and a manager in state 0;
// otherwise the info text says that capture is not ready. Stopping is a request, and the new state
// is picked up by later ticks.
void CapturePanelOverlay::pressPrimary()
{
    auto& processor = commands.getProcessor();
    auto* manager = processor.getCaptureManager();
    const int mode = primaryButtonMode (currentState());
    if (mode == 3)
    {
        processor.discardPendingCaptureTake();
        if (manager == nullptr || ! manager->isRingMapped() || manager->getState() != 0)
            commands.setInfoText ("Audio capture is not ready to record yet.");
        else
            manager->startTake();
    }
    else if (mode == 4 && manager != nullptr)
        manager->requestStop();
    updateButtons();
    repaint (card);
}

// Withdraws the request to show the panel and stops the capture session. The component does not
// hide itself here.
void CapturePanelOverlay::close()
{
    auto& processor = commands.getProcessor();
    processor.runtimeStatus.uiRequests.showCapturePanel.store (false);
    processor.stopCaptureSession();
}

void CapturePanelOverlay::retry()
{
    if (auto* client = commands.getProcessor().getCaptureCompanionClient())
        client->retryReplacement();
    updateButtons();
    repaint (card);
}

// Sets importing before the import is requested, so that the texts say "importing" and not
// "saving" as soon as rendering is reported. timerCallback clears it when the rendering ends.
void CapturePanelOverlay::finishImport()
{
    importing = true;
    commands.getProcessor().importHeldCaptureTake();
    updateButtons();
    repaint (card);
}

void CapturePanelOverlay::paint (juce::Graphics& g)
{
    // The cast picks the 0 to 255 overload of withAlpha; 0xd9 is 217 of 255, about 85 percent,
    // which dims whatever lies behind the card.
    g.fillAll (juce::Colours::black.withAlpha ((juce::uint8) 0xd9));
    const auto cardArea = card.toFloat();
    g.setColour (juce::Colour (0xff141414));
    g.fillRoundedRectangle (cardArea, 6.0f);
    g.setColour (juce::Colour (0xff4a4744));
    g.drawRoundedRectangle (cardArea.reduced (0.5f), 6.0f, 1.0f);

    g.setColour (juce::Colours::white);
    g.setFont (font.withHeight (18.0f).withExtraKerningFactor (0.04f));
    g.drawText ("External Record", title, juce::Justification::centredLeft, false);

    g.setColour (closeHover ? juce::Colour (accent) : white (0xa6));
    const auto cross = closeCross.toFloat();
    g.drawLine ({ cross.getTopLeft(), cross.getBottomRight() }, 1.6f);
    g.drawLine ({ cross.getTopRight(), cross.getBottomLeft() }, 1.6f);

    // Read live and not from snapshot, so any repaint, whatever caused it, shows the current
    // status.
    const auto s = currentState();
    g.setColour (white (0xb2));
    g.setFont (font.withHeight (13.0f));
    g.drawFittedText (statusText (s), status, juce::Justification::topLeft, 2, 1.0f);

    g.setColour (white (0x73));
    g.setFont (font.withHeight (11.0f).withExtraKerningFactor (0.1f));
    g.drawText ("APPLICATIONS", applicationsLabel, juce::Justification::centredLeft, false);
    g.drawText ("MONITOR", monitorLabel, juce::Justification::centredLeft, false);

    if (s.takeState == 1 || s.takeState == 2 || s.held)
    {
        auto& processor = commands.getProcessor();
        // The take's own rate: the time stays right after the session that fed it has gone.
        const double rate = (double) processor.getCaptureManager()->getTakeSampleRate();
        const auto frames = (double) processor.getCaptureManager()->getFramesWritten();
        // Without a known rate the time is shown as "0m 00s" instead of dividing by zero.
        const auto text = recordedTimeText (rate > 0.0 ? frames / rate : 0.0);
        g.setColour (white (0xbf));
        const auto timeFont = font.withHeight (13.0f);
        g.setFont (timeFont);
        g.drawText (text, recordedTime, juce::Justification::centredRight, false);
        // Placed from the measured text width because the time is right aligned. With text 50
        // pixels wide, the 9 pixel dot starts 67 pixels left of the right edge, which leaves an 8
        // pixel gap. It is filled while a take is waiting or running and an outline once the take
        // is only held.
        const auto dot = juce::Rectangle<float> ((float) recordedTime.getRight() - timeFont.getStringWidthFloat (text) - 8.0f - 9.0f,
                                                 (float) recordedTime.getCentreY() - 4.5f, 9.0f, 9.0f);
        g.setColour (juce::Colour (red));
        if (s.takeState == 1 || s.takeState == 2)
            g.fillEllipse (dot);
        else
            g.drawEllipse (dot.reduced (0.7f), 1.4f);
    }
}

// The list ----------------------------------------------------------------------------------------

CapturePanelOverlay::SourceListContent::SourceListContent (CapturePanelOverlay& o) : owner (o) {}

// Maps a y position to a row, or to -1 when no entry is there. Negative values need their own test
// because integer division rounds toward zero and would turn -5 into row 0. The upper test matters
// because layoutList can make the content taller than its rows.
int CapturePanelOverlay::SourceListContent::rowAt (int y) const
{
    auto* client = owner.commands.getProcessor().getCaptureCompanionClient();
    const int rows = client != nullptr ? (int) client->getProcesses().size() : 0;
    const int row = y >= 0 ? y / rowHeight : -1;
    return row >= 0 && row < rows ? row : -1;
}

void CapturePanelOverlay::SourceListContent::mouseMove (const juce::MouseEvent& e)
{
    const int row = rowAt (e.y);
    // Mouse moves arrive far more often than the row changes, so the list is redrawn only when the
    // hover moves to another row.
    if (row != hoverRow)
    {
        hoverRow = row;
        repaint();
    }
}

void CapturePanelOverlay::SourceListContent::mouseExit (const juce::MouseEvent&)
{
    if (hoverRow >= 0)
    {
        hoverRow = -1;
        repaint();
    }
}

void CapturePanelOverlay::SourceListContent::mouseDown (const juce::MouseEvent& e)
{
    const int row = rowAt (e.y);
    auto* client = owner.commands.getProcessor().getCaptureCompanionClient();
    if (row < 0 || client == nullptr)
        return;
    // Ends the automatic selection window, so that a later tick cannot choose in place of the
    // user.
    owner.autoSelectCountdown = 0;
    owner.commands.services().selectCaptureProcess (client->getProcesses()[(size_t) row].identifier);
    repaint();
}

void CapturePanelOverlay::SourceListContent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black.withAlpha ((juce::uint8) 0x4c));
    auto* client = owner.commands.getProcessor().getCaptureCompanionClient();
    if (client == nullptr)
        return;
    const auto& entries = client->getProcesses();
    const auto& selected = client->getSelectedIdentifier();
    g.setFont (owner.font.withHeight (13.0f));
    const auto clip = g.getClipBounds();
    // Visits only the rows that touch the clip area, which keeps the work small for a long list
    // that is scrolled or partly repainted.
    for (int row = juce::jmax (0, clip.getY() / rowHeight); row < (int) entries.size() && row * rowHeight < clip.getBottom(); ++row)
    {
        const auto& entry = entries[(size_t) row];
        const int y = row * rowHeight;
        // The empty test keeps an entry with an empty identifier from being highlighted while
        // nothing is selected.
        const bool isSelected = selected.isNotEmpty() && entry.identifier == selected;
        if (isSelected || row == hoverRow)
        {
            g.setColour (white (isSelected ? 0x24 : 0x0f));
            g.fillRect (0, y, getWidth(), rowHeight);
        }
        const juce::Rectangle<int> icon (8, y + 5, 24, 24);
        const auto image = client->iconFor (entry.identifier);
        if (image.isValid())
            g.drawImage (image, icon.toFloat(), juce::RectanglePlacement::stretchToFit);
        else
        {
            g.setColour (white (0x1f));
            g.fillRect (icon);
        }
        g.setColour (juce::Colours::white.withAlpha (isSelected ? 1.0f : 0.85f));
        // The name stops short of the "PLAYING" mark: in a 488 pixel row it runs from 40 to 400,
        // and the mark is right aligned at 480. The inner and outer limits keep the width from
        // going negative in a narrow list.
        g.drawText (entry.displayName, juce::Rectangle<int> (40, y, juce::jmax (0, juce::jmax (0, getWidth() - 48) - 80), rowHeight),
                    juce::Justification::centredLeft, true);
        if (entry.isProducingAudio)
        {
            g.setColour (juce::Colour (accent));
            g.drawText ("PLAYING", juce::Rectangle<int> (0, y, getWidth() - 8, rowHeight), juce::Justification::centredRight, false);
        }
    }
}

// The level trace ---------------------------------------------------------------------------------

int CapturePanelOverlay::MonitorWaveform::visibleColumns() const noexcept
{
    // Number of newest levels that are drawn, one pixel column each: a 488 pixel component gives
    // 484 unless the ring is smaller. The limit of capacity - 1 keeps the slot that leaves the
    // view distinct from the slot push writes, and the result is at least 1.
    const int w = juce::jmax (0, getWidth() - 2);
    return juce::jmax (1, juce::jmin (capacity - 1, w - 2));
}

void CapturePanelOverlay::MonitorWaveform::clear()
{
    levels.fill (0.0f);
    writePosition = 0;
    positiveCount = 0;
    repaint();
}

void CapturePanelOverlay::MonitorWaveform::recount()
{
    // Counts from scratch how many visible levels are above zero. push only adjusts this count
    // step by step, so it must be rebuilt whenever the width changes the number of visible
    // columns. Adding capacity before the remainder keeps the index positive: with a capacity of
    // 8, writePosition 2 and i = 3 give slot 7.
    positiveCount = 0;
    const int visible = visibleColumns();
    for (int i = 1; i <= visible; ++i)
        positiveCount += levels[(size_t) ((writePosition - i + capacity) % capacity)] > 0.0f ? 1 : 0;
}

// Without the recount, positiveCount would still describe the old width and push could report
// silence while bars are visible.
void CapturePanelOverlay::MonitorWaveform::resized() { recount(); }

// Stores one level, limited to 0 to 1, and keeps positiveCount equal to the number of visible
// levels above zero. The return value says whether a repaint is needed. It is false only if no bar
// was visible before or after; when the last bar scrolls out, the count goes from 1 to 0 and the
// result is true, so that bar is erased.
bool CapturePanelOverlay::MonitorWaveform::push (float level)
{
    level = juce::jlimit (0.0f, 1.0f, level);
    const int before = positiveCount;
    // The oldest visible level, which the new one pushes out of view. It has to be found before
    // writePosition advances.
    const auto leaving = (size_t) ((writePosition - visibleColumns() + capacity) % capacity);
    if (levels[leaving] > 0.0f)
        --positiveCount;
    levels[(size_t) writePosition] = level;
    if (level > 0.0f)
        ++positiveCount;
    writePosition = (writePosition + 1) % capacity;
    return ! (before == 0 && positiveCount == 0);
}

void CapturePanelOverlay::MonitorWaveform::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff141414));
    const int w = juce::jmax (0, getWidth() - 2), h = juce::jmax (0, getHeight() - 2);
    const juce::Rectangle<float> face (1.0f, 1.0f, (float) w, (float) h);
    g.setColour (juce::Colour (0xff14110e));
    g.fillRoundedRectangle (face, 6.0f);
    g.setColour (juce::Colour (0xff39352e));
    g.drawRoundedRectangle (face, 6.0f, 1.0f);
    const float centre = (float) h / 2.0f + 1.0f;
    if (w > 0)
    {
        g.setColour (white (0x24));
        g.fillRect (1.0f, std::floor (centre), (float) w, 1.0f);
    }
    g.setColour (juce::Colour (accent));
    const int visible = visibleColumns();
    // Half the inner height less a 3 pixel margin. At a component height of 88, h is 86 and the
    // scale 40, so a level of 0.5 draws a bar 40 pixels tall around the centre line.
    const float scale = (float) h / 2.0f - 3.0f;
    for (int i = 0; i < visible; ++i)
    {
        // Walks back from the newest level, which is drawn at the right edge, so the trace moves
        // left as levels arrive.
        const float level = levels[(size_t) ((writePosition - 1 - i + capacity) % capacity)];
        if (level <= 0.0f)
            continue;
        // Any level above zero gets a bar at least 2 pixels tall, so faint sound can be told from
        // silence, which draws none.
        const float half = juce::jmax (1.0f, level * scale);
        g.fillRect ((float) (w - 1 - i), centre - half, 1.0f, 2.0f * half);
    }
}
