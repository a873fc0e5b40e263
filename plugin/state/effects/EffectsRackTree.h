#pragma once

#include "plugin/state/effects/EffectsRack.h"

#include <juce_data_structures/juce_data_structures.h>

// The "EffectsRackTree" of a track: every rack field by its property name, the order, the shown
// types and the selection as effect keys.
juce::ValueTree writeEffectsRackTree (const Model::EffectsRack& rack);

// Resets the record to its defaults and reads the tree over them; false, with the record untouched,
// for another type or a tree without "version".
bool readEffectsRackTree (const juce::ValueTree& tree, Model::EffectsRack& rack);

// The eighteen types in the order the keys name them; unknown keys and repeats are dropped and every
// type not named is inserted after its nearest named predecessor in the default order.
Model::EffectsRack::EffectOrder parseEffectOrderKeys (const juce::String& keys);

// Typed readers of the rack tree; each leaves the field unchanged when the property is absent.
bool readRackBoolProperty (const juce::ValueTree& tree, const juce::Identifier& name, bool& field);
bool readRackIntProperty (const juce::ValueTree& tree, const juce::Identifier& name, std::int32_t& field, std::int32_t minimum, std::int32_t maximum);
bool readRackFloatProperty (const juce::ValueTree& tree, const juce::Identifier& name, float& field, float minimum, float maximum);
