/*
 * Reads the stored scale once at construction and writes it back on store(); settings must stay
 * declared before storedPercent, whose initialiser reads from it.
 */
#include "plugin/ui/editor/ScalingManager.h"

#include "plugin/ui/editor/ScaleMath.h"

ScalingManager::ScalingManager()
    : storedPercent (ScaleMath::parseStoredPercent (settings.getValue (SettingsManager::interfaceScaleKey)))
{
}

ScalingManager::~ScalingManager() = default;

void ScalingManager::store (int percent)
{
    settings.setValue (SettingsManager::interfaceScaleKey, percent > 0 ? juce::String (percent) : juce::String());
    storedPercent = percent;
}
