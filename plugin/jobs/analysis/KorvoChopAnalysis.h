#pragma once

#include "plugin/jobs/analysis/RankedChopPoint.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

// Where a track's chops go: a spectral-flux onset curve of one mono signal, ranked twice into
// 64 cut positions, once on the strong onsets ("Transient") and once in the calm stretches
// between them ("Spacey"). Pure: no thread, no shared state; for worker threads only.
namespace KorvoChopAnalysis
{
using RankedChopList = std::array<RankedChopPoint, rankedChopPointCount>;

// Copied by value to the message thread. Use the lists only when ok is set and cancelled is not.
struct Result
{
    bool ok = false;
    bool cancelled = false;
    RankedChopList transientRanking {};   // sorted by position, ties by priority
    RankedChopList spaceyRanking {};
    std::int32_t numRealTransients = 0;   // entries found in the signal; the rest are grid points
    std::int32_t numRealSpaceyPoints = 0;
};

// The parts of an analysis that poll for cancellation, in the order they run.
enum class Stage
{
    onsetCurve,
    transientCandidates,
    transientSelection,
    spaceyCandidates,
    spaceySelection
};

// Asked before every frame, candidate frame and selection step; true stops the analysis.
using CancelPoll = std::function<bool (Stage)>;

// A signal as one or more channels of equal length. The analysis hears their mean, mixed a frame
// at a time as it is read, so a long stereo track needs no mono copy beside it; the channels must
// stay readable and unchanged until the analysis returns.
struct Channels
{
    std::vector<const float*> data;
    std::int64_t length = 0;
};

// cancelFlag may be null. Samples that are not finite numbers are read as silence. An empty
// signal or a sample rate that is not a finite number above 0 gives a result that is not ok.
Result analyze (const Channels& signal, double sampleRate, const std::atomic<bool>* cancelFlag);
Result analyze (const Channels& signal, double sampleRate, const CancelPoll& shouldCancel);

// One channel.
Result analyze (const std::vector<float>& samples, double sampleRate, const std::atomic<bool>* cancelFlag);
Result analyze (const std::vector<float>& samples, double sampleRate, const CancelPoll& shouldCancel);
} // namespace KorvoChopAnalysis
