#pragma once

#include "plugin/state/StemCacheTable.h"

#include <cstdint>

// A finished write of a track's stems into the cache: the entry to record when ok, else why the
// stems could not be kept.
struct StemCacheWriteResult
{
    bool ok = false;
    int trackIndex = -1;
    std::uint64_t generation = 0;
    StemCacheTrack entry;
    juce::String error;
};
