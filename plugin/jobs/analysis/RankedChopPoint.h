#pragma once

#include <cstdint>

// Length of every ranked list an analysis produces: enough for the largest chop count.
constexpr int rankedChopPointCount = 64;

// One cut position of a ranked list; a chop count of n cuts at the points of priority <= n.
struct RankedChopPoint
{
    float positionPercent = 0.0f;   // of the analysed signal's length, in [0, 100)
    std::int32_t priority = 0;      // 1 for the first choice; 1..64 each once in a complete list
};
