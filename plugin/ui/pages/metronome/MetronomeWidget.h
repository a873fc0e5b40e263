#pragma once

#include "plugin/core/clock/PolledTimer.h"
#include "plugin/state/DrumMachine.h"
#include "plugin/ui/pages/metronome/MetronomeLayout.h"
#include "plugin/ui/pages/metronome/TapTempo.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

class EditorCommands;
class TextInput;

// The metronome and drum machine in one strip: the on/off icon, the drum rows and their step
// grid, the tempo box over the preset selector, and TAP, SYNC and EXPAND/SHRINK. Keeps no model:
// its 16 ms poll copies the click track, the drum machine (only when its counter moved), the host
// tempo and the playing step, and while the drums play it repaints only the two step columns
// that changed.
class MetronomeWidget : public juce::Component, private PolledTimer, private juce::KeyListener
{
public:
    static constexpr int intervalMs = 16;
    static constexpr int tapFlashMs = 150;

    MetronomeWidget (EditorCommands&, const juce::Font& labelFont, const juce::Font& boldFont);
    ~MetronomeWidget() override;

    // The owner lays itself out again when the step count changes the widget's width.
    std::function<void()> onLayoutChanged;
    // The steady millisecond clock of tap tempo and the TAP flash; tests supply their own.
    std::function<std::int64_t()> clock;

    // The width the widget wants for its step count.
    int preferredWidth() const noexcept;

    void resized() override;
    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    using juce::Component::keyPressed;
    bool keyPressed (const juce::KeyPress&, juce::Component* originatingComponent) override;

    // One poll, as the timer runs it.
    void tick() { timerCallback(); }

    const MetronomeLayout::Areas& getAreas() const noexcept { return areas; }
    MetronomeLayout::Grid currentGrid() const noexcept;
    TextInput& getBpmField() noexcept { return *bpmField; }
    int getStepCount() const noexcept { return stepCount; }
    int getPlayStep() const noexcept { return playStep; }
    float getShownBpm() const noexcept { return shownBpm; }
    bool isSyncedToHost() const;
    const juce::String& getPresetName() const noexcept { return presetName; }
    int getHoverRow() const noexcept { return hoverRow; }
    int getHoverStep() const noexcept { return hoverStep; }
    int getWholeRepaintCount() const noexcept { return wholeRepaints; }
    int getColumnRepaintCount() const noexcept { return columnRepaints; }
    // The info text for a point of the widget; empty clears the bar.
    juce::String infoTextAt (juce::Point<int>) const;

private:
    void timerCallback() override;
    bool refreshFromModel();
    void checkLayoutChange();
    void cyclePreset (int delta);
    void stepTempo (int direction, bool fast);
    void tapTempo();
    void openBpmField();
    void commitBpmField();
    void updateHover (juce::Point<int>);
    void showInfoAt (juce::Point<int>);
    void repaintWhole();
    std::int64_t now() const;
    juce::Rectangle<int> bpmFieldBounds() const;
    juce::String presetNameAt (int index) const;

    void paintIcon (juce::Graphics&) const;
    void paintRowLabels (juce::Graphics&) const;
    void paintGrid (juce::Graphics&) const;
    void paintTempo (juce::Graphics&) const;
    void paintPreset (juce::Graphics&) const;
    void paintButtons (juce::Graphics&) const;
    juce::Colour ink (float alpha) const;

    EditorCommands& commands;
    juce::Font labelFont;
    MetronomeLayout::Areas areas;
    std::unique_ptr<TextInput> bpmField;
    bool bpmEditing = false;

    bool clickOn = false;
    float shownBpm = 120.0f;
    DrumPattern pattern {};
    juce::String presetName;
    int activePreset = 0;
    std::vector<juce::String> presetNames;
    int playStep = -1;
    int lastRevision = -1;
    bool snareIsClap = false;
    bool isMetronomePreset = false;
    int stepCount = 16, lastStepCount = 16;
    bool syncToDaw = false;
    bool synced = false;
    int hoverTempoArrow = -1, hoverPresetArrow = -1;
    bool iconHover = false, tapHover = false, lengthHover = false, syncHover = false;
    int hoverRow = -1, hoverStep = -1;
    TapTempo taps;
    std::int64_t tapFlashAt = -100000;
    bool flashShown = false;
    int wholeRepaints = 0, columnRepaints = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (MetronomeWidget)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MetronomeWidget)
};
