#pragma once

#include <juce_core/juce_core.h>

// The texts the track header shows for a track's values.
struct TrackHeaderTexts
{
    // The pitch class of a key (any integer; negative keys wrap upward) and " maj/min".
    static juce::String keyText (int key);
    // Two decimals: 120 gives "120.00".
    static juce::String sourceTempoText (float bpm);
    // One decimal, "+" before 0 and above: 0 gives "+0.0", -12 gives "-12.0".
    static juce::String signedValueText (float value);
};
