#pragma once

#include "plugin/dsp/stretch/StretchBands.h"

#include <cstdint>
#include <vector>

// A primed stretcher state: everything a TrackStretcher needs to continue bit for bit as the
// stretcher it was captured from, given the same configuration, transpose and random state.
// Capture never allocates, so its storage is reserved beforehand on the message thread
// (TrackStretcher::reserveSnapshot).
struct StretchSnapshot
{
    std::int32_t snapChannels = 0;
    std::int32_t snapBandCount = 0;
    std::int32_t snapWindowSize = 0;
    std::int32_t snapInterval = 0;
    std::int32_t snapOutputRingLength = 0;
    std::int32_t snapInputRingLength = 0;
    std::int32_t snapOutputRingPosition = 0;
    std::int32_t snapInputRingPosition = 0;
    std::int32_t snapValidUntilPlusOne = 0;
    std::int32_t snapLastInputOffset = 0;
    std::int32_t snapSilenceRunSamples = 0;
    bool snapSilenceStartPending = false;
    bool snapSeekPending = false;
    bool snapFreshSinceReset = false;
    float snapSeekStretchFactor = 1.0f;
    std::int32_t snapDrainCount = 0;
    std::vector<float> snapOutputRing;
    std::vector<float> snapInputRing;
    std::vector<BandState> snapBands;
    std::vector<BandPrediction> snapPredictions;
    std::vector<BandMapEntry> snapBandMap;
    double snapInputDrift = 0.0;
    bool snapSplitComputation = false;
};
