#include "plugin/ui/effects/controls/EffectValueText.h"

#include <cmath>

namespace
{
// Truncates toward zero, so 999.9 Hz reads 999 Hz.
juce::String integerPart (double v) { return juce::String ((juce::int64) std::trunc (v)); }

// Halves go to the even neighbour.
juce::int64 nearest (double v) { return (juce::int64) std::nearbyint (v); }

juce::String fixed (double v, int decimals) { return juce::String (v, decimals); }
} // namespace

juce::String formatEffectFrequency (double hz)
{
    return hz >= 1000.0 ? fixed (hz / 1000.0, 1) + " kHz" : integerPart (hz) + " Hz";
}

juce::String formatEffectValue (EffectValueText kind, double v)
{
    if (! std::isfinite (v))
        return "-";

    switch (kind)
    {
        case EffectValueText::percent:        return juce::String (nearest (v * 100.0)) + "%";
        case EffectValueText::frequency:      return formatEffectFrequency (v);
        case EffectValueText::rate2:          return fixed (v, 2) + " Hz";
        case EffectValueText::rate1:          return fixed (v, 1) + " Hz";
        case EffectValueText::signedHertz:    return (v >= 0.0 ? "+" : "") + integerPart (v) + " Hz";
        case EffectValueText::milliseconds:   return integerPart (v) + " ms";
        case EffectValueText::attack:         return v < 10.0 ? fixed (v, 1) + " ms" : integerPart (v) + " ms";
        case EffectValueText::decibels:       return fixed (v, 1) + " dB";
        case EffectValueText::signedDecibels: return (v >= 0.0 ? "+" : "") + fixed (v, 1) + " dB";
        case EffectValueText::makeup:         return "+" + fixed (v, 1) + " dB";
        case EffectValueText::ratio:          return fixed (v, 1) + ":1";
        case EffectValueText::q:              return "Q " + fixed (v, 2);
        case EffectValueText::semitoneSteps:
        {
            const auto n = nearest (v);
            return (n > 0 ? "+" : "") + juce::String (n) + " st";
        }
        case EffectValueText::formant:        return (v > 0.0 ? "+" : "") + fixed (v, 1) + " st";
        case EffectValueText::springs:
        {
            const auto n = nearest (v);
            return juce::String (n) + (n == 1 ? " Spring" : " Springs");
        }
    }
    return {};
}
