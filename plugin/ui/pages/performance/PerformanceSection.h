#pragma once

#include "plugin/core/clock/PolledTimer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

class EditorCommands;
class ChopPoolStrip;
class KorvoControlButton;

// The record page: one pool strip per track that holds saved chops, stacked and numbered across
// the tracks, under a row of switches for how the page plays (overlap between tracks, forced
// hold, playback synced to the host, Space to the host), the reel button and, past 64 saved
// chops, the bank of the keys. Polls every 100 ms, also while hidden, and lays out or repaints
// only when a count, a switch, the stop key or the bank changed.
class PerformanceSection : public juce::Component, private PolledTimer
{
public:
    static constexpr int intervalMs = 100;
    static constexpr int numTracks = 9;
    static constexpr int buttonY = 84;
    static constexpr int buttonHeight = 30;

    enum Button
    {
        reel,
        overlap,
        forceMidiHold,
        playWithDaw,
        bypassSpacebar,
        previousBank,
        bankLabel,
        nextBank,
        numButtons
    };

    explicit PerformanceSection (EditorCommands&);
    ~PerformanceSection() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // The saved chop the chop keyboard's hovered key plays, (-1, -1) for none.
    void setHighlightedSavedChop (int track, int savedChopIndex);

    // One poll, as the timer runs it.
    void tick() { timerCallback(); }

    ChopPoolStrip& getStrip (int track) noexcept { return *strips[(size_t) juce::jlimit (0, numTracks - 1, track)]; }
    KorvoControlButton& getButton (Button b) noexcept { return *buttons[(size_t) b]; }
    int getLayoutCount() const noexcept { return layouts; }

    std::function<void (int track, int savedChopIndex, bool isHovering)> onSavedChopHover;
    std::function<void (int track, int savedChopIndex)> onGoToSavedChop;
    // Whether the video encoder is installed; defaults to looking for it in the tools folder.
    std::function<bool()> videoEncoderAvailable;

    static const char* hintText() noexcept { return "No saved chops yet (right-click a chop on its track page to save one)"; }

private:
    void timerCallback() override;
    void createButtons();
    void refreshSwitches();
    void refreshBank();
    int savedCountOf (int track) const;
    int totalSavedChops() const noexcept;
    int bankCount() const noexcept;
    void toggleSwitch (Button);
    juce::String hoverText (Button) const;

    EditorCommands& commands;
    std::array<std::unique_ptr<ChopPoolStrip>, numTracks> strips;
    std::array<std::unique_ptr<KorvoControlButton>, numButtons> buttons;
    std::array<int, 4> shownSwitches { -1, -1, -1, -1 };
    int lastStopKey = -1, lastBank = -1, lastTotalSavedChops = -1;
    std::array<int, numTracks> savedChopCounts;
    std::array<int, numTracks> highlighted;
    juce::Font font;
    int layouts = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (PerformanceSection)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PerformanceSection)
};
