/*
 * Checks the block-wise float helpers against plain per-sample code. The finite and below-level
 * tests are compared with two reference loops over many block lengths, positions and odd values,
 * and the crossfades with their formula. The crossfade results must match exactly, so a rewrite
 * that rounds differently fails here.
 */
#include "plugin/dsp/effects/BlockMath.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
// The per-sample loops the block tests replace.
bool finiteBySum (const std::vector<float>& data)
{
    // A finite sample times zero adds zero, while a NaN or an infinity gives NaN. That NaN stays
    // in the sum and makes the final comparison false.
    float sum = 0.0f;
    for (const auto x : data)
        sum += x * 0.0f;
    return sum == 0.0f;
}

bool belowOneByOne (const std::vector<float>& data, float level)
{
    // The negated less-than also rejects a NaN, for which every ordered comparison is false. A
    // sample equal to the level does not count as below it.
    for (const auto x : data)
        if (! (std::abs (x) < level))
            return false;
    return true;
}
} // namespace

// One odd sample anywhere in blocks shorter than, as long as and longer than a run decides both
// tests as the per-sample loops did.
TEST (BlockMath, FiniteAndBelowTestsAgreeWithThePerSampleLoops)
{
    constexpr float level = 1.0e-9f;
    // The level and its negative must fail the below test, and 0.99e-9 just passes.
    const std::array<float, 9> odd { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                     -std::numeric_limits<float>::infinity(), level, -level, 0.99e-9f,
                                     std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::max(), -1.0f };
    const int run = BlockMath::runLength;

    for (const auto length : { 1, 5, run - 1, run, run + 1, 2 * run + 7, 512 })
    {
        for (const auto at : { 0, length / 2, length - 1 })
        {
            for (const auto value : odd)
            {
                // With 0.5 the block is never below the level, whatever the odd sample is; the two
                // smaller values leave the decision to that sample.
                for (const auto background : { 0.0f, 1.0e-10f, 0.5f })
                {
                    std::vector<float> data ((size_t) length, background);
                    data[(size_t) at] = value;
                    const auto where = ::testing::Message() << "length " << length << " at " << at << " value " << value
                                                            << " background " << background;
                    EXPECT_EQ (BlockMath::allFinite (data.data(), length), finiteBySum (data)) << where;
                    EXPECT_EQ (BlockMath::allBelow (data.data(), length, level), belowOneByOne (data, level)) << where;
                }
            }
        }
    }
    EXPECT_TRUE (BlockMath::allFinite (nullptr, 0));
    EXPECT_TRUE (BlockMath::allBelow (nullptr, 0, level));
}

// The mixes give what the per-sample form (1 - g) * dry * d + g * wet gave, with d = 1 when the
// dry level is left out.
TEST (BlockMath, CrossfadesMatchThePerSampleForm)
{
    constexpr int n = 300;
    std::vector<float> dry (n), wet (n), gains (n), levels (n);
    for (int i = 0; i < n; ++i)
    {
        dry[(size_t) i] = std::sin (0.37f * (float) i);
        wet[(size_t) i] = std::cos (0.11f * (float) i) * 0.7f;
        gains[(size_t) i] = (float) i / (float) n;
        levels[(size_t) i] = 1.0f - 0.6f * (float) i / (float) n;
    }

    for (const bool withLevels : { false, true })
    {
        // The crossfade overwrites the wet signal in place, so it works on a copy and the original
        // stays for the formula.
        auto mixed = wet;
        BlockMath::crossfade (mixed.data(), dry.data(), gains.data(), withLevels ? levels.data() : nullptr, n);
        for (int i = 0; i < n; ++i)
        {
            const auto g = gains[(size_t) i];
            const auto d = withLevels ? levels[(size_t) i] : 1.0f;
            // Exact equality, so the order of the multiplications matters as well as the result.
            ASSERT_EQ (mixed[(size_t) i], (1.0f - g) * dry[(size_t) i] * d + g * wet[(size_t) i]) << i;
        }
    }

    auto mixed = wet;
    BlockMath::crossfade (mixed.data(), dry.data(), 0.3f, n);
    for (int i = 0; i < n; ++i)
        ASSERT_EQ (mixed[(size_t) i], (1.0f - 0.3f) * dry[(size_t) i] + 0.3f * wet[(size_t) i]) << i;
}
