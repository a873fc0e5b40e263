/*
 * Checks with tables how ScaleMath reads a stored percent, fits a percent to a display area and
 * turns a percent into an editor size.
 */
#include "plugin/ui/editor/ScaleMath.h"

#include <gtest/gtest.h>

TEST (ScaleMathTest, AStoredSettingIsAutoOrAMultipleOfTenInRange)
{
    struct Case
    {
        const char* stored;
        int percent;
    };
    // Halves go to the even ten: 95 becomes 100, but 85 becomes 80. The range is 50 to 400, so 45
    // is lifted to 50 and 1000 is cut to 400. Zero, negative and unreadable text all give 0, which
    // means Auto.
    const Case cases[] = {
        { "95", 100 }, { "85", 80 }, { "105", 100 }, { "115", 120 }, { "45", 50 }, { "1000", 400 },
        { "170", 170 }, { "0", 0 }, { "-20", 0 }, { "x", 0 }, { "", 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (ScaleMath::parseStoredPercent (c.stored), c.percent) << "[" << c.stored << "]";
}

TEST (ScaleMathTest, AutoAndTheLargestFitOnADisplay)
{
    struct Case
    {
        std::optional<juce::Rectangle<int>> area;
        int largestFit, autoPercent, storedTwoHundred;
    };
    // A stored 200 is cut to the largest fit: 110 on the first display, unchanged on the second,
    // where 230 fits. With no display the fit is the upper limit, 400.
    const Case cases[] = {
        { juce::Rectangle<int> (0, 0, 1920, 1040), 110, 100, 110 },
        { juce::Rectangle<int> (0, 0, 3600, 2100), 230, 200, 200 },
        { juce::Rectangle<int> (0, 0, 800, 600), 50, 50, 50 },
        { std::nullopt, 400, 100, 200 },
    };
    for (const auto& c : cases)
    {
        const auto name = c.area ? c.area->toString() : juce::String ("no display");
        EXPECT_EQ (ScaleMath::largestFittingPercent (c.area), c.largestFit) << name;
        EXPECT_EQ (ScaleMath::defaultPercent (c.area), c.autoPercent) << name;
        EXPECT_EQ (ScaleMath::effectivePercent (0, c.area), c.autoPercent) << name;
        EXPECT_EQ (ScaleMath::effectivePercent (200, c.area), c.storedTwoHundred) << name;
    }
    EXPECT_EQ (ScaleMath::editorSize (100), juce::Point<int> (1484, 848));
    // Sizes round to the nearest pixel: 1335.6 becomes 1336 and 763.2 becomes 763.
    EXPECT_EQ (ScaleMath::editorSize (90), juce::Point<int> (1336, 763));
}
