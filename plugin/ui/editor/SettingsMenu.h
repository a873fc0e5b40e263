#pragma once

#include "plugin/core/SettingsManager.h"
#include "plugin/ui/editor/SettingsMenuLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

class PluginProcessorEditor;

// The plug-in-wide choices behind the info bar's product label. A fresh menu is built from the
// current state at every opening and each item carries its own action; an action that runs after
// the menu's owner is gone does nothing.
class SettingsMenu : public juce::Component
{
public:
    explicit SettingsMenu (PluginProcessorEditor&);
    ~SettingsMenu() override;

    // Shows the menu at the mouse, preferring to open upwards.
    void showMenu (juce::Component& target);
    juce::PopupMenu buildPopupMenu();

    // The percents the scale submenu offers: the fixed list, with the current percent inserted
    // in order when a percent is stored and the current one is not in the list.
    static juce::Array<int> scaleChoices (int storedPercent, int currentPercent);
    // The label of a recent import: the path's file name.
    static juce::String recentImportLabel (const juce::String& path);

private:
    juce::PopupMenu buildRecentImportsMenu (const juce::StringArray& recent);
    juce::PopupMenu buildStopKeyMenu();
    juce::PopupMenu buildScaleMenu();
    std::function<void()> guarded (std::function<void (SettingsMenu&)> action);
    void reveal (const juce::File& target);

    PluginProcessorEditor& editor;
    SettingsMenuLookAndFeel lookAndFeel;
    SettingsManager settings;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsMenu)
};
