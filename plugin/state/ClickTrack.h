#pragma once

#include "plugin/state/AtomicValue.h"

#include <juce_data_structures/juce_data_structures.h>

namespace Model
{
// The metronome and drum machine's run switch, own tempo and gain. The reader does not clamp:
// the commands that edit the values and the render keep their ranges.
struct ClickTrack
{
    AtomicValue<bool> enabled { false };
    AtomicValue<float> bpm { 120.0f };
    AtomicValue<float> volume { 0.6f };
};

bool operator== (const ClickTrack&, const ClickTrack&);
} // namespace Model

juce::ValueTree writeClickTrackTree (const Model::ClickTrack&);
bool readClickTrackTree (const juce::ValueTree&, Model::ClickTrack&);
