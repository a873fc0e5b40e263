/*
 * Compares the filter, equaliser and drive effects with formulas worked out in the test. Frequency
 * responses are measured by sending an impulse through a prepared chain and evaluating its
 * transform at chosen frequencies; the expected value comes from the analog prototype on the same
 * warped frequency axis. Other tests count active sections, follow the filter state across slope
 * changes, and hold the equaliser bit for bit against juce::dsp::IIR filters in series. The drive
 * curves are read from the settled output for a constant input. Most tests go through a chain with
 * one effect enabled, while the biquad comparison uses EqBandCascade directly.
 */
#include "dsp/effects/ChainTestHelpers.h"
#include "dsp/effects/EffectsTestSignals.h"

#include "plugin/dsp/effects/filters/EqBandCascade.h"

#include <gtest/gtest.h>

#include <complex>

using namespace effects_test;
using Complex = std::complex<double>;

namespace
{
constexpr double fs = 48000.0;

// Bilinear-transformed analog prototypes, evaluated at the prewarped frequency of f.
Complex s (double f, double f0) { return { 0.0, std::tan (pi * f / fs) / std::tan (pi * f0 / fs) }; }

// The impulse and its decay are captured in one buffer. The length must outlast the ringing, or
// the cut-off tail would bend the measured curve; 32768 samples are about 0.68 s at 48 kHz.
juce::AudioBuffer<float> impulseResponseOf (EffectsChain& chain, int length = 32768)
{
    auto buffer = impulse (1, length);
    chain.process (buffer);
    return buffer;
}

// Evaluates the transform at exactly f, so the test frequencies need not fall on the bins of an
// FFT.
double measuredDb (const juce::AudioBuffer<float>& response, double f)
{
    return toDb (std::abs (dtft (response.getReadPointer (0), response.getNumSamples(), f, fs)));
}

const double testFrequencies[] = { 30.0, 80.0, 200.0, 500.0, 1000.0, 1500.0, 3000.0, 6000.0, 10000.0, 16000.0 };
} // namespace

TEST (FilterUnit, MagnitudeFollowsTheStateVariablePrototypeForEveryKind)
{
    struct Case
    {
        int mode;
        float cutoff, resonance;
    };
    const Case cases[] = { { 0, 1000.0f, 0.707f }, { 0, 1000.0f, 2.91f }, { 1, 2500.0f, 0.707f }, { 1, 400.0f, 4.0f },
                           { 2, 1000.0f, 2.91f }, { 2, 5000.0f, 0.5f } };

    for (const auto& c : cases)
    {
        auto chain = preparedChain (rackWithOnly (EffectTypes::filter, [&] (auto& r) {
                                        r.FilterMode = c.mode;
                                        r.FilterCutoffHz = c.cutoff;
                                        r.FilterResonance = c.resonance;
                                    }),
                                    fs, 4096, 1);
        const auto response = impulseResponseOf (*chain);

        for (const auto f : testFrequencies)
        {
            // Dividing by the tangent at the cutoff puts x = j at the cutoff itself, so the
            // expected curve contains the bilinear transform's frequency warping and the tolerance
            // can stay at 0.05 dB up to 16 kHz.
            const auto x = s (f, c.cutoff);
            const auto denominator = x * x + x / (double) c.resonance + 1.0;
            const auto h = c.mode == 0 ? 1.0 / denominator : (c.mode == 1 ? x * x / denominator : x / denominator);
            EXPECT_NEAR (measuredDb (response, f), toDb (std::abs (h)), 0.05)
                << "mode " << c.mode << " cutoff " << c.cutoff << " Q " << c.resonance << " at " << f << " Hz";
        }
    }
}

TEST (FilterUnit, CutoffAboveTheSafeLimitIsHeldAt049TimesTheRate)
{
    auto chain = preparedChain (rackWithOnly (EffectTypes::filter, [] (auto& r) { r.FilterCutoffHz = 30000.0f; }), fs);
    // 0.49 x 48000 = 23520, just below half the rate. The tangent used in the filter design goes
    // to infinity at 24000 Hz and is negative at 30000 Hz, so the requested cutoff has no usable
    // design.
    EXPECT_FLOAT_EQ (chain->filterUnit().getCutoffFrequency(), 23520.0f);
}

TEST (EqualiserUnit, DefaultRackPassesAudioBitForBit)
{
    auto chain = preparedChain (rackWithOnly (EffectTypes::eq), fs, 512, 2);
    // With no active section the audio takes no arithmetic at all, which is what makes the bit
    // comparison below reasonable.
    EXPECT_EQ (chain->eqUnit().activeSectionCount(), 0);

    auto input = whiteNoise (2, 4096);
    auto output = input;
    chain->process (output);
    EXPECT_TRUE (bitIdentical (input, output));
}

TEST (EqualiserUnit, CascadeMagnitudeIsTheProductOfTheBandPrototypes)
{
    auto chain = preparedChain (rackWithOnly (EffectTypes::eq, [] (auto& r) {
                                    r.EqLowBandType = 1; // shelf
                                    r.EqBandFreqHz[0] = 150.0f;
                                    r.EqBandGainDb[0] = -6.0f;
                                    r.EqBandQ[0] = 0.71f;
                                    r.EqBandFreqHz[3] = 1000.0f;
                                    r.EqBandGainDb[3] = 9.0f;
                                    r.EqBandQ[3] = 2.0f;
                                    r.EqBandFreqHz[5] = 3000.0f;
                                    r.EqBandGainDb[5] = -12.0f;
                                    r.EqBandQ[5] = 0.5f;
                                    r.EqBandFreqHz[7] = 9000.0f; // cut, 24 dB per octave
                                    r.EqHighBandSlope = 1;
                                    r.EqBandQ[7] = 0.71f;
                                }),
                                fs, 4096, 1);
    // One section for the shelf, one for each of the two bells and two for the 24 dB cut. The
    // bands left at their defaults add none.
    EXPECT_EQ (chain->eqUnit().activeSectionCount(), 5);

    const auto response = impulseResponseOf (*chain);
    for (const auto f : testFrequencies)
    {
        // Gains enter as the fourth root of the power ratio, hence the 40. Towards 0 Hz the shelf
        // tends to a0 squared, which is -6 dB, and at high frequencies to 1.
        const auto a0 = std::pow (10.0, -6.0 / 40.0);
        const auto s0 = s (f, 150.0);
        const auto shelf = a0 * (s0 * s0 + std::sqrt (a0) / 0.71 * s0 + a0) / (a0 * s0 * s0 + std::sqrt (a0) / 0.71 * s0 + 1.0);

        // At the centre x is j and the squares cancel the ones, leaving a / q over 1 / (a q),
        // which is a squared: the full gain in dB. Swapping the sign of the gain swaps numerator
        // and denominator.
        const auto bell = [f] (double f0, double gainDb, double q) {
            const auto a = std::pow (10.0, gainDb / 40.0);
            const auto x = s (f, f0);
            return (x * x + x * (a / q) + 1.0) / (x * x + x / (a * q) + 1.0);
        };

        const auto x7 = s (f, 9000.0);
        const auto lowPass = 1.0 / (x7 * x7 + x7 / 0.71 + 1.0);
        // Sections in series multiply. The low-pass enters twice with the same Q of 0.71, so the
        // 24 dB cut is about 6 dB down at 9000 Hz and not 3 dB as a single section would be.
        const auto expected = shelf * bell (1000.0, 9.0, 2.0) * bell (3000.0, -12.0, 0.5) * lowPass * lowPass;

        EXPECT_NEAR (measuredDb (response, f), toDb (std::abs (expected)), 0.05) << f << " Hz";
    }
}

TEST (EqualiserUnit, BypassThresholdsAndSecondCutSection)
{
    // Builds a complete chain for each edit and returns just the count, so nothing outlives the
    // temporary chain and no case inherits state from the one before.
    const auto activeWith = [] (const std::function<void (Model::EffectsRack&)>& edit) {
        return preparedChain (rackWithOnly (EffectTypes::eq, edit), fs)->eqUnit().activeSectionCount();
    };

    EXPECT_EQ (activeWith ([] (auto& r) { r.EqBandGainDb[2] = 0.005f; }), 0);
    EXPECT_EQ (activeWith ([] (auto& r) { r.EqBandGainDb[2] = 0.01f; }), 1);
    // A high cut placed this close to 20 kHz counts as off. The same frequency with the band
    // switched to a shelf is active again, because there the gain of 3 dB decides.
    EXPECT_EQ (activeWith ([] (auto& r) { r.EqBandFreqHz[7] = 19999.5f; }), 0);
    EXPECT_EQ (activeWith ([] (auto& r) {
                   r.EqBandFreqHz[7] = 19999.5f;
                   r.EqHighBandType = 1;
                   r.EqBandGainDb[7] = 3.0f;
               }),
               1);

    auto rack = rackWithOnly (EffectTypes::eq, [] (auto& r) {
        r.EqBandFreqHz[0] = 80.0f;
        r.EqLowBandSlope = 1;
    });
    auto chain = preparedChain (rack, fs);
    const auto& eq = chain->eqUnit();
    ASSERT_TRUE (eq.isSectionActive (0));
    // The second low-cut section is stored after the bands, at index numBands, and repeats the
    // coefficients of section 0.
    ASSERT_TRUE (eq.isSectionActive (EqBandCascade::numBands));
    EXPECT_EQ (eq.sectionCoefficients (0).a1, eq.sectionCoefficients (EqBandCascade::numBands).a1);
    EXPECT_EQ (eq.sectionCoefficients (0).b0, eq.sectionCoefficients (EqBandCascade::numBands).b0);

    rack.EqLowBandSlope = 0;
    chain->setRack (rack);
    // The new slope is checked after a block has gone through, so the test does not depend on
    // setRack redesigning the sections at once.
    auto block = whiteNoise (2, 64);
    chain->process (block);
    EXPECT_FALSE (eq.isSectionActive (EqBandCascade::numBands));
    EXPECT_EQ (eq.activeSectionCount(), 1);
}

TEST (EqualiserUnit, SecondCutSectionRestartsFromSilenceWhenSwitchedBackOn)
{
    // Two chains with the same history; one turns the 24 dB slope back on for the last block.
    auto rack = rackWithOnly (EffectTypes::eq, [] (auto& r) {
        r.EqBandFreqHz[0] = 120.0f;
        r.EqLowBandSlope = 1;
    });
    auto toggled = preparedChain (rack, fs, 512, 1);
    auto reference = preparedChain (rack, fs, 512, 1);
    const auto history = whiteNoise (1, 512, 0.5f, 3);

    for (auto* chain : { toggled.get(), reference.get() })
    {
        auto block = history;
        chain->process (block);
        // The next block runs with the slope off, so the second section sits idle. State kept from
        // its last use would then surface when it is switched on again.
        rack.EqLowBandSlope = 0;
        chain->setRack (rack);
        block = history;
        chain->process (block);
    }

    rack.EqLowBandSlope = 1;
    toggled->setRack (rack);
    const auto last = whiteNoise (1, 512, 0.5f, 4);
    auto withSecond = last;
    toggled->process (withSecond);
    // The reference still has the single section, so its output is exactly what the second section
    // of the other chain receives as input. That holds because the two first sections share the
    // same history.
    auto firstOnly = last;
    reference->process (firstOnly);

    // the band's own section carries on; the second one starts from zero state
    const auto& c = toggled->eqUnit().sectionCoefficients (EqBandCascade::numBands);
    // A transposed direct form II biquad started with both states at zero. The order of the lines
    // matters: y needs the old s1, and s1 needs the old s2, so s2 is written last.
    float s1 = 0.0f, s2 = 0.0f;
    for (int i = 0; i < 512; ++i)
    {
        const auto x = firstOnly.getSample (0, i);
        const auto y = c.b0 * x + s1;
        s1 = c.b1 * x - c.a1 * y + s2;
        s2 = c.b2 * x - c.a2 * y;
        ASSERT_FLOAT_EQ (withSecond.getSample (0, i), y) << i;
    }
}

// The framework's biquad, one per section and channel, run section after section over each block,
// is the reference; the unit runs several sections and channels at once. Gains change between
// blocks, blocks are as short as one sample, and up to all ten sections sound.
TEST (EqualiserUnit, CascadeMatchesTheFrameworksBiquadsInSeriesBitForBit)
{
    using Biquad = juce::dsp::IIR::Filter<float>;
    struct Case
    {
        int bands; // how many of the bands get gain (from the middle outwards), all with cuts at both ends
        bool secondCuts;
    };

    for (const auto c : { Case { 0, false }, Case { 1, false }, Case { 3, true }, Case { 6, false }, Case { 6, true } })
    {
        for (const auto channels : { 1, 2, 3 })
        {
            Model::EffectsRack rack;
            rack.EqBandFreqHz = { 60.0f, 150.0f, 300.0f, 600.0f, 1200.0f, 2500.0f, 5000.0f, 12000.0f };
            rack.EqLowBandSlope = rack.EqHighBandSlope = c.secondCuts ? 1 : 0;
            // Starting from the middle, three bands means bands 3, 4 and 2 with +6, -9 and +6 dB.
            // Band 3 comes first, so it has gain in each case with at least one band; the gain
            // changes below build on that.
            const int order[] = { 3, 4, 2, 5, 1, 6 };
            for (int n = 0; n < c.bands; ++n)
                rack.EqBandGainDb[(size_t) order[n]] = n % 2 == 0 ? 6.0f : -9.0f;

            EqBandCascade eq;
            eq.prepare (fs, channels);
            eq.design (rack);

            std::vector<int> sections;
            // The processing order: the second low cut directly after the first, the second high
            // cut at the very end. Rounding depends on the order, so the reference must use the
            // same one to match bit for bit.
            for (int section : { 0, EqBandCascade::numBands, 1, 2, 3, 4, 5, 6, 7, EqBandCascade::numBands + 1 })
                if (eq.isSectionActive (section))
                    sections.push_back (section);
            ASSERT_EQ ((int) sections.size(), eq.activeSectionCount());
            // The two cuts count in each case, so six bands with second cuts give 2 + 6 + 2 = 10.
            ASSERT_EQ ((int) sections.size(), 2 + c.bands + (c.secondCuts ? 2 : 0));

            std::vector<Biquad> reference ((size_t) (channels * EqBandCascade::numSections));
            // The filters lie in one flat array, the sections of a channel side by side. Each one
            // keeps its own state, since sharing between channels would mix their histories.
            const auto referenceFor = [&] (int ch, int section) -> Biquad& {
                return reference[(size_t) (ch * EqBandCascade::numSections + section)];
            };
            const auto updateReference = [&] {
                for (const auto section : sections)
                {
                    const auto& q = eq.sectionCoefficients (section);
                    // Overwrites the coefficients in place and leaves the filter object alone, so
                    // its state runs on through a gain change, as the unit's must.
                    for (int ch = 0; ch < channels; ++ch)
                        *referenceFor (ch, section).coefficients = juce::dsp::IIR::Coefficients<float> (q.b0, q.b1, q.b2, 1.0f, q.a1, q.a2);
                }
            };
            updateReference();

            const auto input = whiteNoise (channels, 6000, 0.5f, 11);
            auto expected = input, actual = input;
            int b = 0;
            for (int start = 0; start < input.getNumSamples(); ++b)
            {
                // One round is 915 samples, so the 6000 samples make 42 blocks, the last one
                // shortened to 107. Sizes 1, 2 and 3 catch code that handles samples in groups and
                // neglects the remainder.
                const auto n = std::min (std::array<int, 6> { 64, 1, 333, 2, 3, 512 }[(size_t) b % 6], input.getNumSamples() - start);
                // Without gained bands this would switch on band 3, which is not in the section
                // list. Otherwise band 3 climbs from 6 to 11 dB in ten steps, so it stays active
                // and the list remains valid.
                if (b % 4 == 3 && c.bands > 0)
                {
                    rack.EqBandGainDb[3] += 0.5f;
                    eq.design (rack);
                    updateReference();
                }

                for (int ch = 0; ch < channels; ++ch)
                    for (const auto section : sections)
                    {
                        auto& filter = referenceFor (ch, section);
                        for (int i = start; i < start + n; ++i)
                            expected.setSample (ch, i, filter.processSample (expected.getSample (ch, i)));
                        // Processing sample by sample does not flush tiny state values to zero, as
                        // the framework's block processing does at the end of a block, so it is
                        // done here once per section and block.
                        filter.snapToZero();
                    }
                eq.process (juce::dsp::AudioBlock<float> (actual).getSubBlock ((size_t) start, (size_t) n));
                start += n;
            }

            EXPECT_TRUE (bitIdentical (expected, actual)) << c.bands << " bands, " << channels << " ch";
            EXPECT_FALSE (bitIdentical (input, actual));
        }
    }
}

TEST (DriveUnits, StaticCurvesOfDistortionAndTape)
{
    struct Case
    {
        EffectType type;
        int distortionType;
        float drive;
        std::function<float (float)> curve;
    };
    const Case cases[] = {
        { EffectTypes::distortion, 0, 0.0f, [] (float x) { return std::tanh (0.1f * x) / std::tanh (0.1f); } },
        { EffectTypes::distortion, 0, 1.0f, [] (float x) { return std::tanh (10.0f * x) / std::tanh (10.0f); } },
        { EffectTypes::distortion, 1, 0.0f, [] (float x) { return juce::jlimit (-1.0f, 1.0f, x); } },
        { EffectTypes::distortion, 1, 0.5f, [] (float x) { return juce::jlimit (-1.0f, 1.0f, 5.5f * x); } },
        { EffectTypes::tapesat, 0, 0.0f, [] (float x) { return std::tanh (x) / std::tanh (1.0f); } },
        { EffectTypes::tapesat, 0, 1.0f, [] (float x) { return std::tanh (5.0f * x) / std::tanh (5.0f); } },
    };

    for (const auto& c : cases)
    {
        // Inputs beyond full scale and of both signs are included, so the curves are also tested
        // past the point where the clip holds and for odd symmetry.
        for (const float x : { -1.5f, -1.0f, -0.3f, 0.05f, 0.5f, 1.0f })
        {
            auto chain = preparedChain (rackWithOnly (c.type, [&] (auto& r) {
                                            r.DistortionType = c.distortionType;
                                            r.DistortionDrive = c.drive;
                                            // A full mix leaves the shaped signal alone; any dry
                                            // share would pull the output away from the curve.
                                            // Both effects get their settings, but just the one
                                            // named by the case is enabled.
                                            r.DistortionMix = 1.0f;
                                            r.TapeSatDrive = c.drive;
                                            r.TapeSatMix = 1.0f;
                                        }),
                                        fs, 512, 1);
            // a constant input, so the tape's tone low-pass has settled to unity gain
            auto buffer = makeBuffer (1, 4096, [x] (int, int) { return x; });
            chain->process (buffer);
            // Reads the last sample, when the filtering has settled. The tolerance of 2.0e-5
            // leaves room for float rounding and the remains of that settling.
            EXPECT_NEAR (buffer.getSample (0, 4095), c.curve (x), 2.0e-5f)
                << effectKey (c.type) << " type " << c.distortionType << " drive " << c.drive << " x " << x;
        }
    }
}
