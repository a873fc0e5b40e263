#pragma once

#include "plugin/state/chops/ChopPoints.h"
#include "plugin/state/chops/SavedChops.h"

#include <array>
#include <cstdint>
#include <vector>

constexpr int maxActiveChopPositions = numChopPoints;

using ChopPositionArray = std::array<double, maxActiveChopPositions>;

// One chop as samples of a track's audio, end exclusive.
struct ChopRange
{
    std::int32_t start = 0;
    std::int32_t end = 0;
};

bool operator== (const ChopRange&, const ChopRange&);

// Maps a chop position in percent of the audio to a sample index in [0, length]; a
// non-finite percent maps to 0 so that a corrupt position never indexes outside the audio.
int percentToSampleIndex (double percent, int length) noexcept;

// A first position above this gets a chop of its own from the start of the audio. The value is the
// single-precision 0.01 so that every part of the engine counts the same chops.
constexpr double leadingChopThresholdPercent = static_cast<double> (0.01f);

bool hasLeadingChop (double firstPositionPercent) noexcept;

// True when the position lies strictly inside one of the pool's saved chops.
bool isInsideSavedChop (const Model::SavedChops& savedChops, double positionPercent) noexcept;

// The positions that cut a track into chops for a chop count, in list order: every pinned point,
// and every point the count makes active that no saved chop already covers. Nothing until the
// analysis is valid. For the message thread and jobs.
std::vector<double> collectActiveChopPositions (const Model::ChopPoints& chopPoints,
                                                const Model::SavedChops& savedChops,
                                                int chopCount);

// The audio thread's form of the same: writes into the caller's array, stops when it is full and
// returns how many positions it holds.
int collectActiveChopPositions (const Model::ChopPoints& chopPoints,
                                const Model::SavedChops& savedChops,
                                int chopCount,
                                ChopPositionArray& out) noexcept;

// The sample ranges of the chops between ascending positions, with a leading chop from the
// start when the first position leaves room for one; empty ranges are left out.
std::vector<ChopRange> chopRangesFromPercents (const std::vector<double>& sortedPositions, int length);
