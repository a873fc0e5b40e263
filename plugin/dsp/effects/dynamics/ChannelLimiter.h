#pragma once

#include "plugin/dsp/effects/filters/BoxFilter.h"
#include "plugin/dsp/effects/dynamics/SlidingWindowMaximum.h"

#include <array>
#include <cstddef>
#include <vector>

// One channel of the look-ahead limiter: the smallest gain that keeps each sample within the
// limit is held over the look-ahead plus a hold time, released exponentially, smoothed by three
// box filters that together span the look-ahead, and applied to the signal delayed by it.
class ChannelLimiter
{
public:
    static constexpr int numStages = 3;

    ChannelLimiter (double sampleRate, double attackMs, double holdMs = 15.0, double releaseMs = 40.0, double limit = 1.0);

    void reset() noexcept;
    double processSample (double x) noexcept;

    int getDelaySamples() const noexcept { return delaySamples; }
    int getHoldWindow() const noexcept { return peakHold.windowLength(); }
    double getReleaseCoefficient() const noexcept { return releaseCoefficient; }
    double getGain() const noexcept { return gain; }
    int stageLength (int stage) const noexcept { return smoother[(size_t) stage].length(); }

    // Lengths of the smoother stages for a total span of totalSize samples.
    static std::array<int, numStages> stageLengths (int totalSize) noexcept;

private:
    double limit;
    int delaySamples;
    double releaseCoefficient;
    double gain = 1.0;
    SlidingWindowMaximum peakHold;
    std::array<BoxFilter, numStages> smoother;
    std::vector<double> delayLine;
    std::size_t delayMask = 0;
    std::size_t writeIndex = 0;
};
