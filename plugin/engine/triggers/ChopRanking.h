#pragma once

#include "plugin/state/chops/ChopPoints.h"

// The 64-point ranking that a track's stem mode cuts from: the spacey list (calm gaps) or the
// transient list (strong hits) of the stem, the cached combination or, whenever that has no
// usable ranking, the full mix.
const ChopPointList& chopRankingForStemMode (const Model::ChopPoints& chopPoints, int stemMode, bool spacey) noexcept;

// Replaces the current points by a new analysis while keeping the user's locked and frozen
// points: each pinned point takes the place of the least important unpinned new point. The
// result is sorted by position, ties by priority.
void mergePinnedChopPoints (ChopPointList& current, const ChopPointList& newPoints) noexcept;
