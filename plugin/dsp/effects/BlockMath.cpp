/*
 * Tests, fills, scales and mixes float buffers sample by sample. The two tests ask anySample for
 * an offending sample and negate the answer, so an empty buffer passes both. The writing functions
 * split their work at wholeRuns and repeat one formula for the rest, so both copies must change
 * together.
 */
#include "plugin/dsp/effects/BlockMath.h"

#include <cmath>
#include <cstdint>
#include <cstring>

// Every loop below runs over whole runs of runLength samples and then the rest, on pointers the
// function itself declares free of overlap, so that the vectoriser needs no run-time checks.
namespace BlockMath
{
namespace
{
bool isNotFinite (float x) noexcept
{
    // In an IEEE 754 float, all exponent bits set means infinity or NaN. Testing the bits works
    // even where compiler options let arithmetic assume finite values.
    constexpr std::uint32_t exponentBits = 0x7f800000u;
    std::uint32_t bits;
    std::memcpy (&bits, &x, sizeof (bits));
    return (bits & exponentBits) == exponentBits;
}

// Whether test holds for any sample, stopping at the first run in which it does.
template <typename Test>
bool anySample (const float* data, int numSamples, Test test) noexcept
{
    int start = 0;
    for (; start + runLength <= numSamples; start += runLength)
    {
        // Results are merged without leaving the run early, which keeps the inner loop at a fixed
        // length; the exit comes between runs.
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

// With a run length of 8, 21 samples would give 16 and leave five to the tail loop.
int wholeRuns (int numSamples) noexcept { return numSamples - numSamples % runLength; }
} // namespace

bool allFinite (const float* data, int numSamples) noexcept
{
    return ! anySample (data, numSamples, isNotFinite);
}

bool allBelow (const float* data, int numSamples, float level) noexcept
{
    // Written as a negated less-than because comparisons with NaN are false: a NaN sample
    // therefore fails the test, as does one exactly at level.
    return ! anySample (data, numSamples, [level] (float x) { return ! (std::abs (x) < level); });
}

void fill (float* __restrict data, int numSamples, float value) noexcept
{
    const auto whole = wholeRuns (numSamples);
    for (int start = 0; start < whole; start += runLength)
        for (int k = 0; k < runLength; ++k)
            data[start + k] = value;
    for (int i = whole; i < numSamples; ++i)
        data[i] = value;
}

void multiply (float* __restrict data, const float* __restrict by, int numSamples) noexcept
{
    const auto whole = wholeRuns (numSamples);
    for (int start = 0; start < whole; start += runLength)
        for (int k = 0; k < runLength; ++k)
            data[start + k] *= by[start + k];
    for (int i = whole; i < numSamples; ++i)
        data[i] *= by[i];
}

// Shrinks the distance of a gain from 1: input 0.4 with share 0.5 gives 1 - 0.6 * 0.5 = 0.7. Share
// 0 gives 1 and share 1 the input gain.
void scaleDip (float* __restrict out, const float* __restrict in, float share, int numSamples) noexcept
{
    const auto whole = wholeRuns (numSamples);
    for (int start = 0; start < whole; start += runLength)
        for (int k = 0; k < runLength; ++k)
            out[start + k] = 1.0f - (1.0f - in[start + k]) * share;
    for (int i = whole; i < numSamples; ++i)
        out[i] = 1.0f - (1.0f - in[i]) * share;
}

void crossfade (float* __restrict wet, const float* __restrict dry, const float* __restrict g,
                const float* __restrict d, int numSamples) noexcept
{
    const auto whole = wholeRuns (numSamples);
    // d is an optional gain on the dry part alone, tested once so the loops need no branch. With g
    // 0.25, dry 0.8, d 0.5 and wet 0.8 the result is 0.3 + 0.2 = 0.5.
    if (d != nullptr)
    {
        for (int start = 0; start < whole; start += runLength)
            for (int k = start; k < start + runLength; ++k)
                wet[k] = (1.0f - g[k]) * dry[k] * d[k] + g[k] * wet[k];
        for (int i = whole; i < numSamples; ++i)
            wet[i] = (1.0f - g[i]) * dry[i] * d[i] + g[i] * wet[i];
        return;
    }

    for (int start = 0; start < whole; start += runLength)
        for (int k = start; k < start + runLength; ++k)
            wet[k] = (1.0f - g[k]) * dry[k] + g[k] * wet[k];
    for (int i = whole; i < numSamples; ++i)
        wet[i] = (1.0f - g[i]) * dry[i] + g[i] * wet[i];
}

// One weight serves the whole block: for finite samples, 0 replaces wet with dry and 1 leaves wet
// as it is.
void crossfade (float* __restrict wet, const float* __restrict dry, float g, int numSamples) noexcept
{
    const auto whole = wholeRuns (numSamples);
    for (int start = 0; start < whole; start += runLength)
        for (int k = start; k < start + runLength; ++k)
            wet[k] = (1.0f - g) * dry[k] + g * wet[k];
    for (int i = whole; i < numSamples; ++i)
        wet[i] = (1.0f - g) * dry[i] + g * wet[i];
}
} // namespace BlockMath
