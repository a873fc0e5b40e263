/*
 * Turns each sample into the gain it needs, holds the lowest of these over a window, lets it
 * recover slowly, smooths it and applies it to the delayed signal. The delay and the smoother's
 * span are both derived from the attack time, so that the gain has come down by the time a peak
 * leaves the delay line.
 */
#include "plugin/dsp/effects/dynamics/ChannelLimiter.h"

#include <algorithm>
#include <cmath>

namespace
{
int holdWindowFor (double sampleRate, double attackMs, double holdMs)
{
    return (int) (attackMs * 0.001 * sampleRate) + (int) (holdMs * 0.001 * sampleRate);
}
} // namespace

std::array<int, ChannelLimiter::numStages> ChannelLimiter::stageLengths (int totalSize) noexcept
{
    constexpr double rawRatios[numStages] = { 0.404078562416, 0.334851475794, 0.261069961789 };
    const auto ratioSum = rawRatios[0] + rawRatios[1] + rawRatios[2];
    const auto order = std::max (0, totalSize - 1);

    std::array<int, numStages> lengths {};
    std::array<double, numStages> errors {};
    int truncatedSum = 0;
    for (int i = 0; i < numStages; ++i)
    {
        // Chained boxes span the sum of their lengths minus 2. For 220 the shares of 219 truncate
        // to 88, 73 and 57; the one missing sample goes to the first, which lost most, giving
        // lengths 90, 74 and 58.
        const auto exact = rawRatios[i] / ratioSum * (double) order;
        const auto truncated = (int) exact;
        lengths[(size_t) i] = truncated + 1;
        errors[(size_t) i] = (double) truncated - exact;
        truncatedSum += truncated;
    }

    while (truncatedSum < order)
    {
        int smallest = 0;
        for (int i = 1; i < numStages; ++i)
            if (errors[(size_t) i] < errors[(size_t) smallest])
                smallest = i;
        ++lengths[(size_t) smallest];
        errors[(size_t) smallest] += 1.0;
        ++truncatedSum;
    }
    return lengths;
}

ChannelLimiter::ChannelLimiter (double sampleRate, double attackMs, double holdMs, double releaseMs, double limitToUse)
    : limit (limitToUse),
      delaySamples (std::max (0, (int) (attackMs * 0.001 * sampleRate))),
      releaseCoefficient (1.0 / (releaseMs * 0.001 * sampleRate + 1.0)),
      peakHold (holdWindowFor (sampleRate, std::max (0.0, attackMs), holdMs)),
      smoother { BoxFilter (stageLengths (delaySamples)[0]), BoxFilter (stageLengths (delaySamples)[1]),
                 BoxFilter (stageLengths (delaySamples)[2]) }
{
    // A power of two lets the mask wrap an index that runs below zero: with a delay of 220 the
    // ring is 256, and index 0 reads slot 36.
    std::size_t ring = 1;
    while (ring < (std::size_t) delaySamples + 3)
        ring <<= 1;
    delayLine.assign (ring, 0.0);
    delayMask = ring - 1;
    reset();
}

void ChannelLimiter::reset() noexcept
{
    gain = 1.0;
    peakHold.reset();
    // Filled with unity gain, or the output would fade in from silence.
    for (auto& stage : smoother)
        stage.fill (1.0);
    std::fill (delayLine.begin(), delayLine.end(), 0.0);
    writeIndex = 0;
}

double ChannelLimiter::processSample (double x) noexcept
{
    // A sample that is not a number would otherwise pass at unity gain (|NaN| > limit is false).
    if (! std::isfinite (x))
        x = 0.0;

    const auto magnitude = std::abs (x);
    const auto target = magnitude > limit ? limit / magnitude : 1.0;
    // The window finds a maximum, so negating on both sides yields the minimum.
    const auto held = -peakHold.push (-target);

    const auto released = gain + (held - gain) * releaseCoefficient;
    // A lower held gain takes effect at once; just the way back up is gradual.
    gain = std::min (held, released);

    if (delaySamples == 0)
        return x * gain;

    auto g = gain;
    for (auto& stage : smoother)
        g = stage.process (g);

    delayLine[writeIndex] = x;
    const auto delayed = delayLine[(writeIndex - (std::size_t) delaySamples) & delayMask];
    writeIndex = (writeIndex + 1) & delayMask;
    return delayed * g;
}
