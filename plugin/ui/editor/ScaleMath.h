#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>

// The arithmetic of the interface scale, apart from displays and settings so that every rule can
// be checked with a made-up display. Percents: 0 stands for Auto; real scales are multiples of 10
// in 50..400.
struct ScaleMath
{
    static constexpr int canvasWidth = 1484;
    static constexpr int canvasHeight = 848;
    static constexpr int minimumPercent = 50;
    static constexpr int maximumPercent = 400;
    // Room a window needs around the canvas on the display.
    static constexpr int displayMargin = 80;

    // The nearest multiple of 10 (halves to the even multiple), clamped to 50..400.
    static int roundAndClamp (int percent) noexcept;
    // A stored setting: empty, no number, 0 or negative is Auto (0); else roundAndClamp.
    static int parseStoredPercent (const juce::String& stored);
    // The largest percent from 400 down to 60 whose canvas plus margins fits the usable area;
    // 50 when none fits; 400 with no display.
    static int largestFittingPercent (std::optional<juce::Rectangle<int>> usableArea) noexcept;
    // Auto: 83 % of the usable area, to a multiple of 10, at least 50, at most the largest fit;
    // 100 with no display.
    static int defaultPercent (std::optional<juce::Rectangle<int>> usableArea) noexcept;
    // What a stored percent (0 = Auto) becomes on a display.
    static int effectivePercent (int storedPercent, std::optional<juce::Rectangle<int>> usableArea) noexcept;
    // The editor's size at a percent.
    static juce::Point<int> editorSize (int percent) noexcept;
};
