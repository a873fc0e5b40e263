#pragma once

#include "plugin/core/WaveformPeak.h"

#include <deque>
#include <vector>

class WaveformPeakSource;

// The 34 level bars of a track tab, taken from the track's overview peaks rather than from the
// engine's audio, which the audio thread may swap or free while the message thread reads it.
struct TabPeaks
{
    static constexpr int numBars = 34;

    // Each bar is the largest magnitude of its share of the overview's pairs; the last bar takes
    // the remainder. Empty when there are no pairs.
    static std::vector<float> fromPairs (const std::deque<WaveformPeak>& pairs);
    static std::vector<float> fromSource (const WaveformPeakSource*);
};
