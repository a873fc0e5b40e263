#pragma once

#include <cstdint>

// A track's stem job state as the interface and the report read it.
namespace StemJobState
{
constexpr std::int32_t idle = 0;
constexpr std::int32_t processing = 1;
constexpr std::int32_t complete = 2;
constexpr std::int32_t failed = 3;
constexpr std::int32_t tooLong = 4;
constexpr std::int32_t completeOnDisk = 5;
} // namespace StemJobState

// The six stem sources beside a track's playing audio.
namespace StemSlot
{
constexpr int fullMix = 0;
constexpr int vocals = 1;
constexpr int drums = 2;
constexpr int other = 3;
constexpr int bass = 4;
constexpr int combination = 5;
} // namespace StemSlot
