#pragma once

#include "plugin/state/ScalarRecords.h"

#include <juce_data_structures/juce_data_structures.h>

#include <vector>

// One built-in preset: its name (also its file name without the extension) and its state tree.
struct DefaultPreset
{
    juce::String name;
    juce::ValueTree state;
};

// A "PLUGINSTATE" tree that carries only what a fresh track starts from; its per-track trees stand
// directly in "InternalState", so applying it sets the active track.
juce::ValueTree makeDefaultPluginState (const juce::String& presetName,
                                        const Model::Speed& speed,
                                        const Model::Pitch& pitch,
                                        const Model::Tempo& tempo,
                                        const Model::Reverb& reverb,
                                        const Model::Reverse& reverse,
                                        const Model::ChopMode& chopMode,
                                        const Model::ProcessingEffects& processingEffects);

// The built-in presets, in the order of installation.
std::vector<DefaultPreset> makeDefaultPresets();
