/*
 * Checks gain ramps on buffers of ones, where the output shows the gain directly. applyGainRampTo
 * starts from a gain the caller keeps, ramps to a target and stores that target for the next
 * region, while rampBufferGain takes both ends itself.
 */
#include "plugin/engine/shaping/GainRamp.h"
#include "support/AudioThreadGuard.h"

#include <gtest/gtest.h>

using korvo::test::AudioThreadGuard;

namespace
{
    juce::AudioBuffer<float> ones (int numSamples)
    {
        juce::AudioBuffer<float> buffer (2, numSamples);
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 1.0f, numSamples);
        return buffer;
    }

    std::vector<float> channel (const juce::AudioBuffer<float>& buffer, int ch)
    {
        // Two pointers select the vector's range constructor, so this copies the samples.
        return { buffer.getReadPointer (ch), buffer.getReadPointer (ch) + buffer.getNumSamples() };
    }
}

TEST (GainRamp, rampsFromTheStoredGainAndContinuesFromTheNewOne)
{
    auto buffer = ones (8);
    float stored = 0.0f;

    AudioThreadGuard guard;
    applyGainRampTo (buffer, 0, 4, stored, 1.0f);
    applyGainRampTo (buffer, 4, 4, stored, 0.5f);
    EXPECT_EQ (guard.allocations(), 0);
    EXPECT_EQ (guard.locks(), 0);

    // Four steps from 0 to 1 add 0.25 each and stop at 0.75. The target 1.0 first appears as the
    // start of the next ramp, so no gain is repeated at the seam. These fractions are exact in
    // binary, which allows exact comparison.
    const std::vector<float> expected { 0.0f, 0.25f, 0.5f, 0.75f, 1.0f, 0.875f, 0.75f, 0.625f };
    EXPECT_EQ (channel (buffer, 0), expected);
    EXPECT_EQ (channel (buffer, 1), expected);
    EXPECT_EQ (stored, 0.5f);

    applyGainRampTo (buffer, 0, 8, stored, 0.5f);
    EXPECT_EQ (buffer.getSample (0, 1), 0.125f) << "equal gains apply a constant gain";
}

TEST (GainRamp, unityAndEmptyRegionsChangeNothing)
{
    auto buffer = ones (8);
    float stored = 1.0f;
    applyGainRampTo (buffer, 0, 8, stored, 1.0f);
    EXPECT_EQ (channel (buffer, 0), std::vector<float> (8, 1.0f));

    stored = 0.25f;
    applyGainRampTo (buffer, 0, 0, stored, 0.5f);
    applyGainRampTo (buffer, 0, -3, stored, 0.5f);
    EXPECT_EQ (channel (buffer, 0), std::vector<float> (8, 1.0f));
    EXPECT_EQ (stored, 0.25f) << "a gain is stored only once it was applied";
}

TEST (GainRamp, aRegionPartlyOutsideTheBufferKeepsItsSlope)
{
    auto buffer = ones (4);
    // The slope stays 1/8 although two samples fall before the buffer, so index 0 gets 2/8 = 0.25.
    rampBufferGain (buffer, -2, 8, 0.0f, 1.0f);
    EXPECT_EQ (channel (buffer, 0), (std::vector<float> { 0.25f, 0.375f, 0.5f, 0.625f }));

    auto tail = ones (4);
    rampBufferGain (tail, 2, 1000, 1.0f, 0.0f);
    EXPECT_EQ (tail.getSample (1, 2), 1.0f);
    EXPECT_FLOAT_EQ (tail.getSample (1, 3), 0.999f);
    EXPECT_EQ (tail.getSample (1, 1), 1.0f);
}
