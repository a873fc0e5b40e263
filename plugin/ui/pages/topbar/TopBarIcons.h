#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The top bar's drawings, each parsed once from white line art: the idle copy is recoloured
// cream and the hover copy gold.
struct TopBarIcons
{
    static constexpr juce::uint32 gold = 0xFFFEC67D;
    static constexpr juce::uint32 cream = 0x99EADFD2;
    static constexpr juce::uint32 peach = 0xFFF8CA96;

    struct Pair
    {
        std::unique_ptr<juce::Drawable> normal, over;
    };

    Pair settings, capture, import, exportIcon, save, projects;
    std::unique_ptr<juce::Drawable> captureOpen;
    // Chevrons: normal 0x99FFFFFF, over white, disabled grey.
    Pair previous, next;
    std::unique_ptr<juce::Drawable> previousDisabled, nextDisabled;
    std::unique_ptr<juce::Drawable> stopEnabled, stopDisabled;
    std::unique_ptr<juce::Drawable> wordmark;

    static TopBarIcons load();
};
