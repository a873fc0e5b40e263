#pragma once

#include "plugin/state/AtomicText.h"
#include "plugin/state/AtomicValue.h"

#include <juce_data_structures/juce_data_structures.h>

#include <cstdint>

// The property readers every state-tree reader is built from. Each returns true when the tree is
// valid and carries the property; a missing property leaves the destination as it was. Values
// convert as juce::var converts them, so a property that arrives as text (after an XML round
// trip) is parsed. A non-finite number leaves the destination unchanged but still counts as
// present.
namespace StateTree
{
// The common gate of every reader: a valid tree of that type that carries "version".
bool isVersionedTree (const juce::ValueTree& tree, const juce::Identifier& type);

// juce::var's conversions, made total: the framework's own overflow on huge or crafted numbers
// (an exponent of many digits, "-2147483648", a double beyond the int range), while these
// saturate. Text is parsed locale-independently.
bool toBool (const juce::var& value);
std::int32_t toInt32 (const juce::var& value);
std::int64_t toInt64 (const juce::var& value);
double toDouble (const juce::var& value);

extern const juce::Identifier version;
} // namespace StateTree

bool readStringProperty (const juce::ValueTree& tree, const juce::Identifier& name, AtomicText& field);
bool readStringProperty (const juce::ValueTree& tree, const juce::Identifier& name, juce::String& field);

bool readBoolPropertyAtomic (const juce::ValueTree& tree, const juce::Identifier& name, AtomicValue<bool>& field);
bool readIntPropertyAtomic (const juce::ValueTree& tree, const juce::Identifier& name, AtomicValue<std::int32_t>& field);
bool readFloatPropertyAtomic (const juce::ValueTree& tree, const juce::Identifier& name, AtomicValue<float>& field);

bool readBoolProperty (const juce::ValueTree& tree, const juce::Identifier& name, bool& field);
bool readIntProperty (const juce::ValueTree& tree, const juce::Identifier& name, std::int32_t& field);
bool readInt64Property (const juce::ValueTree& tree, const juce::Identifier& name, std::int64_t& field);
bool readDoubleProperty (const juce::ValueTree& tree, const juce::Identifier& name, double& field);
bool readFloatProperty (const juce::ValueTree& tree, const juce::Identifier& name, float& field);
