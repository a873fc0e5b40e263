/*
 * Maps integer codes to fixed strings: row labels share one bounds-checked table lookup, while the
 * equaliser labels come from direct comparisons.
 */
#include "plugin/core/diagnostics/PatternLabels.h"

#include <array>

namespace
{
template <std::size_t size>
juce::String labelAt (const std::array<const char*, size>& labels, int index)
{
    // Both ends are tested while index is still signed; -1 cast to std::size_t would become a huge
    // position. The size comes from the table's own type.
    if (index < 0 || index >= static_cast<int> (size))
        return {};
    return labels[static_cast<std::size_t> (index)];
}
} // namespace

juce::String PatternLabels::drumRowLabel (int index)
{
    static constexpr std::array<const char*, 4> labels { "CYMB", "SNR", "KICK", "BASS" };
    return labelAt (labels, index);
}

juce::String PatternLabels::metronomeRowLabel (int index)
{
    static constexpr std::array<const char*, 2> labels { "ACC", "BEAT" };
    return labelAt (labels, index);
}

juce::String PatternLabels::eqBandShapeLabel (int shape)
{
    if (shape == 0)
        return "C";
    if (shape == 1)
        return "S";
    return "B";
}

juce::String PatternLabels::eqBandSlopeLabel (int shape, int slope)
{
    if (shape != 0)
        return {};
    return slope == 1 ? "24" : "12";
}
