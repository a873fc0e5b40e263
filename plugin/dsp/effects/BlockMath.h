#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

// Whole-block tests, fills and mixes the effects chain runs between its units, written as
// straight loops the compiler can turn into vector operations.
namespace BlockMath
{
constexpr int runLength = 64;

// Whether test holds for any sample, looked at a fixed run of samples at a time (a fixed length
// lets the compiler turn the run into a few vector operations) and stopping at the first run
// in which it does.
template <typename Test>
inline bool anySample (const float* data, int numSamples, Test&& test) noexcept
{
    int start = 0;
    for (; start + runLength <= numSamples; start += runLength)
    {
        std::uint32_t found = 0;
        for (int i = 0; i < runLength; ++i)
            found |= test (data[start + i]) ? 1u : 0u;
        if (found != 0)
            return true;
    }
    for (int i = start; i < numSamples; ++i)
        if (test (data[i]))
            return true;
    return false;
}

// False as soon as one sample is infinite or not a number.
inline bool allFinite (const float* data, int numSamples) noexcept
{
    return ! anySample (data, numSamples, [] (float x) {
        constexpr std::uint32_t exponentBits = 0x7f800000u;
        std::uint32_t bits;
        std::memcpy (&bits, &x, sizeof (bits));
        return (bits & exponentBits) == exponentBits;
    });
}

// True when every magnitude is below level; a sample that is not a number never is.
inline bool allBelow (const float* data, int numSamples, float level) noexcept
{
    return ! anySample (data, numSamples, [level] (float x) { return ! (std::abs (x) < level); });
}

inline void fill (float* data, int numSamples, float value) noexcept
{
    int start = 0;
    for (; start + runLength <= numSamples; start += runLength)
        for (int i = 0; i < runLength; ++i)
            data[start + i] = value;
    for (int i = start; i < numSamples; ++i)
        data[i] = value;
}

// wet = (1 - g) * dry * d + g * wet per sample, with wetGains g and dryLevels d (none: 1).
inline void crossfade (float* wet, const float* dry, const float* wetGains, const float* dryLevels, int numSamples) noexcept
{
    if (dryLevels != nullptr)
    {
        for (int i = 0; i < numSamples; ++i)
            wet[i] = (1.0f - wetGains[i]) * dry[i] * dryLevels[i] + wetGains[i] * wet[i];
        return;
    }
    for (int i = 0; i < numSamples; ++i)
        wet[i] = (1.0f - wetGains[i]) * dry[i] + wetGains[i] * wet[i];
}

inline void crossfade (float* wet, const float* dry, float wetGain, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        wet[i] = (1.0f - wetGain) * dry[i] + wetGain * wet[i];
}
} // namespace BlockMath
