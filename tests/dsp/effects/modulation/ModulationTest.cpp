/*
 * Holds the modulation oscillators and the effects they drive to exact references. The oscillator
 * and gain tests step a plain reference beside the tested object, give both the same rate changes
 * and resets, and compare them sample by sample, the long ones over a minute of 48 kHz audio.
 * Tone, gain-curve and delay tests send sines, impulses or rows of ones through a unit or a
 * one-effect chain, so that the output itself shows the gain or the delay. Others cut one input
 * into blocks of different lengths and demand the same bits, which fails as soon as some state
 * depends on the block borders.
 */
#include "dsp/effects/ChainTestHelpers.h"
#include "dsp/effects/EffectsTestSignals.h"

#include "plugin/dsp/effects/units/AutoPanUnit.h"
#include "plugin/dsp/effects/units/HilbertShifter.h"
#include "plugin/dsp/effects/units/KorvoPhaser.h"
#include "plugin/dsp/effects/modulation/QuadratureLfo.h"
#include "plugin/dsp/effects/modulation/ShiftRotation.h"
#include "plugin/dsp/effects/modulation/SineOscillator.h"
#include "plugin/dsp/effects/units/TremoloUnit.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace effects_test;

namespace
{
constexpr double fs = 48000.0;
constexpr int minuteOfSamples = 60 * 48000;
constexpr double fastestLfoHz = 1000.0;

// The phase as a plain accumulator sums it: the reference the cheap trig must follow exactly.
double stepped (double phase, double step, double period) noexcept
{
    // One correction is enough because the largest step used here, 24000 Hz at 48 kHz, is half a
    // period. A step longer than a whole period would leave the phase out of range.
    phase += step;
    if (phase >= period)
        phase -= period;
    else if (phase < 0.0)
        phase += period;
    return phase;
}
} // namespace

TEST (QuadratureLfo, PhaseIsExactAndThePairStaysOnTheExactFunctionsForAMinute)
{
    // Rotating by a rounded step adds a few 1e-16 a sample; re-anchored every 512 samples the
    // pair can stray by about 512 * 4e-16, so 1e-12 leaves room and still catches a missed anchor
    // (a minute without one strays by 3e-10 at the largest step).
    struct Case
    {
        double period, hz;
        // In samples; 0 keeps the increment constant for the whole run. 7919 is not a multiple of
        // 512, so the changes fall at shifting places between two anchors.
        int rateChangeEvery;
    };
    for (const auto c : { Case { 1.0, fastestLfoHz, 0 }, Case { 1.0, 0.63, 0 }, Case { 1.0, fastestLfoHz, 7919 },
                          Case { EffectMath::twoPi, -7000.0, 0 }, Case { EffectMath::twoPi, 24000.0, 0 } })
    {
        QuadratureLfo lfo (c.period);
        auto step = c.period * c.hz / fs;
        lfo.setIncrement (step);
        double phase = 0.0, worst = 0.0, worstFloatFormula = 0.0;
        bool phaseExact = true;
        for (int i = 0; i < minuteOfSamples; ++i)
        {
            if (c.rateChangeEvery > 0 && i % c.rateChangeEvery == 0)
            {
                // Sweeps the rate between 0 and 1000 Hz. At i = 0 the sine is 0, so this case
                // starts at 500 Hz and replaces the increment set before the loop; at i = 7919 it
                // is close to 1000 Hz.
                step = c.period * (fastestLfoHz * (0.5 + 0.5 * std::sin (i * 1.0e-3))) / fs;
                lfo.setIncrement (step);
            }
            // The pair is read before advance(), so the first one belongs to phase 0 and sample i
            // to the phase after i steps. Advancing first would put the reference one step behind.
            const auto pair = lfo.current();
            const auto angle = phase * (EffectMath::twoPi / c.period);
            worst = std::max ({ worst, std::abs (pair.cosine - std::cos (angle)), std::abs (pair.sine - std::sin (angle)) });
            // The cases with a period of 2 pi skip this check, so their worstFloatFormula stays 0
            // and its expectation holds for them without testing anything.
            if (c.period == 1.0)
            {
                // the float form the reverb tanks used before: rounding its phase to float alone costs up to 4e-7
                const auto floatFormula = std::sin ((float) EffectMath::twoPi * (float) phase);
                worstFloatFormula = std::max (worstFloatFormula, std::abs ((double) (float) pair.sine - (double) floatFormula));
            }
            lfo.advance();
            phase = stepped (phase, step, c.period);
            // Equality without a tolerance works only if the LFO adds and wraps in double just as
            // stepped() does. Even an equivalent formula, such as i * step, would differ in the
            // last bits.
            phaseExact = phaseExact && lfo.getPhase() == phase;
        }
        EXPECT_TRUE (phaseExact) << c.hz;
        EXPECT_LT (worst, 1.0e-12) << c.hz;
        EXPECT_LT (worstFloatFormula, 1.0e-6) << c.hz;
    }
}

TEST (SineOscillator, GivesTheFrameworkOscillatorsValuesBitForBit)
{
    // 12000 Hz, so the fastest LFO rate has only 12 samples a cycle.
    constexpr double rate = fs / 4.0;
    juce::dsp::Oscillator<float> reference;
    // Without a table size the framework oscillator calls this function for each sample instead of
    // interpolating in a lookup table, so the reference carries no table error.
    reference.initialise ([] (float x) { return std::sin (x); });
    reference.prepare ({ rate, 1024, 1 });
    SineOscillator lfo;
    lfo.prepare (rate);

    juce::AudioBuffer<float> expected (1, 1024);
    std::vector<float> actual (1024);
    juce::Random random (3);
    for (int block = 0; block < 800; ++block)
    {
        if (block % 40 == 0)
        {
            // new rates glide; the fastest, zero and arbitrary ones
            const auto hz = block % 120 == 0 ? (float) fastestLfoHz : (block % 200 == 40 ? 0.0f : 20.0f * random.nextFloat());
            reference.setFrequency (hz);
            lfo.setFrequency (hz);
        }
        // Block 500 lies halfway between the rate changes at 480 and 520, so the reset is tested
        // apart from a new rate.
        if (block == 500)
        {
            reference.reset();
            lfo.reset();
        }

        const auto n = 1 + random.nextInt (1024);
        auto sub = juce::dsp::AudioBlock<float> (expected).getSubBlock (0, (size_t) n);
        // The framework oscillator adds its wave to what the block already holds, so the samples
        // of the previous round must be cleared first.
        sub.clear();
        reference.process (juce::dsp::ProcessContextReplacing<float> (sub));
        lfo.fill (actual.data(), n);
        // Comparing bytes also tells 0.0 from -0.0, which == would accept. The assertion stops at
        // the first bad block, since each later one would inherit the wrong phase.
        ASSERT_EQ (0, std::memcmp (actual.data(), expected.getReadPointer (0), sizeof (float) * (size_t) n)) << block;
    }
}

TEST (ShiftRotation, FollowsTheExactRotationThroughGlidesWrapsAndResetForAMinute)
{
    ShiftRotation rotation;
    rotation.prepare (fs);
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> shift;
    // The reference glide lasts 2400 samples. The length is floored from the float 0.05f widened
    // to double, and a glide one sample longer or shorter would bend the phase for good, because
    // the phase sums up every shift value.
    shift.reset ((int) std::floor ((double) 0.05f * fs));

    std::vector<float> cosines (1500), sines (1500);
    juce::Random random (5);
    double phase = 0.0, worst = 0.0;
    int done = 0;
    for (int block = 0; done < minuteOfSamples; ++block)
    {
        if (block % 50 == 0)
        {
            // the largest shifts either way, and others in between
            const auto hz = block % 150 == 0 ? 24000.0f : (block % 150 == 50 ? -24000.0f : 4000.0f * (random.nextFloat() - 0.5f));
            rotation.setShiftHz (hz);
            shift.setTargetValue (hz);
        }
        if (block == 777)
        {
            // Only the angle of the reference goes back to zero. Its shift smoother is left alone,
            // so a reset that also dropped the shift to zero would part from it here.
            rotation.reset();
            phase = 0.0;
        }

        const auto n = 1 + random.nextInt (1500);
        rotation.fill (cosines.data(), sines.data(), n);
        for (int i = 0; i < n; ++i)
        {
            // The phase moves before the comparison, so the first value out belongs to one step
            // past zero, unlike in the LFO test. At 24000 Hz the step is pi, half a turn per
            // sample.
            phase = stepped (phase, EffectMath::twoPi * (double) shift.getNextValue() / fs, EffectMath::twoPi);
            worst = std::max ({ worst, std::abs ((double) cosines[(size_t) i] - (double) (float) std::cos (phase)),
                                std::abs ((double) sines[(size_t) i] - (double) (float) std::sin (phase)) });
        }
        done += n;
    }
    // both sides round to float, so a rare last-bit difference is all that may show
    EXPECT_LE (worst, 6.0e-8);
    // The output is only checked to float precision, which would hide a slow drift of the angle.
    // Comparing the double angle after the whole run shows even a last-bit difference.
    EXPECT_EQ (rotation.getAngle(), phase);
}

TEST (DepthLfoUnits, FollowTheExactGainsThroughRateDepthChangesAndResetForAMinute)
{
    // gains for a phase and a depth, as the exact formulas give them; one input row of ones per channel
    struct Case
    {
        const char* name;
        std::function<void (juce::AudioBuffer<float>&, float, float, bool)> run; // buffer, rate, depth, reset first
        std::function<std::pair<float, float> (double, float)> exact;
    };
    TremoloUnit tremolo;
    AutoPanUnit autoPan;
    // Prepares the unit once and returns a function that holds it by reference, so the units must
    // outlive the cases. Phase and depth carry over from block to block, and only the resetFirst
    // flag takes the unit back.
    const auto runner = [] (auto& unit) {
        unit.prepare (fs);
        return [&unit] (juce::AudioBuffer<float>& buffer, float rate, float depth, bool resetFirst) {
            if (resetFirst)
                unit.reset();
            unit.setDepth (depth);
            unit.process (juce::dsp::AudioBlock<float> (buffer), rate);
        };
    };
    const Case cases[] = {
        { "tremolo", runner (tremolo), [] (double phase, float depth) {
             // At full depth the gain is 1 at phase 0, 0.5 at phase 0.25 and 0 at phase 0.5. At
             // depth 0 it is 1 at any phase.
             const auto gain = 1.0f - (1.0f - (float) std::cos (EffectMath::twoPi * phase)) * 0.5f * depth;
             return std::pair { gain, gain };
         } },
        { "autopan", runner (autoPan), [] (double phase, float depth) {
             // The pan angle swings around pi / 4, where both gains are 1. At phase 0.25 and full
             // depth it reaches pi / 2, which gives 0 on the left and 1.414 on the right.
             const auto angle = ((float) std::sin (EffectMath::twoPi * phase) * depth + 1.0f) * 0.7853982f;
             return std::pair { std::cos (angle) * 1.4142135f, std::sin (angle) * 1.4142135f };
         } },
    };

    for (const auto& c : cases)
    {
        juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> depth;
        // 0.03f is slightly below 0.03, so the product comes to just under 1440 and the floor
        // makes it 1439 samples. Rounding it, or writing 0.03 as a double, could give a glide of
        // another length and a mismatch while the depth moves.
        depth.reset ((int) std::floor ((double) 0.03f * fs));
        juce::Random random (11);
        juce::AudioBuffer<float> buffer (2, 1500);
        double phase = 0.0, worst = 0.0;
        auto rate = (float) fastestLfoHz;
        float depthTarget = 1.0f;
        int done = 0;
        for (int block = 0; done < minuteOfSamples; ++block)
        {
            // 97 leaves 1 when divided by 3, so every third change, starting with block 0, picks
            // the fastest rate. The rate jumps between blocks and is constant within one.
            if (block % 97 == 0)
                rate = block % 3 == 0 ? (float) fastestLfoHz : 30.0f * random.nextFloat();
            // 61 leaves 1 when divided by 4, so every fourth change asks for depth 0. The one at
            // block 0 replaces the initial target of 1, so the run starts at rest and the first
            // glide upwards comes at block 61.
            if (block % 61 == 0)
                depthTarget = block % 4 == 0 ? 0.0f : random.nextFloat();
            const auto resetFirst = block == 1234;
            // Only the phase restarts; the reference depth keeps its value and its target.
            if (resetFirst)
                phase = 0.0;
            // Repeating an unchanged target does not restart the glide, so this may run for each
            // block.
            depth.setTargetValue (depthTarget);

            const auto n = 1 + random.nextInt (1500);
            // The last argument keeps the existing allocation, which was made for the longest
            // block, 1500 samples.
            buffer.setSize (2, n, false, false, true);
            // With ones as input, the output samples are the gains themselves.
            for (int ch = 0; ch < 2; ++ch)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 1.0f, n);
            c.run (buffer, rate, depthTarget, resetFirst);

            // Decided once a block: a depth resting at zero gives a plain 0. If a glide to zero
            // ends inside the block, getNextValue() returns the target of 0 for the rest of it.
            const auto moving = depth.isSmoothing() || depth.getTargetValue() != 0.0f;
            for (int i = 0; i < n; ++i)
            {
                const auto [left, right] = c.exact (phase, moving ? depth.getNextValue() : 0.0f);
                worst = std::max ({ worst, std::abs ((double) buffer.getSample (0, i) - left),
                                    std::abs ((double) buffer.getSample (1, i) - right) });
                // The phase runs on at depth 0 as well, so a unit that skips its work there must
                // still move its LFO, or it comes back at the wrong phase.
                phase = stepped (phase, (double) rate / fs, 1.0);
            }
            done += n;
        }
        // -120 dB of full scale, far below audibility; the float rounding of the old formulas alone is ~1e-7
        EXPECT_LT (worst, 1.0e-6) << c.name;
    }
}

TEST (FrequencyShifter, ShiftsASineDownAndSuppressesTheOtherSideband)
{
    struct Case
    {
        // A positive shift lowers the tone: 100 turns the 1000 Hz input into 900 Hz with its image
        // at 1100 Hz, while -250 gives 1250 Hz and an image at 750 Hz.
        float shiftHz;
        double wanted, image;
    };
    for (const auto c : { Case { 100.0f, 900.0, 1100.0 }, Case { -250.0f, 1250.0, 750.0 } })
    {
        auto chain = preparedChain (rackWithOnly (EffectTypes::freqshift, [&] (auto& r) { r.FreqShiftHz = c.shiftHz; }), fs, 512, 1);
        auto buffer = sine (1, 48000, 1000.0, fs, 0.5f);
        processInBlocks (buffer, [] { return 512; }, [&] (auto& b) { chain->process (b); });

        // The first 8000 samples are left out so that the start-up does not count. The 32768
        // measured ones end at 40768, inside the 48000 rendered.
        const auto* settled = buffer.getReadPointer (0) + 8000;
        const auto n = 32768;
        const auto wanted = toneAmplitude (settled, n, c.wanted, fs);
        const auto image = toneAmplitude (settled, n, c.image, fs);
        const auto original = toneAmplitude (settled, n, 1000.0, fs);

        EXPECT_NEAR (wanted, 0.5, 0.01) << c.shiftHz;
        EXPECT_LT (toDb (image / wanted), -45.0) << c.shiftHz;
        EXPECT_LT (toDb (original / wanted), -60.0) << c.shiftHz;
    }
}

TEST (FrequencyShifter, ZeroShiftIsAnAllPassOfTheInput)
{
    auto chain = preparedChain (rackWithOnly (EffectTypes::freqshift), fs, 512, 1);
    for (const double hz : { 200.0, 1000.0, 5000.0 })
    {
        // Clears what is left of the previous tone, which would otherwise ring into the next
        // measurement.
        chain->reset();
        auto buffer = sine (1, 24000, hz, fs, 0.5f);
        chain->process (buffer);
        // Only the amplitude is compared, because an all-pass may move the phase. The bound allows
        // 2 percent either way.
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
    // At 2 Hz a cycle takes 24000 samples, so sample 12000 is the trough and sample 6000 the
    // halfway point, where the gain moves fastest and the tolerance is wider. The extra sample
    // makes index 24000, the start of the next cycle, readable.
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
    // The same chain gets the new depth, so the 6000 samples played at depth 0 still count towards
    // its phase.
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
    // At 1 Hz sample 12000 is a quarter cycle, the extreme of the sweep.
    auto ones = makeBuffer (2, 12001, [] (int, int) { return 1.0f; });
    chain->process (ones);
    EXPECT_NEAR (ones.getSample (0, 0), 1.0f, 1.0e-6f);
    EXPECT_NEAR (ones.getSample (1, 0), 1.0f, 1.0e-6f);
    // phase 0.25: hard right
    EXPECT_NEAR (ones.getSample (0, 12000), 0.0f, 1.0e-5f);
    EXPECT_NEAR (ones.getSample (1, 12000), 1.4142135f, 1.0e-5f);
    for (int i = 0; i < 12001; i += 97)
    {
        const auto l = ones.getSample (0, i), r = ones.getSample (1, i);
        // The squared gains are 2 cos^2 and 2 sin^2 of one angle, so they add up to 2 wherever the
        // sweep stands.
        ASSERT_NEAR (l * l + r * r, 2.0f, 1.0e-4f);
    }

    auto mono = preparedChain (rack, fs, 512, 1);
    auto input = whiteNoise (1, 4096);
    auto output = input;
    mono->process (output);
    // With one channel there is nothing to pan between, so the samples must come through unchanged
    // to the bit.
    EXPECT_TRUE (bitIdentical (input, output));
}

TEST (LfoUnits, OutputDoesNotDependOnHowTheInputIsCut)
{
    // a unit made fresh for each run, and how it processes one block in place
    using Runner = std::function<void (juce::AudioBuffer<float>&)>;
    struct Case
    {
        const char* name;
        std::function<Runner()> make;
    };
    const Case cases[] = {
        { "freqshift", [] {
             // Shared ownership keeps the unit alive inside the returned function; std::function
             // needs a copyable callable, which a unique_ptr capture would not give.
             auto shifter = std::make_shared<HilbertShifter>();
             shifter->prepare (fs, 2);
             shifter->setShiftHz (-333.0f);
             auto dry = std::make_shared<juce::AudioBuffer<float>> (2, 4096);
             return Runner ([shifter, dry] (juce::AudioBuffer<float>& b) {
                 // The shifter reads and writes separate blocks, so the input is copied out before
                 // b is overwritten. The copy was allocated for 4096 samples, the longest block
                 // used below.
                 dry->makeCopyOf (b, true);
                 shifter->process (juce::dsp::AudioBlock<const float> (*dry), juce::dsp::AudioBlock<float> (b));
             });
         } },
        { "tremolo", [] {
             auto unit = std::make_shared<TremoloUnit>();
             unit->prepare (fs);
             unit->setDepth (0.8f);
             return Runner ([unit] (juce::AudioBuffer<float>& b) { unit->process (juce::dsp::AudioBlock<float> (b), 777.0f); });
         } },
        { "autopan", [] {
             auto unit = std::make_shared<AutoPanUnit>();
             unit->prepare (fs);
             unit->setDepth (0.9f);
             return Runner ([unit] (juce::AudioBuffer<float>& b) { unit->process (juce::dsp::AudioBlock<float> (b), 555.0f); });
         } },
    };

    for (const auto& c : cases)
    {
        // Each run makes a new unit and the same noise, so the block lengths are the only
        // difference between two runs.
        const auto run = [&c] (const std::function<int()>& nextLength) {
            auto runner = c.make();
            auto buffer = whiteNoise (2, 30000);
            processInBlocks (buffer, nextLength, runner);
            return buffer;
        };
        const auto whole = run ([] { return 4096; });
        juce::Random random (21);
        EXPECT_TRUE (bitIdentical (whole, run ([&] { return 1 + random.nextInt (1400); }))) << c.name;
        EXPECT_TRUE (bitIdentical (whole, run ([] { return 1; }))) << c.name;
    }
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
            // Sets the fields of both effects, so one setup serves both cases. Feedback is 0
            // because repeats of the impulse would pull the measured centre to later times.
            auto chain = preparedChain (rackWithOnly (c.type, [] (auto& r) {
                                            r.ChorusMix = 1.0f;
                                            r.FlangerMix = 1.0f;
                                            r.FlangerFeedback = 0.0f;
                                            r.ChorusRate = 1.0f;
                                            r.FlangerRate = 1.0f;
                                        }),
                                        fs, 512, 1);
            // The steps of 1200 samples spread 40 impulses over one 48000-sample cycle of the 1 Hz
            // LFO. Each goes through a new chain, so its position alone sets the LFO phase it
            // meets.
            const auto at = k * 1200;
            auto buffer = impulse (1, at + 2000, at);
            chain->process (buffer);
            // A fractional delay can spread the impulse over neighbouring samples, so the delay is
            // taken as their weighted centre. Weights of 0.25 at 240 and 0.75 at 241 give 240.75
            // samples, or about 5.02 ms.
            float weight = 0.0f, centre = 0.0f;
            for (int i = at; i < buffer.getNumSamples(); ++i)
            {
                weight += std::abs (buffer.getSample (0, i));
                centre += std::abs (buffer.getSample (0, i)) * (float) (i - at);
            }
            // Shows that the impulse came out at all, and keeps the division below away from zero.
            ASSERT_GT (weight, 0.5f);
            const auto delayMs = centre / weight / (float) fs * 1000.0f;
            shortest = std::min (shortest, delayMs);
            longest = std::max (longest, delayMs);
        }
        EXPECT_GT (shortest, c.lowMs - 0.1f) << effectKey (c.type);
        EXPECT_LT (longest, c.highMs + 0.1f) << effectKey (c.type);
        // A delay that stood still inside the range would pass the two limits above. The sweep
        // must therefore cover 80 percent of it, 4 ms for the chorus and 6 ms for the flanger.
        EXPECT_GT (longest - shortest, 0.8f * (c.highMs - c.lowMs)) << effectKey (c.type);
    }
}

TEST (Phaser, OutputDoesNotDependOnHowTheInputIsCut)
{
    const auto run = [] (const std::function<int()>& nextLength) {
        KorvoPhaser phaser;
        phaser.rate = 3.0f;
        phaser.depth = 0.9f;
        // With feedback a single differing sample circulates into later output, so an error at a
        // block border does not stay local.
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
    // 3 does not divide 2048, so these borders drift against those of the reference run.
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
    // With no feedback and only the wet signal, the spectrum of the impulse response must have
    // magnitude 1 at each frequency. The rate and depth of 0 hold the filters still; a moving
    // filter has no single response to measure.
    for (const double f : { 50.0, 300.0, 1000.0, 4000.0, 12000.0 })
        EXPECT_NEAR (std::abs (dtft (response.getReadPointer (0), 8192, f, fs)), 1.0, 1.0e-3) << f;

    phaser.depth = 1.0f;
    phaser.rate = 5.0f;
    phaser.normCentre = 0.9f;
    // The fields are plain values changed after prepare(), so update() is called before the next
    // block is processed.
    phaser.update();
    auto noise = whiteNoise (1, 4096);
    // 40 blocks of 4096 samples last about 3.4 s, or 17 sweeps at 5 Hz. A block covers about 0.43
    // of a sweep, so the cutoff is read at many different phases.
    for (int k = 0; k < 40; ++k)
    {
        phaser.process (juce::dsp::AudioBlock<float> (noise));
        ASSERT_GE (phaser.getCutoff(), 20.0f * 0.999f);
        // At 48 kHz 0.49 * fs is 23520 Hz, so 20000 Hz is the limit that counts. The factor leaves
        // 0.1 percent for rounding.
        ASSERT_LE (phaser.getCutoff(), std::min (20000.0f, 0.49f * (float) fs) * 1.001f);
    }
}
