/*
 * Looks up the bit depths that the JUCE format behind an export key reports, and picks from them
 * the depth closest to a wish without going below it where that is possible.
 */
#include "plugin/engine/ExportBitDepths.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>

namespace
{
    constexpr int fixedFormatDepth = 24;
    constexpr int defaultDepth = 16;

    std::vector<int> toVector (const juce::Array<int>& depths)
    {
        return { depths.begin(), depths.end() };
    }
}

FormatBitDepths exportFormatBitDepths (const juce::String& formatKey)
{
    if (formatKey == "ogg" || formatKey == "mp3" || formatKey == "opus")
        return { {}, true };
    if (formatKey == "aiff")
        return { toVector (juce::AiffAudioFormat().getPossibleBitDepths()), false };
    if (formatKey == "flac")
        return { toVector (juce::FlacAudioFormat().getPossibleBitDepths()), false };
    return { toVector (juce::WavAudioFormat().getPossibleBitDepths()), false };
}

int chooseExportBitDepth (const juce::String& formatKey, int requestedDepth, int fallbackDepth)
{
    const auto format = exportFormatBitDepths (formatKey);
    if (format.fixedDepth)
        return fixedFormatDepth;

    // Zero or a negative depth counts as not chosen, for the request and the fallback alike.
    auto wanted = requestedDepth > 0 ? requestedDepth : fallbackDepth;
    if (wanted <= 0)
        wanted = defaultDepth;

    const auto& depths = format.possibleBitDepths;
    if (depths.empty() || std::find (depths.begin(), depths.end(), wanted) != depths.end())
        return wanted;

    // The first match is the next larger depth because the list ascends. With 16 and 24 on offer,
    // 20 gives 24, and 32 finds nothing larger and also gives 24.
    const auto larger = std::find_if (depths.begin(), depths.end(), [wanted] (int depth) { return depth >= wanted; });
    return larger != depths.end() ? *larger : depths.back();
}
