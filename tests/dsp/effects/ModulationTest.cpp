/*
 * Checks the modulation effects against figures that can be worked out by hand: shifted
 * frequencies, LFO gains at known phases, delay ranges and all-pass magnitudes. Most tests build a
 * rack with one effect on, run a sine, a constant or an impulse through a prepared chain and read
 * the result; the phaser tests drive KorvoPhaser directly. Gains and delays are read at fixed
 * sample positions, so the checks rely on a new chain starting its LFO at phase 0.
 */
#include "ChainTestHelpers.h"
#include "EffectsTestSignals.h"

#include "plugin/dsp/effects/KorvoPhaser.h"

#include <gtest/gtest.h>

using namespace effects_test;

namespace
{
constexpr double fs = 48000.0;
}

TEST (FrequencyShifter, ShiftsASineDownAndSuppressesTheOtherSideband)
{
    struct Case
    {
        // A positive shift moves the tone down: 100 turns 1000 Hz into 900, with the unwanted
        // sideband mirrored at 1100. A shift of -250 gives 1250 and 750.
        float shiftHz;
        double wanted, image;
    };
    for (const auto c : { Case { 100.0f, 900.0, 1100.0 }, Case { -250.0f, 1250.0, 750.0 } })
    {
        auto chain = preparedChain (rackWithOnly (EffectTypes::freqshift, [&] (auto& r) { r.FreqShiftHz = c.shiftHz; }), fs, 512, 1);
        auto buffer = sine (1, 48000, 1000.0, fs, 0.5f);
        processInBlocks (buffer, [] { return 512; }, [&] (auto& b) { chain->process (b); });

        // The first 8000 samples are left out so that the start-up does not count. The 32768
        // measured end at 40768, inside the 48000 available.
        const auto* settled = buffer.getReadPointer (0) + 8000;
        const auto n = 32768;
        const auto wanted = toneAmplitude (settled, n, c.wanted, fs);
        const auto image = toneAmplitude (settled, n, c.image, fs);
        const auto original = toneAmplitude (settled, n, 1000.0, fs);

        EXPECT_NEAR (wanted, 0.5, 0.01) << c.shiftHz;
        // -45 dB allows the image about 0.0028 beside a wanted tone of 0.5; the -60 dB below
        // allows the original 0.0005.
        EXPECT_LT (toDb (image / wanted), -45.0) << c.shiftHz;
        EXPECT_LT (toDb (original / wanted), -60.0) << c.shiftHz;
    }
}

TEST (FrequencyShifter, ZeroShiftIsAnAllPassOfTheInput)
{
    auto chain = preparedChain (rackWithOnly (EffectTypes::freqshift), fs, 512, 1);
    for (const double hz : { 200.0, 1000.0, 5000.0 })
    {
        // Clears what the previous tone left behind, which would otherwise leak into this
        // measurement.
        chain->reset();
        auto buffer = sine (1, 24000, hz, fs, 0.5f);
        chain->process (buffer);
        // Only the amplitude is compared, as an all-pass may change the phase.
        EXPECT_NEAR (toneAmplitude (buffer.getReadPointer (0) + 4000, 16384, hz, fs), 0.5, 0.01) << hz;
    }
}

TEST (Tremolo, GainFollowsTheRaisedCosineAndThePhaseRunsAtZeroDepth)
{
    auto rack = rackWithOnly (EffectTypes::tremolo, [] (auto& r) {
        r.TremoloDepth = 1.0f;
        r.TremoloRate = 2.0f;
    });
    auto chain = preparedChain (rack, fs, 512, 2);
    // With an input of ones the output is the gain itself. One cycle at 2 Hz takes 24000 samples,
    // so index 12000 is the trough and 6000 the halfway point; the extra sample makes index 24000
    // readable.
    auto ones = makeBuffer (2, 24001, [] (int, int) { return 1.0f; });
    chain->process (ones);
    EXPECT_NEAR (ones.getSample (0, 0), 1.0f, 1.0e-6f);
    EXPECT_NEAR (ones.getSample (1, 12000), 0.0f, 1.0e-6f);
    EXPECT_NEAR (ones.getSample (0, 6000), 0.5f, 1.0e-4f);
    EXPECT_NEAR (ones.getSample (0, 24000), 1.0f, 1.0e-5f);

    // with depth 0 nothing changes, but the LFO keeps running
    rack.TremoloDepth = 0.0f;
    auto still = preparedChain (rack, fs, 512, 2);
    auto quarter = makeBuffer (2, 6000, [] (int, int) { return 1.0f; });
    still->process (quarter);
    for (int i = 0; i < 6000; ++i)
        ASSERT_EQ (quarter.getSample (0, i), 1.0f);

    rack.TremoloDepth = 1.0f;
    still->setRack (rack);
    auto after = makeBuffer (2, 1440 + 1, [] (int, int) { return 1.0f; });
    still->process (after);
    // the depth has glided to 1 over 30 ms while the phase stood past a quarter cycle
    EXPECT_NEAR (after.getSample (0, 1440), 1.0f - (1.0f - (float) std::cos (2.0 * pi * 7440.0 / 24000.0)) * 0.5f, 1.0e-4f);
}

TEST (AutoPan, EqualPowerSweepAndMonoIsUntouched)
{
    auto rack = rackWithOnly (EffectTypes::autopan, [] (auto& r) {
        r.AutoPanDepth = 1.0f;
        r.AutoPanRate = 1.0f;
    });
    auto chain = preparedChain (rack, fs, 512, 2);
    auto ones = makeBuffer (2, 12001, [] (int, int) { return 1.0f; });
    chain->process (ones);
    EXPECT_NEAR (ones.getSample (0, 0), 1.0f, 1.0e-6f);
    EXPECT_NEAR (ones.getSample (1, 0), 1.0f, 1.0e-6f);
    // phase 0.25: hard right
    EXPECT_NEAR (ones.getSample (0, 12000), 0.0f, 1.0e-5f);
    // Full right is the square root of 2, not 1, because the squares of both gains must add up to
    // 2 at every position, as they do at the centre with 1 and 1.
    EXPECT_NEAR (ones.getSample (1, 12000), 1.4142135f, 1.0e-5f);
    for (int i = 0; i < 12001; i += 97)
    {
        const auto l = ones.getSample (0, i), r = ones.getSample (1, i);
        ASSERT_NEAR (l * l + r * r, 2.0f, 1.0e-4f);
    }

    auto mono = preparedChain (rack, fs, 512, 1);
    auto input = whiteNoise (1, 4096);
    auto output = input;
    mono->process (output);
    EXPECT_TRUE (bitIdentical (input, output));
}

TEST (ChorusAndFlanger, DelaySweepsStayWithinTheirRanges)
{
    // an impulse through the fully wet unit comes out at the LFO's current delay
    struct Case
    {
        EffectType type;
        float lowMs, highMs;
    };
    for (const auto c : { Case { EffectTypes::chorus, 4.5f, 9.5f }, Case { EffectTypes::flanger, 1.0f, 8.5f } })
    {
        float shortest = 1.0e9f, longest = 0.0f;
        for (int k = 0; k < 40; ++k)
        {
            // Each impulse gets a new chain, so its position alone sets the LFO phase. Fully wet
            // and without flanger feedback there is one echo and no dry sample at delay 0 to pull
            // the average down.
            auto chain = preparedChain (rackWithOnly (c.type, [] (auto& r) {
                                            r.ChorusMix = 1.0f;
                                            r.FlangerMix = 1.0f;
                                            r.FlangerFeedback = 0.0f;
                                            r.ChorusRate = 1.0f;
                                            r.FlangerRate = 1.0f;
                                        }),
                                        fs, 512, 1);
            // 40 steps of 1200 samples cover 48000, one whole cycle at 1 Hz.
            const auto at = k * 1200;
            auto buffer = impulse (1, at + 2000, at);
            chain->process (buffer);
            float weight = 0.0f, centre = 0.0f;
            for (int i = at; i < buffer.getNumSamples(); ++i)
            {
                weight += std::abs (buffer.getSample (0, i));
                // Interpolation can spread the impulse over neighbouring samples, so the delay is
                // their weighted mean: 0.25 at 240 and 0.75 at 241 give 240.75 samples, or 5.016
                // ms.
                centre += std::abs (buffer.getSample (0, i)) * (float) (i - at);
            }
            // Shows that the impulse came through, and keeps the division below away from 0.
            ASSERT_GT (weight, 0.5f);
            const auto delayMs = centre / weight / (float) fs * 1000.0f;
            shortest = std::min (shortest, delayMs);
            longest = std::max (longest, delayMs);
        }
        EXPECT_GT (shortest, c.lowMs - 0.1f) << effectKey (c.type);
        EXPECT_LT (longest, c.highMs + 0.1f) << effectKey (c.type);
        // A delay that stood still would pass both limits above. The sweep must therefore cover 80
        // % of the range: 4 ms for the chorus, 6 ms for the flanger.
        EXPECT_GT (longest - shortest, 0.8f * (c.highMs - c.lowMs)) << effectKey (c.type);
    }
}

TEST (Phaser, OutputDoesNotDependOnHowTheInputIsCut)
{
    // Every run uses a new phaser and the same seeded noise, so only the block lengths differ. Any
    // state the phaser counts must carry over between calls for the bits to match.
    const auto run = [] (const std::function<int()>& nextLength) {
        KorvoPhaser phaser;
        phaser.rate = 3.0f;
        phaser.depth = 0.9f;
        phaser.feedback = 0.6f;
        phaser.mix = 1.0f;
        phaser.normCentre = 0.4f;
        phaser.prepare (fs, 2048, 2);
        auto buffer = whiteNoise (2, 20000);
        processInBlocks (buffer, nextLength, [&] (auto& b) { phaser.process (juce::dsp::AudioBlock<float> (b)); });
        return buffer;
    };

    const auto whole = run ([] { return 2048; });
    juce::Random random (9);
    EXPECT_TRUE (bitIdentical (whole, run ([&] { return 1 + random.nextInt (700); })));
    EXPECT_TRUE (bitIdentical (whole, run ([] { return 1; })));
    EXPECT_TRUE (bitIdentical (whole, run ([] { return 3; })));
}

TEST (Phaser, WithoutFeedbackItIsAnAllPassAndTheCutoffStaysInRange)
{
    KorvoPhaser phaser;
    phaser.rate = 0.0f;
    phaser.depth = 0.0f;
    phaser.feedback = 0.0f;
    phaser.mix = 1.0f;
    phaser.normCentre = 0.5f;
    phaser.prepare (fs, 4096, 1);

    auto response = impulse (1, 8192);
    phaser.process (juce::dsp::AudioBlock<float> (response));
    // The transform of the impulse response is the gain at f. The 8192 samples must hold
    // practically the whole response, or the missing end would push the result off 1.
    for (const double f : { 50.0, 300.0, 1000.0, 4000.0, 12000.0 })
        EXPECT_NEAR (std::abs (dtft (response.getReadPointer (0), 8192, f, fs)), 1.0, 1.0e-3) << f;

    phaser.depth = 1.0f;
    phaser.rate = 5.0f;
    phaser.normCentre = 0.9f;
    phaser.update();
    auto noise = whiteNoise (1, 4096);
    for (int k = 0; k < 40; ++k)
    {
        // The noise is processed in place, so each pass works on the previous output. A block
        // lasts 0.43 of a 5 Hz cycle, which puts the cutoff checks at different points of the
        // sweep.
        phaser.process (juce::dsp::AudioBlock<float> (noise));
        ASSERT_GE (phaser.getCutoff(), 20.0f * 0.999f);
        // At 48000 Hz the limit is 20000, as 0.49 * fs is 23520; the factors leave 0.1 % for
        // rounding.
        ASSERT_LE (phaser.getCutoff(), std::min (20000.0f, 0.49f * (float) fs) * 1.001f);
    }
}
