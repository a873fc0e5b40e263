#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

// Whole-block tests, fills and mixes the effects chain runs between its units. They work in runs
// of a fixed length: the compiler turns a loop of a known length over buffers that do not
// overlap into vector operations, where a loop of any length stays one sample at a time.
namespace BlockMath
{
constexpr int runLength = 64;

// body (i) for every i below numSamples, in whole runs and then the rest.
template <typename Body>
inline void inRuns (int numSamples, Body&& body) noexcept
{
    int start = 0;
    for (; start + runLength <= numSamples; start += runLength)
        for (int k = 0; k < runLength; ++k)
            body (start + k);
    for (int i = start; i < numSamples; ++i)
        body (i);
}

// Whether test holds for any sample, stopping at the first run in which it does.
template <typename Test>
inline bool anySample (const float* data, int numSamples, Test&& test) noexcept
{
    int start = 0;
    for (; start + runLength <= numSamples; start += runLength)
    {
        std::uint32_t found = 0;
        for (int k = 0; k < runLength; ++k)
            found |= test (data[start + k]) ? 1u : 0u;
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

inline void fill (float* __restrict data, int numSamples, float value) noexcept
{
    inRuns (numSamples, [=] (int i) { data[i] = value; });
}

inline void multiply (float* __restrict data, const float* __restrict by, int numSamples) noexcept
{
    inRuns (numSamples, [=] (int i) { data[i] *= by[i]; });
}

// wet = (1 - g) * dry * d + g * wet per sample, with wetGains g and dryLevels d (none: 1).
// No two of the buffers may overlap.
inline void crossfade (float* __restrict wet, const float* __restrict dry, const float* __restrict wetGains,
                       const float* __restrict dryLevels, int numSamples) noexcept
{
    if (dryLevels != nullptr)
        inRuns (numSamples, [=] (int i) { wet[i] = (1.0f - wetGains[i]) * dry[i] * dryLevels[i] + wetGains[i] * wet[i]; });
    else
        inRuns (numSamples, [=] (int i) { wet[i] = (1.0f - wetGains[i]) * dry[i] + wetGains[i] * wet[i]; });
}

inline void crossfade (float* __restrict wet, const float* __restrict dry, float wetGain, int numSamples) noexcept
{
    inRuns (numSamples, [=] (int i) { wet[i] = (1.0f - wetGain) * dry[i] + wetGain * wet[i]; });
}
} // namespace BlockMath
