/*
 * Reduces audio to min/max peaks per 64-sample block, then halves the block count level by level
 * until one block is left. A Builder fills the finest level, the constructor takes it over and
 * stacks the coarser ones, and peaksForRange splits a window into bars that exactPeak answers.
 * exactPeak combines stored blocks in the middle of a bar with samples read at its edges, so the
 * caller has to hand in the same audio again.
 */
#include "plugin/ui/waveform/PeakPyramid.h"

#include <algorithm>
#include <cmath>

namespace
{
void widen (WaveformPeak& into, const WaveformPeak& p) noexcept
{
    into.min = std::min (into.min, p.min);
    into.max = std::max (into.max, p.max);
}
} // namespace

PeakPyramid::Audio PeakPyramid::Audio::of (const juce::AudioBuffer<float>& buffer) noexcept
{
    Audio audio;
    audio.channels = std::min (buffer.getNumChannels(), maxChannels);
    audio.samples = buffer.getNumSamples();
    for (int c = 0; c < audio.channels; ++c)
        audio.data[(size_t) c] = buffer.getReadPointer (c);
    return audio;
}

PeakPyramid::Builder::Builder (int samples) : numSamples (std::max (0, samples))
{
    // Rounds up so a short last block gets its own entry: 130 samples give (130 + 63) / 64 = 3
    // blocks.
    finest.resize (static_cast<std::size_t> ((numSamples + baseBlock - 1) / baseBlock));
}

void PeakPyramid::Builder::add (const Audio& audio, int count)
{
    const auto end = std::min (numSamples, added + std::max (0, count));
    // added stays put on a mismatch; a builder left incomplete this way yields an empty pyramid.
    if (audio.channels <= 0 || audio.samples != numSamples)
        return;
    for (auto from = static_cast<juce::int64> (added); from < end; from += baseBlock)
        finest[static_cast<std::size_t> (from / baseBlock)] = samplesPeak (audio, from, std::min<juce::int64> (from + baseBlock, numSamples));
    added = end;
}

PeakPyramid::PeakPyramid (const Audio& audio) : PeakPyramid ([&audio] {
    Builder built (audio.channels > 0 ? audio.samples : 0);
    built.add (audio, audio.samples);
    return built;
}())
{
}

PeakPyramid::PeakPyramid (Builder&& built)
{
    if (! built.isComplete() || built.numSamples <= 0)
        return;
    numSamples = built.numSamples;
    levels.push_back (std::move (built.finest));
    while (levels.back().size() > 1)
    {
        const auto& below = levels.back();
        std::vector<WaveformPeak> next ((below.size() + 1) / 2);
        for (std::size_t b = 0; b < next.size(); ++b)
        {
            next[b] = below[2 * b];
            // An odd last block has no partner and is carried up unchanged.
            if (2 * b + 1 < below.size())
                widen (next[b], below[2 * b + 1]);
        }
        // Pushed after the last read of below, since growing levels can invalidate that reference.
        levels.push_back (std::move (next));
    }
}

std::size_t PeakPyramid::getBytesHeld() const noexcept
{
    std::size_t bytes = 0;
    for (const auto& level : levels)
        bytes += level.capacity() * sizeof (WaveformPeak);
    return bytes;
}

WaveformPeak PeakPyramid::samplesPeak (const Audio& audio, juce::int64 from, juce::int64 to) noexcept
{
    WaveformPeak peak;
    if (to <= from)
        return peak;
    for (int channel = 0; channel < audio.channels; ++channel)
    {
        const auto range = juce::FloatVectorOperations::findMinAndMax (audio.data[(size_t) channel] + from, static_cast<int> (to - from));
        peak.min = std::min (peak.min, range.getStart());
        peak.max = std::max (peak.max, range.getEnd());
    }
    return peak;
}

WaveformPeak PeakPyramid::exactPeak (const Audio& audio, juce::int64 from, juce::int64 to) const noexcept
{
    if (to - from <= 2 * baseBlock)
        return samplesPeak (audio, from, to);
    // The coarsest level with a whole block inside the range covers the middle; the two rests are
    // shorter than one of its blocks and go one level finer each time.
    auto level = 0;
    // For 10..300 the length 290 allows level 1 (2 * 128 <= 290) but not level 2 (2 * 256): block
    // 1, samples 128..255, comes from the level, and 10..128 and 256..300 are read as samples.
    while (level + 1 < getNumLevels() && (static_cast<juce::int64> (baseBlock) << (level + 1)) * 2 <= to - from)
        ++level;
    const auto block = static_cast<juce::int64> (baseBlock) << level;
    const auto a = (from + block - 1) / block;
    const auto b = to / block;
    const auto& blocks = levels[static_cast<std::size_t> (level)];
    auto peak = exactPeak (audio, from, a * block);
    for (auto k = a; k < b; ++k)
        widen (peak, blocks[static_cast<std::size_t> (k)]);
    widen (peak, exactPeak (audio, b * block, to));
    return peak;
}

std::vector<WaveformPeak> PeakPyramid::peaksForRange (const Audio& audio, float startPercent, float endPercent, int barCount) const
{
    std::vector<WaveformPeak> bars;
    if (numSamples <= 0 || audio.channels <= 0 || audio.samples != numSamples || barCount <= 0 || ! std::isfinite (startPercent) || ! std::isfinite (endPercent))
        return bars;
    const auto lo = std::clamp (static_cast<double> (std::min (startPercent, endPercent)) / 100.0, 0.0, 1.0);
    const auto hi = std::clamp (static_cast<double> (std::max (startPercent, endPercent)) / 100.0, 0.0, 1.0);
    const auto first = static_cast<juce::int64> (std::floor (lo * numSamples));
    // Widened to at least one sample; a window lying wholly at 100 % starts at numSamples, gets
    // span 0 and returns no bars.
    const auto end = std::max (static_cast<juce::int64> (std::ceil (hi * numSamples)), first + 1);
    const auto span = std::min<juce::int64> (end, numSamples) - first;
    if (span <= 0)
        return bars;

    bars.resize (static_cast<std::size_t> (barCount));
    for (int i = 0; i < barCount; ++i)
    {
        const auto from = first + span * i / barCount;
        // With more bars than samples, neighbouring bars share a sample rather than come out
        // empty: 3 samples over 6 bars give bars 0 and 1 both sample 0.
        const auto to = std::max (first + span * (i + 1) / barCount, from + 1);
        bars[static_cast<std::size_t> (i)] = exactPeak (audio, from, std::min<juce::int64> (to, numSamples));
    }
    return bars;
}
