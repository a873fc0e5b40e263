/*
 * Holds the fixed descriptions of the effect types and answers lookups on them. An effect type is
 * used directly as a row index, so the functions that take one check it first and return an empty
 * or false result if it is invalid. Going the other way, a key is searched for row by row.
 */
#include "plugin/state/effects/EffectTypeTable.h"

#include <cstring>

namespace cat = EffectCategories;

// Row order is part of the contract: the position of a row is its type number, so inserting or
// moving one renumbers those after it. Keys must be unique, since the search stops at the first
// match.
const std::array<EffectTypeInfo, numEffectTypes> effectTypeTable { {
    { "filter", "Filter", "Filter", "Low, high, or band pass filter with resonance", cat::filterAndEq, true, false },
    { "distortion", "Distortion", "Distort", "Waveshaping drive from soft warmth to hard clip", cat::driveAndSaturation, true, false },
    { "chorus", "Chorus", "Chorus", "Modulated voices for width and shimmer", cat::modulation, true, false },
    { "delay", "Delay", "Delay", "Echoes with feedback and tone shaping", cat::time, true, false },
    { "reverb", "Reverb", "Reverb", "Hall, spring, or plate space and tail", cat::time, true, false },
    { "eq", "EQ", "EQ", "Eight band equaliser with cut and shelf ends", cat::filterAndEq, false, false },
    { "compressor", "Compressor", "Comp", "Evens out dynamics and adds punch", cat::dynamics, false, false },
    { "tapesat", "Tape Saturation", "Tape", "Warm tape drive with a tone rolloff", cat::driveAndSaturation, true, false },
    { "phaser", "Phaser", "Phaser", "Sweeping notches for movement", cat::modulation, false, false },
    { "flanger", "Flanger", "Flange", "Short swept delay for a jet whoosh", cat::modulation, false, false },
    { "freqshift", "Frequency Shifter", "Shift", "Inharmonic single sideband frequency shift", cat::pitch, false, false },
    { "tremolo", "Tremolo", "Trem", "Rhythmic volume pulsing", cat::modulation, true, false },
    { "autopan", "Auto Pan", "Pan", "Sweeps the sound across the stereo field", cat::modulation, true, false },
    { "lofi", "Lo-Fi", "Lo-Fi", "Sample rate crush for vintage grit", cat::driveAndSaturation, false, false },
    { "air", "Air Enhancer", "Air", "Lifts high frequency detail and sparkle", cat::enhance, false, true },
    { "bitcrush", "Bit Crush", "Crush", "Virtual vintage sampler bit reduction", cat::driveAndSaturation, false, false },
    { "formant", "Formant", "Formant", "Shifts vocal and body resonance without moving pitch", cat::pitch, false, true },
    { "noise", "Noise", "Noise", "Vinyl hiss, surface crackle, and dust clicks", cat::enhance, false, true },
} };

bool isHiddenEffectType (EffectType type) noexcept
{
    // The validity test must come first, as it guards the array access. An invalid type counts as
    // not hidden.
    return isValidEffectType (type) && effectTypeTable[(size_t) type].hidden;
}

juce::String effectDisplayName (EffectType type)
{
    if (! isValidEffectType (type))
        return {};
    return juce::String::fromUTF8 (effectTypeTable[(size_t) type].name);
}

juce::String effectKey (EffectType type)
{
    if (! isValidEffectType (type))
        return {};
    // Built from a plain char pointer, which JUCE expects to be ASCII, so keys should stay ASCII.
    // Display names are decoded as UTF-8 instead.
    return juce::String (effectTypeTable[(size_t) type].key);
}

// Reverses effectKey. The match is exact and case-sensitive: "eq" gives 5, while "EQ", an empty
// key or an unknown one gives noEffectType.
int effectTypeFromKey (const juce::String& key)
{
    const auto utf8 = key.toRawUTF8();
    if (utf8 == nullptr || *utf8 == 0)
        return noEffectType;

    for (int type = 0; type < numEffectTypes; ++type)
        if (std::strcmp (utf8, effectTypeTable[(size_t) type].key) == 0)
            return type;

    return noEffectType;
}

juce::String effectCategoryTitle (int category)
{
    // Indexed by category number, so the order must follow the EffectCategories values. Raising
    // numEffectCategories without adding a title would still compile and leave a null entry.
    static constexpr const char* titles[numEffectCategories] = {
        "Drive & Saturation", "Modulation", "Pitch", "Time", "Enhance", "Filter & EQ", "Dynamics"
    };

    if (category < 0 || category >= numEffectCategories)
        return {};
    return juce::String (titles[category]);
}
