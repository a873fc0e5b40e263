#pragma once

#include "plugin/core/SettingsManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The stored and the current interface scale. The stored percent lives in the settings file under
// the scale key (0 there, or nothing, means Auto); the current percent is what the editor shows.
class ScalingManager : public juce::Component
{
public:
    ScalingManager();
    ~ScalingManager() override;

    int getStoredPercent() const noexcept { return storedPercent; }
    int getCurrentPercent() const noexcept { return currentPercent; }
    void setCurrentPercent (int percent) noexcept { currentPercent = percent; }

    // Writes the percent (0 writes the empty value of Auto) and keeps it; a failed write still
    // keeps it for the life of the editor.
    void store (int percent);

private:
    SettingsManager settings;
    int storedPercent = 0;
    int currentPercent = 100;
};
