#pragma once

#include "plugin/ui/waveform/chopedit/ChopEditPanel.h"

#include <functional>

// A value row's step button: a faint face that fills on hover, with a white triangle.
class ChopEditPanel::ChopEditArrowButton : public juce::Button
{
public:
    ChopEditArrowButton (bool pointsUp, juce::Colour arrowColour);
    ~ChopEditArrowButton() override;

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    // The triangle's three corners for a button of this size.
    static std::array<juce::Point<float>, 3> arrowPoints (int width, int height, bool pointsUp);

    const bool pointsUp;
    const juce::Colour arrowColour;
    std::function<void (bool)> onHoverChanged;

private:
    bool lastHighlighted = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChopEditArrowButton)
};
