/*
 * Holds a fixed table of note and bar lengths, looks rows up by id and builds the caption that
 * joins a row's short label with the tempo.
 */
#include "plugin/ui/waveform/MusicalLength.h"

#include <cmath>

const std::array<MusicalLength, 9>& MusicalLength::table() noexcept
{
    static const std::array<MusicalLength, 9> rows { {
        { 0, "1/16", "1/16 Note", 0.25 },
        { 1, "1/8T", "1/8 Triplet", 1.0 / 3.0 },
        { 2, "1/8", "1/8 Note", 0.5 },
        { 3, "1 Beat (Quarter of a Bar)", "1 Beat", 1.0 },
        { 4, "2 Beats (Half a Bar)", "2 Beats", 2.0 },
        { 5, "1 Bar", "1 Bar", 4.0 },
        { 6, "2 Bars", "2 Bars", 8.0 },
        { 7, "4 Bars", "4 Bars", 16.0 },
        { 8, "8 Bars", "8 Bars", 32.0 },
    } };
    return rows;
}

const MusicalLength& findMusicalLength (std::int32_t id) noexcept
{
    for (const auto& row : MusicalLength::table())
        if (row.id == id)
            return row;
    // defaultId is used here as an array position, which picks the right row as long as ids match
    // their order in the table.
    return MusicalLength::table()[static_cast<std::size_t> (MusicalLength::defaultId)];
}

juce::String formatFrameLabel (int lengthId, float bpm)
{
    if (lengthId < 0)
        return {};
    // The float's own value decides, and the bound is inclusive: 119.95f is 119.9499969... and so
    // keeps its decimal, while 119.96 reads as 120.
    const auto tempo = static_cast<double> (std::isfinite (bpm) ? bpm : 0.0f);
    // A NaN or infinite bpm has become 0 by now and reads "0 BPM"; 120.04 lies 0.04 from 120 and
    // prints as 120, while 120.3 keeps its decimal.
    const auto whole = std::round (tempo);
    const auto tempoText = std::abs (tempo - whole) <= 0.05 ? juce::String (static_cast<juce::int64> (whole))
                                                            : juce::String (tempo, 1);
    return juce::String (findMusicalLength (lengthId).frameLabel) + " @ " + tempoText + " BPM";
}
