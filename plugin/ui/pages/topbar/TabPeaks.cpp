/*
 * Reduces an overview of any length to a fixed number of level bars between 0 and 1.
 */
#include "plugin/ui/pages/topbar/TabPeaks.h"

#include "plugin/core/WaveformPeakSource.h"

#include <algorithm>
#include <cmath>

std::vector<float> TabPeaks::fromPairs (const std::deque<WaveformPeak>& pairs)
{
    const auto n = (int) pairs.size();
    if (n <= 0)
        return {};
    std::vector<float> bars ((size_t) numBars, 0.0f);
    // With 100 pairs each bar takes 2 and the last takes the remaining 34. With 10 pairs each bar
    // takes 1 and the bars past the tenth stay at zero.
    const auto bin = std::max (1, n / numBars);
    for (int k = 0; k < numBars; ++k)
    {
        const auto start = std::min (bin * k, n);
        const auto end = k == numBars - 1 ? n : std::min (bin * (k + 1), n);
        auto peak = 0.0f;
        for (int i = start; i < end; ++i)
        {
            const auto& pair = pairs[(size_t) i];
            peak = std::max ({ peak, std::abs (pair.min), std::abs (pair.max) });
        }
        bars[(size_t) k] = std::isfinite (peak) ? std::min (peak, 1.0f) : 0.0f;
    }
    return bars;
}

std::vector<float> TabPeaks::fromSource (const WaveformPeakSource* source)
{
    if (source == nullptr)
        return {};
    // Held until the bars are built, because fromPairs reads the source's own container by
    // reference.
    const juce::ScopedLock lock (source->getLock());
    return fromPairs (source->getPeaks());
}
