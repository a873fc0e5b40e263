/*
 * Shows the recorder's state and passes the user's actions on to it. Buttons go through press() to
 * the recorder or the editor services, and timerCallback() later reads the state back, picks the
 * status message and switches the controls. The state is handled as a number: 0 shows the inputs
 * and Record, 1 the running time and Stop, 2 the export progress and Cancel Export. The text
 * inputs write straight to the model, where the canvas finds the new texts on its own poll. The
 * timer runs only while the panel is visible, so frames are captured by it only then.
 */
#include "plugin/ui/reel/ReelRecorderOverlay.h"

#include "plugin/core/PluginProcessor.h"
#include "plugin/core/SettingsManager.h"
#include "plugin/reel/ReelRecordingManager.h"
#include "plugin/ui/editor/commands/EditorCommands.h"
#include "plugin/ui/editor/commands/EditorServices.h"
#include "plugin/ui/editor/commands/EditorStateCommands.h"
#include "plugin/ui/editor/commands/tracks/TrackQueries.h"
#include "plugin/ui/reel/ReelCanvas.h"
#include "plugin/ui/screen/widgets/EmbeddedFonts.h"
#include "plugin/ui/screen/widgets/buttons/KorvoControlButton.h"
#include "plugin/ui/screen/widgets/text/TextInput.h"

namespace
{
// The order must match the table in createControlButtons(), where a button's position in the table
// becomes the number given to press().
enum Control
{
    recordControl,
    stopControl,
    cancelControl,
    openFolderControl,
    closeControl
};

constexpr juce::uint32 inputBackground = 0xFF48423A;
} // namespace

// Buttons and inputs must exist before updateControlsForState(), which dereferences each of them.
ReelRecorderOverlay::ReelRecorderOverlay (EditorCommands& c)
    : commands (c), font (EmbeddedFonts::font (EmbeddedFonts::sofiaSansRegular(), 14.0f))
{
    setInterceptsMouseClicks (true, true);
    setAlwaysOnTop (true);
    canvas = std::make_unique<ReelCanvas> (commands);
    addAndMakeVisible (*canvas);
    createControlButtons();
    createTextInputs();
    updateControlsForState();
    setVisible (false);
}

ReelRecorderOverlay::~ReelRecorderOverlay()
{
    // Closing only the editor keeps the reel: it is written and encoded in the background.
    if (recorder().getState() == ReelState::Recording)
        recorder().requestFinish();
    stopTimer();
}

// The pointer is not tested, so the processor has to hold a manager for as long as the overlay
// lives, its destructor included.
ReelRecordingManager& ReelRecorderOverlay::recorder() const { return *commands.getProcessor().getReelRecordingManager(); }

void ReelRecorderOverlay::createControlButtons()
{
    // The button field is a reference to the overlay's own member, so filling the table's entry
    // fills the member.
    struct Spec
    {
        std::unique_ptr<KorvoControlButton>& button;
        const char* label;
        const char* id;
        juce::uint32 accent;
        const char* hint;
    };
    const Spec specs[] {
        { recordButton, "Record", "reelRecordButton", recordRed, "Start recording this reel (audio and visuals capture together)" },
        { stopButton, "Stop", "reelStopButton", recordRed, "Stop recording and export the reel as a vertical MP4" },
        { cancelExportButton, "Cancel Export", "reelAbortButton", recordRed, "Cancel the export and discard this reel" },
        { openFolderButton, "Open Folder", "reelOpenFolderButton", 0xFFF2B708, "Open the folder reels are saved to" },
        { closeButton, "Close", "reelCloseButton", 0xFF8A8A8E, "" },
    };
    int which = 0;
    for (const auto& spec : specs)
    {
        spec.button = std::make_unique<KorvoControlButton> (spec.label, juce::Colour (spec.accent));
        spec.button->setComponentID (spec.id);
        const juce::String hint (spec.hint);
        const int control = which++;
        // The safe pointer turns null when the overlay is destroyed, so a late click does nothing.
        // The control number is captured by value because the counter moves on.
        spec.button->onClick = [safe = juce::Component::SafePointer<ReelRecorderOverlay> (this), control]
        {
            if (safe != nullptr)
                safe->press (control);
        };
        spec.button->onHoverChanged = [safe = juce::Component::SafePointer<ReelRecorderOverlay> (this), hint, control] (bool over)
        {
            if (safe == nullptr)
                return;
            // Close is the one button whose effect depends on the state, so its hint is chosen
            // when the pointer arrives rather than taken from the table.
            if (control != closeControl)
                return safe->hover (hint, over);
            const auto state = (int) safe->recorder().getState();
            safe->hover (state == 1   ? "Cancel recording and discard this reel"
                         : state == 2 ? "Cancel the export and discard this reel"
                                      : "Close the reel recorder",
                         over);
        };
        addChildComponent (*spec.button);
    }

    hdCheckbox = std::make_unique<juce::ToggleButton> ("HD Quality");
    hdCheckbox->setComponentID ("reelHdQuality");
    hdCheckbox->setColour (juce::ToggleButton::textColourId, juce::Colours::white);
    hdCheckbox->setColour (juce::ToggleButton::tickColourId, juce::Colour (0xFFF2B708));
    hdCheckbox->setColour (juce::ToggleButton::tickDisabledColourId, juce::Colour (inputBackground));
    // The choice goes to the settings, not to the recorder. press() reads the setting back when a
    // recording starts, so a click affects the next reel.
    hdCheckbox->onClick = [safe = juce::Component::SafePointer<ReelRecorderOverlay> (this)]
    {
        if (safe != nullptr)
            SettingsManager().setValue (SettingsManager::reelQualityKey, safe->hdCheckbox->getToggleState() ? "true" : "false");
    };
    hdCheckbox->onStateChange = [safe = juce::Component::SafePointer<ReelRecorderOverlay> (this)]
    {
        if (safe != nullptr)
            safe->hover ("Record the reel at full 1080x1920 resolution (sharper, uses more CPU and disk while recording)",
                         safe->hdCheckbox->isOver() || safe->hdCheckbox->isDown());
    };
    // No notification is sent, so showing the stored setting does not run onClick and write it
    // back.
    hdCheckbox->setToggleState (commands.services().readReelHdQualitySetting(), juce::dontSendNotification);
    addChildComponent (*hdCheckbox);
}

void ReelRecorderOverlay::createTextInputs()
{
    // A new input reports its empty text at once; the callback is attached after that report, so
    // building the overlay never empties the reel texts or renames the tracks.
    const auto make = [this] (const juce::String& id, int maximumLength, TextInput::TextCallback onChange)
    {
        auto input = std::make_unique<TextInput> ("", 240, 24, font, 14.0f, 0, 0, nullptr);
        input->setOnTextChanged (std::move (onChange));
        input->setComponentID (id);
        input->setColours (juce::Colour (inputBackground), juce::Colour (0x00000000), juce::Colours::white);
        input->setMaximumLength (maximumLength);
        addChildComponent (*input);
        return input;
    };
    // Starts from a copy of both texts and replaces one, so editing the title keeps the producer
    // tag and the other way round. The serialized state is refreshed before the host is told that
    // something changed.
    const auto storeTitle = [this] (bool producer, const juce::String& text)
    {
        auto& processor = commands.getProcessor();
        Model::ReelTitle copy;
        copy.storeAtomic (processor.reelTitle);
        (producer ? copy.producerTag : copy.reelTitle).set (text);
        processor.reelTitle.storeAtomic (copy);
        processor.refreshSerializedInternalState();
        commands.notifyHostStateChanged();
    };
    titleInput = make ("reelTitleInput", 48, [storeTitle] (const juce::String& text) { storeTitle (false, text); });
    producerInput = make ("reelProducerInput", 20, [storeTitle] (const juce::String& text) { storeTitle (true, text); });
    for (int i = 0; i < 9; ++i)
        trackNameInputs[(size_t) i] = make ("reelTrackNameInput" + juce::String (i), 32,
                                            [this, i] (const juce::String& text) { commands.state().renameTrack (i, text); });
}

// Out-of-range tracks are clamped: -1 reads track 0 and 12 reads track 8. Each call copies the
// track's pool, so it costs more than reading a flag.
bool ReelRecorderOverlay::trackHasSavedChops (int track) const
{
    return commands.getProcessor().copySavedChops (juce::jlimit (0, 8, track)).count > 0;
}

// Record, Stop and Cancel Export are shown for states 0, 1 and 2, never two at once; resized()
// relies on this by giving them the same place.
void ReelRecorderOverlay::updateControlsForState()
{
    const int s = (int) recorder().getState();
    recordButton->setVisible (s == 0);
    stopButton->setVisible (s == 1);
    cancelExportButton->setVisible (s == 2);
    openFolderButton->setVisible (true);
    closeButton->setVisible (true);
    closeButton->setText (s != 0 ? "Cancel" : "Close");
    hdCheckbox->setVisible (s == 0);
    titleInput->setVisible (s == 0);
    producerInput->setVisible (s == 0);
    // Uses the same test as resized(), so an input is not shown for a track that was given no row.
    for (int i = 0; i < 9; ++i)
        trackNameInputs[(size_t) i]->setVisible (s == 0 && trackHasSavedChops (i));
}

void ReelRecorderOverlay::resized()
{
    const int w = getWidth(), h = getHeight();
    const int canvasHeight = juce::jmax (0, h - 20);
    // Multiplying before dividing keeps the 9:16 width exact in whole numbers: a height of 980
    // leaves 960 for the canvas, and 960 * 1080 / 1920 is 540. At 20 or less both sides are 0.
    const int canvasWidth = h > 20 ? (h - 20) * 1080 / 1920 : 0;
    canvasBounds = { (w - canvasWidth) / 2, 10, canvasWidth, canvasHeight };
    canvas->setBounds (canvasBounds);

    const int x = panelX();
    // The checkbox anchors the panel: buttons are placed downwards from it and the inputs upwards.
    // With a canvas height of 960 it sits at 10 + 480 - 32 = 458.
    const int checkboxY = 10 + canvasHeight / 2 - 32;
    hdCheckbox->setBounds (x, checkboxY, 140, 20);
    for (auto* button : { recordButton.get(), stopButton.get(), cancelExportButton.get() })
        button->setBounds (x, hdCheckbox->getBottom() + 12, 120, 26);
    openFolderButton->setBounds (x, hdCheckbox->getBottom() + 50, 120, 26);
    closeButton->setBounds (x, hdCheckbox->getBottom() + 88, 120, 26);

    int n = 0;
    for (int i = 0; i < 9; ++i)
        n += trackHasSavedChops (i) ? 1 : 0;
    // One row is reserved even when no track has chops. With a single row there are no gaps, so
    // the division below is done only for n > 1.
    const int rows = juce::jmax (1, n), gaps = n > 1 ? n - 1 : 0;
    // From the title label to the first name input is 130 pixels, and 20 more stay free above the
    // checkbox.
    const int t = checkboxY - 150;
    int u = 6;
    // The gap shrinks from 6 towards 0 when height is short. At a panel height of 860, t is 248;
    // nine rows take 216, and the remaining 32 over 8 gaps gives 4.
    if (n > 1)
        u = juce::jlimit (0, 6, (juce::jmax (0, t) - rows * 24) / gaps);

    // Stacks the block upwards from the checkbox, so more name rows push the title and producer
    // inputs higher. The three label positions are stored for paint(), which draws the labels.
    titleLabelY = t - rows * 24 - gaps * u;
    titleInput->setBounds (x, titleLabelY + 18, 240, 24);
    producerLabelY = titleInput->getBottom() + 14;
    producerInput->setBounds (x, titleInput->getBottom() + 32, 240, 24);
    trackNamesLabelY = producerInput->getBottom() + 14;
    int k = 0;
    for (int i = 0; i < 9; ++i)
    {
        auto& input = *trackNameInputs[(size_t) i];
        if (! trackHasSavedChops (i))
            continue;
        // k counts only the tracks placed, so the inputs follow each other without holes.
        input.setBounds (x, trackNamesLabelY + 18 + k * (24 + u), 240, 24);
        ++k;
    }
}

// Minutes are not split into hours: 65 gives "1:05" and 3725 gives "62:05".
juce::String ReelRecorderOverlay::timeText (int seconds)
{
    return juce::String (seconds / 60) + ":" + juce::String (seconds % 60).paddedLeft ('0', 2);
}

// Code 0 would also land in the default text, so both callers test for a nonzero code first.
juce::String ReelRecorderOverlay::failureText (int errorCode)
{
    switch (errorCode)
    {
        case 3: return "Export failed: the audio could not be written (check disk space)";
        case 4: return "Export failed: the video frames could not be written (check disk space)";
        case 5: return "Export failed: the video encoder reported an error";
        default: return "Export failed: the recording session could not be set up";
    }
}

void ReelRecorderOverlay::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black.withAlpha ((juce::uint8) juce::roundToInt (dimAlpha * 255.0f)));
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x40));
    // Drawn one pixel outside the canvas, because the canvas is a child and paints over its own
    // area.
    g.drawRect (canvasBounds.expanded (1), 1);

    const int x = panelX(), m = panelWidth(), top = canvasBounds.getY();
    const auto& rec = recorder();
    const auto& status = commands.getProcessor().runtimeStatus;
    const int s = (int) rec.getState();
    if (s == 1)
    {
        const float rate = rec.getSessionSampleRate();
        // The time comes from the audio pushed so far, not from a clock: 96000 frames at 48000
        // show 2 seconds. A rate of 0 shows 0 instead of dividing.
        const int elapsed = rate > 0.0f ? (int) ((double) rec.getFramesPushed() / rate) : 0;
        g.setColour (juce::Colour (recordRed));
        g.fillEllipse ((float) x, (float) (top + 24), 10.0f, 10.0f);
        g.setFont (font.withHeight (18.0f).withExtraKerningFactor (0.06f));
        g.drawText ("REC " + timeText (elapsed), juce::Rectangle<int> (x + 18, top + 16, m - 18, 24), juce::Justification::centredLeft, true);
    }
    else if (s == 2)
    {
        const int progress = status.reelExportPercent.load();
        g.setColour (juce::Colours::white);
        g.setFont (font.withHeight (15.0f));
        g.drawText ("Exporting reel... " + juce::String (progress) + "%", juce::Rectangle<int> (x, top + 16, m, 20),
                    juce::Justification::centredLeft, true);
        const float w = (float) juce::jmin (m, 220);
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x40));
        g.drawRoundedRectangle ((float) x, (float) (top + 42), w, 8.0f, 4.0f, 1.0f);
        g.setColour (juce::Colour (recordRed));
        // The fill is the percentage of the bar's width, so 50 of a 220 pixel bar is 110; a
        // negative value is drawn as empty.
        g.fillRoundedRectangle ((float) x, (float) (top + 42), juce::jmax (0.0f, (float) progress * w * 0.01f), 8.0f, 4.0f);
    }
    else
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xB2));
        g.setFont (font.withHeight (12.0f));
        g.drawText ("Title Text:", juce::Rectangle<int> (x, titleLabelY, m, 14), juce::Justification::centredLeft);
        g.drawText ("Producer Tag:", juce::Rectangle<int> (x, producerLabelY, m, 14), juce::Justification::centredLeft);
        g.drawText ("Track Display Names:", juce::Rectangle<int> (x, trackNamesLabelY, m, 14), juce::Justification::centredLeft);
    }

    if (statusMessage.isNotEmpty())
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xBF));
        g.setFont (font.withHeight (13.0f));
        g.drawFittedText (statusMessage, juce::Rectangle<int> (x, closeButton->getBottom() + statusGap, juce::jmin (m, 260), 60),
                          juce::Justification::topLeft, 4);
    }
}

// The model may have changed while the panel was hidden, so each showing reads texts, names and
// the HD setting again and drops the last status message.
void ReelRecorderOverlay::visibilityChanged()
{
    if (! isVisible())
    {
        stopTimer();
        return;
    }
    statusMessage.clear();
    // Run even if the size is the same: tracks may have gained or lost chops, which changes the
    // name rows.
    resized();
    auto& processor = commands.getProcessor();
    titleInput->setText (processor.reelTitle.reelTitle.get());
    const auto tag = processor.reelTitle.producerTag.get();
    // An empty tag is shown as "@", which ReelCanvas::captionFor() still treats as no tag.
    producerInput->setText (tag.trim().isEmpty() ? juce::String ("@") : tag);
    for (int i = 0; i < 9; ++i)
        trackNameInputs[(size_t) i]->setText (commands.queries().getTrackDisplayName (i));
    hdCheckbox->setToggleState (commands.services().readReelHdQualitySetting(), juce::dontSendNotification);
    startTimer (intervalMs);
    updateControlsForState();
    repaint();
}

void ReelRecorderOverlay::captureFrame()
{
    auto& rec = recorder();
    const float rate = rec.getSessionSampleRate();
    // The rate is tested here because it divides the frame count below.
    if (rec.getState() != ReelState::Recording || canvas->getWidth() <= 0 || canvas->getHeight() <= 0 || rate <= 0.0f)
        return;
    // Frames are timed by the audio already pushed, which ties the picture to the sound even when
    // the timer runs late.
    const double audioTime = (double) rec.getFramesPushed() / rate;
    // Leaves at least 1/60 second of audio between frames: after one at 1.000 the next comes no
    // earlier than about 1.017. If the audio stands still, no frame is made. A negative last time
    // lets the first frame through.
    if (rec.getLastCaptureTime() >= 0.0 && audioTime < rec.getLastCaptureTime() + 1.0 / 60.0)
        return;
    auto* image = rec.beginFrame();
    // With no image to paint into, this frame is dropped and the next tick tries again with a
    // later time.
    if (image == nullptr)
        return;

    const auto started = juce::Time::getMillisecondCounterHiRes();
    canvas->paintInto (*image);
    const auto took = (float) (juce::Time::getMillisecondCounterHiRes() - started);
    auto& peak = commands.getProcessor().runtimeStatus.reelCapturePaintPeakMs;
    // Keeps the longest paint time seen, in milliseconds.
    if (took > peak.load())
        peak.store (took);
    // Passes the time taken before painting, so a slow paint does not shift the frame's place in
    // the video.
    rec.commitFrame (audioTime);
}

void ReelRecorderOverlay::timerCallback()
{
    auto& rec = recorder();
    auto& status = commands.getProcessor().runtimeStatus;
    // Read once for the whole tick. If a stop requested below changes the state, a later tick
    // handles it as a transition.
    const int s = (int) rec.getState();

    if (s == 1)
    {
        captureFrame();
        if (status.reelStoppedSampleRateChanged.load())
        {
            // This message stays until the return to state 0, where the outcome replaces it.
            statusMessage = "Recording stopped: the sample rate changed";
            commands.services().stopReelRecording();
        }
        if (status.reelMaximumLengthReached.load())
        {
            statusMessage = "Maximum reel length reached";
            commands.services().stopReelRecording();
        }
    }

    if (s != lastState)
    {
        // Only a return from recording or exporting reports an outcome. lastState starts at 0, so
        // a first tick in state 0 leaves the status line alone.
        if (lastState > 0 && s == 0)
        {
            // The error code is tested first, so a failed session is reported as failed whatever
            // its percentage. Without an error, 100 percent means the reel was saved, and less
            // means it was cancelled.
            const int code = status.reelErrorCode.load();
            if (code != 0)
                statusMessage = failureText (code);
            else if (status.reelExportPercent.load() > 99)
            {
                const auto path = rec.getLastOutputFile().getFullPathName();
                statusMessage = "Saved to " + path;
                commands.setInfoText ("Reel saved to " + path);
            }
            else
                statusMessage = "Export cancelled";
        }
        lastState = s;
        updateControlsForState();
        repaint();
    }

    const float rate = rec.getSessionSampleRate();
    const int elapsed = rate > 0.0f ? (int) ((double) rec.getFramesPushed() / rate) : 0;
    // Limits repainting to once per second of recorded audio, instead of once per tick. The value
    // is stored in other states too, so it stays current.
    if (elapsed != lastElapsedSeconds)
    {
        lastElapsedSeconds = elapsed;
        if (s == 1)
            repaint();
    }
    const int progress = status.reelExportPercent.load();
    // Repaints only when the percentage moves, and only while the bar is on screen.
    if (progress != lastProgress)
    {
        lastProgress = progress;
        if (s == 2)
            repaint();
    }
}

// Leaving a control clears the info text, whatever it held.
void ReelRecorderOverlay::hover (const juce::String& text, bool over) { commands.setInfoText (over ? text : juce::String()); }

void ReelRecorderOverlay::press (int which)
{
    auto& services = commands.services();
    switch (which)
    {
        case recordControl:
            statusMessage.clear();
            // A refused start is always reported in the info text; the status line gets a reason
            // only if the recorder left an error code.
            if (! recorder().start (services.readReelHdQualitySetting()))
            {
                commands.setInfoText ("Could not start the reel recording (see the recorder overlay for details)");
                if (const int code = commands.getProcessor().runtimeStatus.reelErrorCode.load(); code != 0)
                    statusMessage = failureText (code);
            }
            break;
        case stopControl: services.stopReelRecording(); break;
        case cancelControl: services.cancelReelRecording(); break;
        // Returns early, since opening the folder changes nothing on the panel.
        case openFolderControl: services.openReelsFolder(); return;
        case closeControl:
            // Closing during a recording or an export cancels it, as the button's "Cancel" label
            // in those states says.
            if (recorder().getState() != ReelState::Idle)
                services.cancelReelRecording();
            commands.setInfoText ({});
            // The panel does not hide itself here; it only lowers the request to be shown.
            commands.getProcessor().runtimeStatus.uiRequests.showReelRecorder.store (false);
            return;
        default: return;
    }
    // Updates the controls at once instead of on the next tick. lastState is left alone, so the
    // timer still notices the transition.
    updateControlsForState();
    repaint();
}
