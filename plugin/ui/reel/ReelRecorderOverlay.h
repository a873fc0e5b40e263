#pragma once

#include "plugin/core/clock/PolledTimer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

class EditorCommands;
class KorvoControlButton;
class ReelCanvas;
class ReelRecordingManager;
class TextInput;

// The full-screen panel in which the user records a reel: the canvas as a portrait preview on the
// left, and on the right the title, producer tag and track name inputs, the HD switch, Record,
// Stop, Cancel Export, Open Folder and Close, the recording time or the export progress, and a
// status line. While a reel records, its 33 ms timer paints the canvas into the recorder's frame
// queue: that is how the video's frames come into being. It follows the recorder by polling only.
class ReelRecorderOverlay : public juce::Component, private PolledTimer
{
public:
    static constexpr int intervalMs = 33;
    static constexpr juce::uint32 recordRed = 0xFFD64541;

    explicit ReelRecorderOverlay (EditorCommands& commands);
    ~ReelRecorderOverlay() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void visibilityChanged() override;

    // One timer tick, as the timer runs it.
    void tick() { timerCallback(); }
    // Paints the canvas into the recorder's next frame when the audio has moved on far enough.
    void captureFrame();
    void updateControlsForState();
    bool trackHasSavedChops (int track) const;

    const juce::String& getStatusMessage() const noexcept { return statusMessage; }
    ReelCanvas& getCanvas() const noexcept { return *canvas; }
    juce::Rectangle<int> getCanvasBounds() const noexcept { return canvasBounds; }

    // What the status line says when a session ended with this error code.
    static juce::String failureText (int errorCode);
    // The recording time as minutes and two-digit seconds.
    static juce::String timeText (int seconds);

private:
    void timerCallback() override;
    void createControlButtons();
    void createTextInputs();
    void press (int which);
    void hover (const juce::String& text, bool over);
    ReelRecordingManager& recorder() const;
    int panelX() const noexcept { return canvasBounds.getRight() + 40; }
    int panelWidth() const noexcept { return juce::jmax (0, getWidth() - canvasBounds.getRight() - 60); }

    EditorCommands& commands;
    std::unique_ptr<ReelCanvas> canvas;
    juce::Rectangle<int> canvasBounds;
    std::unique_ptr<KorvoControlButton> recordButton, stopButton, cancelExportButton, openFolderButton, closeButton;
    std::unique_ptr<juce::ToggleButton> hdCheckbox;
    std::unique_ptr<TextInput> titleInput, producerInput;
    std::array<std::unique_ptr<TextInput>, 9> trackNameInputs;
    int titleLabelY = 0, producerLabelY = 0, trackNamesLabelY = 0;
    juce::Font font;
    int lastState = 0, lastElapsedSeconds = -1, lastProgress = -1;
    juce::String statusMessage;
    static constexpr float dimAlpha = 0.85f;
    static constexpr int statusGap = 12;
};
