#pragma once

#include "plugin/core/clock/PolledTimer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class PluginProcessorEditor;
class EditorCommands;
class KorvoSlider;
class KorvoControlButton;
class ScaleSlider;

// The "Sampler Settings" panel over a dimmed screen: the default chop fade-out of every track,
// the window scale and the HD Resample, Gain Stage and Limiter switches, with Close. The main
// screen shows it while its request flag is raised; it polls the model only while visible.
class SamplerSettingsOverlay : public juce::Component, private PolledTimer
{
public:
    static constexpr int intervalMs = 33;
    static constexpr int panelWidth = 420;
    static constexpr int panelHeight = 270;
    static constexpr int labelColumnWidth = 130;

    explicit SamplerSettingsOverlay (PluginProcessorEditor&);
    ~SamplerSettingsOverlay() override;

    void visibilityChanged() override;
    void resized() override;
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;

    void refresh();

    KorvoSlider& getFadeSlider() noexcept { return *fadeSlider; }
    ScaleSlider& getScaleSlider() noexcept { return *scaleSlider; }
    KorvoControlButton& getHdResampleButton() noexcept { return *hdResampleButton; }
    KorvoControlButton& getGainStageButton() noexcept { return *gainStageButton; }
    KorvoControlButton& getLimiterButton() noexcept { return *limiterButton; }
    KorvoControlButton& getCloseButton() noexcept { return *closeButton; }
    juce::Rectangle<int> getPanelBounds() const noexcept { return panel; }
    int getShownAutoLimit() const noexcept { return shownAutoLimit; }
    bool isShowingAutoScale() const noexcept { return shownScaleIsAuto; }

    // The largest scale that fits the screen; the editor's own reckoning unless a test sets it.
    std::function<int()> largestFittingScale;

private:
    void timerCallback() override { refresh(); }
    std::unique_ptr<KorvoSlider> makeFadeSlider (float minimum, float maximum, float defaultValue, const juce::String& name,
                                                 const juce::String& description, std::function<void (float)> onLiveChange,
                                                 std::function<void (float)> onCommit);
    void createSliders();
    void createToggleButtons();
    void createScaleSlider();
    std::unique_ptr<KorvoControlButton> makeSwitch (const juce::String& text, const juce::String& componentId, std::function<void()> onClick,
                                                    std::function<juce::String()> hoverText);
    juce::String scaleHoverText() const;

    PluginProcessorEditor& editor;
    EditorCommands& commands;
    std::unique_ptr<KorvoSlider> fadeSlider;
    std::unique_ptr<ScaleSlider> scaleSlider;
    std::unique_ptr<KorvoControlButton> hdResampleButton, gainStageButton, limiterButton, closeButton;
    juce::Font panelFont;
    float shownFadeOut = -1.0f;
    int shownScalePercent = -1;
    bool shownScaleIsAuto = false;
    int shownAutoLimit = -1;
    bool fadeDragging = false;
    float fadeDragStartValue = 0.0f;
    juce::Rectangle<int> panel, title, fadesHeader, fadeRow, fadeValueBox, displayHeader, scaleRow, engineHeader;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SamplerSettingsOverlay)
};
