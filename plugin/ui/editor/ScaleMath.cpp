/*
 * Turns a stored percent and a display's usable area into the percent to show and the window size
 * that follows. effectivePercent() chooses the rule: a fixed percent is capped by the largest fit,
 * while 0 goes to defaultPercent(), which applies the same cap itself. No state is kept.
 */
#include "plugin/ui/editor/ScaleMath.h"

#include <cmath>

int ScaleMath::roundAndClamp (int percent) noexcept
{
    // So 65 becomes 60 and 75 becomes 80.
    const auto tens = std::nearbyint (static_cast<double> (percent) / 10.0); // the default mode rounds halves to even
    return juce::jlimit (minimumPercent, maximumPercent, static_cast<int> (tens) * 10);
}

int ScaleMath::parseStoredPercent (const juce::String& stored)
{
    // Parsing stops at the first character that is not part of a number, so "150%" still reads as
    // 150.
    const auto value = stored.trim().getIntValue();
    return value <= 0 ? 0 : roundAndClamp (value);
}

int ScaleMath::largestFittingPercent (std::optional<juce::Rectangle<int>> usableArea) noexcept
{
    if (! usableArea.has_value())
        return maximumPercent;

    // For a usable area of 1920 x 1040, 120 needs a height of 1097.6 and fails, while 110 needs
    // 1712.4 x 1012.8 and is returned.
    for (int percent = maximumPercent; percent >= 60; percent -= 10)
    {
        const auto width = canvasWidth * percent / 100.0 + displayMargin;
        const auto height = canvasHeight * percent / 100.0 + displayMargin;
        if (width <= usableArea->getWidth() && height <= usableArea->getHeight())
            return percent;
    }
    return minimumPercent;
}

int ScaleMath::defaultPercent (std::optional<juce::Rectangle<int>> usableArea) noexcept
{
    if (! usableArea.has_value())
        return 100;

    // The tighter side decides: 1920 x 1040 gives about 1.07 by width and 1.02 by height, which
    // rounds to 100 percent.
    const auto fraction = juce::jmin (0.83 * usableArea->getHeight() / canvasHeight, 0.83 * usableArea->getWidth() / canvasWidth);
    const auto percent = static_cast<int> (std::round (fraction * 10.0)) * 10;
    if (percent < minimumPercent)
        return minimumPercent;
    return juce::jmin (percent, largestFittingPercent (usableArea));
}

int ScaleMath::effectivePercent (int storedPercent, std::optional<juce::Rectangle<int>> usableArea) noexcept
{
    const auto effective = storedPercent > 0 ? juce::jmin (largestFittingPercent (usableArea), storedPercent)
                                             : defaultPercent (usableArea);
    return roundAndClamp (effective);
}

juce::Point<int> ScaleMath::editorSize (int percent) noexcept
{
    return { juce::roundToInt (percent * canvasWidth / 100.0), juce::roundToInt (percent * canvasHeight / 100.0) };
}
