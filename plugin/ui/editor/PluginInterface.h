#pragma once

#include "plugin/core/clock/PolledTimer.h"
#include "plugin/ui/editor/FramePacer.h"
#include "plugin/ui/editor/QueuedInputDispatcher.h"
#include "plugin/ui/editor/StandaloneAudioOutput.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class PluginProcessorEditor;
class AudioOutputNotice;
class Infobar;
class SplashComponent;
class AdComponent;

// The root of the interface: lays out the top-level views on the 1484 x 848 canvas, scales the
// canvas to the editor's scale, and shows either the main screen with the info bar or the splash
// (while the instance starts up, or behind the advertisement card), and in the Standalone
// application a notice over the info bar while no audio output is open. Polls its flags every
// 16 ms and lays out only when one changed; the window's frames tick every poll of the interface.
class PluginInterface : public juce::Component, private PolledTimer
{
public:
    static constexpr int intervalMs = 16;

    explicit PluginInterface (PluginProcessorEditor&);
    ~PluginInterface() override;

    void resized() override;
    void paint (juce::Graphics&) override;

    // The editor's scale changed: takes it at once instead of on the next tick.
    void scaleChanged();

    float getScaleFactor() const noexcept { return scaleFactor; }
    bool isScreenVisible() const noexcept { return screenVisible; }
    Infobar& getInfobar() noexcept { return *infobar; }
    SplashComponent& getSplash() noexcept { return *splash; }
    AudioOutputNotice& getAudioOutputNotice() noexcept { return *outputNotice; }
    StandaloneAudioOutput& getAudioOutput() noexcept { return audioOutput; }
    AdComponent& getAdvertisement() noexcept { return *advertisement; }
    juce::Component& getScreenArea() noexcept { return *screenArea; }
    // One poll of the flags and the scale, as the timer runs it.
    void tick() { timerCallback(); }

    // Logical bounds of the children on the canvas.
    static juce::Rectangle<int> screenBounds() { return { 0, 0, 1484, 819 }; }
    static juce::Rectangle<int> infobarBounds() { return { 0, 819, 1484, 28 }; }
    static juce::Rectangle<int> advertisementBounds() { return { 0, 24, 1484, 800 }; }
    static juce::Rectangle<int> splashBounds() { return { 0, 0, 1484, 848 }; }
    // Over the info bar's hints, so that every control of the screen stays in reach.
    static juce::Rectangle<int> outputNoticeBounds() { return infobarBounds(); }

private:
    void timerCallback() override;

    PluginProcessorEditor& editor;
    std::unique_ptr<Infobar> infobar;
    std::unique_ptr<AdComponent> advertisement;
    std::unique_ptr<SplashComponent> splash;
    std::unique_ptr<AudioOutputNotice> outputNotice;
    StandaloneAudioOutput audioOutput;
    // The main screen.
    std::unique_ptr<juce::Component> screenArea;
    float scaleFactor = 1.0f;
    bool startingUp = false;
    bool showAdvertisement = false;
    bool screenVisible = false;
    bool built = false;
    // Every poll of the interface runs on the window's frames.
    FramePacer framePacer { *this };
    QueuedInputDispatcher queuedInput { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginInterface)
};
