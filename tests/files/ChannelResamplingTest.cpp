/*
 * Checks resampleChannelLagrange in two ways: nearly equal rates must give a plain copy padded
 * with zeros, and a sine converted from 48 kHz to 44.1 kHz must keep its frequency and level. Each
 * test sizes the output itself and passes both counts and both rates with the raw pointers.
 */
#include "plugin/files/ChannelResampling.h"

#include <gtest/gtest.h>

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <vector>

TEST (ResampleChannelLagrange, RatesEqualToTheLastPlaceCopyAndPadWithSilence)
{
    struct Case
    {
        double inputRate;
        double outputRate;
        bool copies;
    };
    // The second rate is the next double above 44100, which must still count as equal; a
    // difference of 1 Hz must not.
    const Case cases[] = {
        { 44100.0, 44100.0, true },
        { 44100.0, std::nextafter (44100.0, 1.0e9), true },
        { 44100.0, 44101.0, false },
    };

    const std::vector<float> input { 0.5f, -0.25f, 0.75f, 0.125f, -1.0f, 0.3f };

    for (const auto& c : cases)
    {
        // Six samples go in and nine are requested, so indices 6 to 8 are padding. The fill value
        // 9.0 lies outside the input's range and marks any slot left unwritten.
        std::vector<float> output (9, 9.0f);
        resampleChannelLagrange (input.data(), (int) input.size(), c.inputRate, output.data(), (int) output.size(), c.outputRate);

        bool identical = true;
        for (size_t i = 0; i < input.size(); ++i)
            identical = identical && output[i] == input[i];

        EXPECT_EQ (identical, c.copies) << c.inputRate << " -> " << c.outputRate;

        if (c.copies)
        {
            EXPECT_EQ (output[6] + output[7] + output[8], 0.0f);
        }

        for (auto value : output)
            EXPECT_NE (value, 9.0f); // every requested sample written
    }
}

TEST (ResampleChannelLagrange, ASineKeepsItsPitchAcrossRates)
{
    constexpr double inRate = 48000.0, outRate = 44100.0, frequency = 1000.0;
    constexpr int inCount = 4800;
    // 4800 * 44100 / 48000 gives 4410 output samples.
    const int outCount = (int) std::lround (inCount * outRate / inRate);
    std::vector<float> input (inCount);

    for (int i = 0; i < inCount; ++i)
        input[(size_t) i] = (float) std::sin (2.0 * juce::MathConstants<double>::pi * frequency * i / inRate);

    std::vector<float> output ((size_t) outCount);
    resampleChannelLagrange (input.data(), inCount, inRate, output.data(), outCount, outRate);

    // The interpolator's fixed delay is part of its contract; the pitch and level must hold.
    const double delay = juce::LagrangeInterpolator().getBaseLatency();
    double worst = 0.0;

    for (int j = 100; j < outCount - 100; ++j)
    {
        // Output sample j lies at input position j * 48000 / 44100, less the delay: j = 441 maps
        // to 480 - delay. The loop leaves out 100 samples at each end, where the interpolator
        // lacks real neighbours.
        const double t = j * inRate / outRate - delay;
        const double expected = std::sin (2.0 * juce::MathConstants<double>::pi * frequency * t / inRate);
        worst = std::max (worst, std::abs (output[(size_t) j] - expected));
    }

    EXPECT_LT (worst, 2.0e-3);
}
