#pragma once

#include "plugin/state/AtomicValue.h"

#include <juce_data_structures/juce_data_structures.h>

namespace Model
{
// The sampler's fade and crossfade times, in seconds. The engine takes them once per block; the
// five fields are stored one after the other, so for one block it may see some new and some old.
struct SamplerEngineConfig
{
    static constexpr float maxChopFadeInSeconds = 0.5f;
    static constexpr float maxChopFadeOutSeconds = 0.5f;
    static constexpr float maxDeclickFadeSeconds = 0.1f;
    static constexpr float maxLoopCrossfadeSeconds = 0.1f;
    static constexpr float maxRetriggerCrossfadeSeconds = 0.05f;

    AtomicValue<float> chopFadeInSeconds { 0.0f };
    AtomicValue<float> chopFadeOutSeconds { 0.005f };
    AtomicValue<float> declickFadeSeconds { 0.015f };
    AtomicValue<float> loopCrossfadeSeconds { 0.003f };
    AtomicValue<float> retriggerCrossfadeSeconds { 0.005f };
};

bool operator== (const SamplerEngineConfig&, const SamplerEngineConfig&);
} // namespace Model

juce::ValueTree writeSamplerEngineConfigTree (const Model::SamplerEngineConfig&);

// Reads every property that is present and clamps all five fields to their ranges; true only when
// all five were present.
bool readSamplerEngineConfigTree (const juce::ValueTree&, Model::SamplerEngineConfig&);
