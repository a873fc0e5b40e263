#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>

namespace korvo::test
{
// The X display the interface tests run on: screen grabs, and the real pointer and keyboard
// through xdotool.
struct XScreen
{
    // The whole screen; an invalid image when no display can be opened.
    static juce::Image grab();
    static bool savePng (const juce::Image&, const juce::File&);

    // Runs a program with an argument vector (no shell) and returns what it printed.
    static juce::String run (const juce::StringArray& command, int timeoutMs = 10000);
    static void xdotool (const juce::StringArray& arguments);
    // The id of the first mapped window with this exact name, or empty.
    static juce::String findWindow (const juce::String& name);

    // The smallest rectangle holding every pixel of exactly this colour inside the area.
    static std::optional<juce::Rectangle<int>> boxOfColour (const juce::Image&, juce::Colour, juce::Rectangle<int> within);
    // The smallest rectangle holding every pixel that differs from the colour inside the area.
    static std::optional<juce::Rectangle<int>> boxNotOfColour (const juce::Image&, juce::Colour, juce::Rectangle<int> within);
    // The main screen's backdrop: its dark grey noise and the banner over it, dimmed or not.
    static bool isBackdrop (juce::Colour);
    // The smallest rectangle holding every pixel the backdrop cannot have painted.
    static std::optional<juce::Rectangle<int>> boxNotOfBackdrop (const juce::Image&, juce::Rectangle<int> within);
};
} // namespace korvo::test
