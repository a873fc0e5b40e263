#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

// Where the top bar's parts sit for a bar of W x H: the stop pill at the right edge, the REC
// tab, arrows and current track tab centred, the icon groups centred in the space between the
// tabs and the pill, and the metronome at the left on track pages or centred in that space on
// the record page.
struct TopBarLayout
{
    struct Inputs
    {
        int width = 1484, height = 64;
        float stopLabelWidth = 0.0f;
        int metronomeSteps = 16;
        // How many buttons of each group exist: [projects, save], [import, External Record],
        // [export, settings].
        std::array<int, 3> groupButtons { 0, 2, 2 };
        bool hasNextButton = true;
        bool iconButtonsVisible = true;
    };

    juce::Rectangle<float> stopPill, stopTextArea;
    juce::Rectangle<int> stopButton, stopHotspot;
    juce::Rectangle<int> recTab, prevArrow, trackTab, nextArrow, metronome;
    std::array<juce::Rectangle<float>, 3> groupAreas;
    // The buttons of each group, in order.
    std::array<std::array<juce::Rectangle<int>, 2>, 3> groupButtons;
    int tabsRight = 0;

    static int metronomeWidth (int steps) noexcept { return steps > 16 ? 460 : 384; }
    static TopBarLayout compute (const Inputs&);
};
