#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The dark look of the interface's pop-up menus.
class SettingsMenuLookAndFeel : public juce::LookAndFeel_V4
{
public:
    SettingsMenuLookAndFeel();

    // One shared instance for the pop-up menus of every section, dropped when the plug-in is
    // unloaded.
    static SettingsMenuLookAndFeel& getInstance();
};
