/*
 * Reduces audio to min/max bins for drawing and carries the playhead from the audio thread to the
 * view. Peaks are computed without the lock, which is held only while they are stored. The
 * playhead travels through two atomics and reaches the plain fields only when the view applies it.
 */
#include "plugin/core/WaveformPeakSource.h"

#include <algorithm>
#include <cmath>

namespace
{
WaveformPeak peakOver (const juce::AudioBuffer<float>& buffer, int start, int end)
{
    // Both limits start at 0, so a bin holding only 0.2 to 0.5 reports 0 to 0.5.
    WaveformPeak peak;
    if (end <= start)
        return peak;

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        const auto range = juce::FloatVectorOperations::findMinAndMax (buffer.getReadPointer (channel, start),
                                                                       end - start);
        peak.min = std::min (peak.min, range.getStart());
        peak.max = std::max (peak.max, range.getEnd());
    }
    return peak;
}

template <typename Consumer>
void forEachBin (const juce::AudioBuffer<float>& buffer, int first, int end, int bins, Consumer&& consume)
{
    // Needs bins above 0. Ten samples in four bins give size 2, and the last bin covers samples 6
    // to 9. With fewer samples than bins the size is 0: all bins but the last stay flat.
    const int binSize = (end - first) / bins;
    for (int i = 0; i < bins; ++i)
    {
        const int start = first + i * binSize;
        const int stop = (i == bins - 1) ? end : start + binSize;
        consume (peakOver (buffer, start, stop));
    }
}
} // namespace

std::vector<WaveformPeak> computePeakPairs (const juce::AudioBuffer<float>& buffer, int numBins)
{
    std::vector<WaveformPeak> pairs;
    const int samples = buffer.getNumSamples();
    if (samples <= 0 || numBins <= 0)
        return pairs;

    pairs.reserve (static_cast<std::size_t> (numBins));
    forEachBin (buffer, 0, samples, numBins, [&pairs] (WaveformPeak peak) { pairs.push_back (peak); });
    return pairs;
}

// With the default sizes this is (1408 - 5) / (1 + 0) = 1403 bins.
WaveformPeakSource::WaveformPeakSource()
    : numBins (static_cast<int> ((overviewWidth - defaultMargin) / (defaultBarWidth + defaultBarGap)))
{
}

void WaveformPeakSource::setPeaks (const std::vector<WaveformPeak>& pairs)
{
    const juce::ScopedLock guard (lock);

    // Overwrites the shared prefix in place, then trims or appends the rest.
    const auto common = std::min (peaks.size(), pairs.size());
    std::copy (pairs.begin(), pairs.begin() + static_cast<std::ptrdiff_t> (common), peaks.begin());
    if (pairs.size() < peaks.size())
        peaks.resize (pairs.size());
    else
        peaks.insert (peaks.end(), pairs.begin() + static_cast<std::ptrdiff_t> (common), pairs.end());

    dirty = true;
}

void WaveformPeakSource::computeRange (const juce::AudioBuffer<float>& buffer, int firstSample, int endSample)
{
    // A negative start would read before the buffer.
    const int first = std::max (0, firstSample);
    // A range left empty by the clamping returns early and keeps the stored overview.
    const int end = std::min (endSample, buffer.getNumSamples());
    if (end - first <= 0 || numBins <= 0)
        return;

    std::vector<WaveformPeak> pairs;
    pairs.reserve (static_cast<std::size_t> (numBins));
    forEachBin (buffer, first, end, numBins, [&pairs] (WaveformPeak peak) { pairs.push_back (peak); });
    setPeaks (pairs);
}

void WaveformPeakSource::clear()
{
    const juce::ScopedLock guard (lock);
    peaks.clear();
    dirty = true;
}

void WaveformPeakSource::postPlayhead (double position, double length) noexcept
{
    // A zero length counts as position 0, and a non-finite result is replaced before the clamp,
    // which would let NaN through.
    const double fraction = length > 0.0 ? position / length : 0.0;
    pendingPlayheadFraction.store (static_cast<float> (std::clamp (std::isfinite (fraction) ? fraction : 0.0, 0.0, 1.0)));
    // Raised after the fraction is stored, so whoever sees the flag reads that fraction or a newer
    // one.
    playheadPending.store (true);
}

void WaveformPeakSource::applyPendingPlayhead() noexcept
{
    if (! playheadPending.exchange (false) || numBins <= 0)
        return;

    const float pending = pendingPlayheadFraction.load();
    // The fraction is within 0 to 1, so the bar stays within 0 to numBins - 1: 0.5 of 1403 bins
    // gives bar 701.
    const int bar = static_cast<int> (static_cast<float> (numBins - 1) * pending);
    const bool fractionChanged = pending != playheadFraction;
    playheadFraction = pending;

    // The bar starts at -1, so the first post counts as a move even at fraction 0.
    if (bar != playheadBar || fractionChanged)
    {
        playheadBar = bar;
        playheadMoved = true;
    }
}
