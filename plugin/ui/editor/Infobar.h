#pragma once

#include "plugin/core/clock/PolledTimer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

class PluginProcessorEditor;
class SettingsMenu;
class SvgButton;

// The strip along the bottom of the window: the interface's one-line message (whatever was set
// last through the editor's info text, else the playback summary), the version label at the left
// and the product label at the right, which opens the settings menu (Alt: screenshot, Shift: the
// diagnostics report to the clipboard). Copies the info text every 16 ms and repaints only the
// text's area when it changed.
class Infobar : public juce::Component, private PolledTimer
{
public:
    static constexpr int intervalMs = 16;
    static constexpr int numJokes = 12;

    explicit Infobar (PluginProcessorEditor&);
    ~Infobar() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    const juce::String& getShownText() const noexcept { return shownText; }
    juce::Rectangle<int> messageArea() const;
    juce::Rectangle<int> textBounds (const juce::String&) const;
    SvgButton& getProductButton() noexcept { return *productButton; }
    SvgButton& getVersionButton() noexcept { return *versionButton; }
    SettingsMenu& getSettingsMenu() noexcept { return *settingsMenu; }
    int getNextJokeIndex() const noexcept { return jokeIndex; }
    // One poll, as the timer runs it.
    void tick() { timerCallback(); }

    static const std::array<const char*, numJokes>& jokes();

private:
    void timerCallback() override;
    void productClicked();
    void refreshVersionText();

    PluginProcessorEditor& editor;
    bool hoverShift = false;
    juce::String infoText, defaultText, shownText, versionText;
    std::unique_ptr<SettingsMenu> settingsMenu;
    std::unique_ptr<juce::Drawable> productDrawing, productHoverDrawing;
    std::unique_ptr<juce::Drawable> versionDrawing;
    std::unique_ptr<SvgButton> productButton, versionButton;
    juce::Font messageFont, versionFont;
    int jokeIndex = 0;
    bool keepScreenshotText = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Infobar)
};
