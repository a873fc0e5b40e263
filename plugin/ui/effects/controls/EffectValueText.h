#pragma once

#include <juce_core/juce_core.h>

// How a knob of the effects rack shows its value, in the knob and in the info bar.
enum class EffectValueText
{
    percent,
    frequency,
    rate2,
    rate1,
    signedHertz,
    milliseconds,
    attack,
    decibels,
    signedDecibels,
    makeup,
    ratio,
    q,
    semitoneSteps,
    formant,
    springs
};

juce::String formatEffectValue (EffectValueText kind, double value);

// The frequency text of the knobs and of the curve drags: one decimal of kHz from 1000 Hz up,
// whole hertz (truncated) below.
juce::String formatEffectFrequency (double hz);
