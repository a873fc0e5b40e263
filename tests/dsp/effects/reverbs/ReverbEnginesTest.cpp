/*
 * Checks the spring, plate and shimmer reverbs and the frame that selects a reverb by type. Part
 * of the tests pin numbers derived from the settings, such as filter corners, line lengths and
 * spring counts. Others compare channels with each other to check panning, width and the mono mix.
 * The rest render the same noise with different block cuts and demand equal bits; each run builds
 * a new engine, configures it and then prepares it, so no state passes from one run to the next.
 */
#include "dsp/effects/EffectsTestSignals.h"

#include "plugin/dsp/effects/reverbs/PlateTank.h"
#include "plugin/dsp/effects/reverbs/ReverbFrame.h"
#include "plugin/dsp/effects/reverbs/ShimmerReverb.h"
#include "plugin/dsp/effects/reverbs/SpringReverb.h"

#include <gtest/gtest.h>

using namespace effects_test;

namespace
{
constexpr double fs = 44100.0;

// prepare is a callable that must set the parameters and call the engine's own prepare().
// nextLength gives the length of each block, so two calls that differ only in it show whether the
// cuts matter.
template <typename Engine, typename Prepare>
juce::AudioBuffer<float> runEngine (Prepare&& prepare, const std::function<int()>& nextLength, int channels = 2,
                                    int samples = 30000)
{
    Engine engine;
    prepare (engine);
    auto buffer = whiteNoise (channels, samples);
    processInBlocks (buffer, nextLength, [&] (auto& b) { engine.process (juce::dsp::AudioBlock<float> (b)); });
    return buffer;
}

// The shimmer is driven in pieces of at most its chunk length, as the reverb frame drives it.
juce::AudioBuffer<float> runShimmer (const std::function<int()>& nextLength, int shift, int samples = 30000)
{
    ShimmerReverb shimmer;
    shimmer.setShift (shift);
    shimmer.setAmount (0.8f);
    shimmer.setDecay (0.7f);
    shimmer.prepare (fs);
    auto buffer = whiteNoise (2, samples);
    processInBlocks (buffer, nextLength, [&] (auto& b) {
        // The pieces start anew with each block, so different cuts also move the chunk borders.
        // process() gets the pointers to the start of the buffer together with an offset, not
        // pointers already moved on.
        for (int start = 0; start < b.getNumSamples(); start += shimmer.getChunkLength())
            shimmer.process (b.getWritePointer (0), b.getWritePointer (1), 2, start,
                             std::min (shimmer.getChunkLength(), b.getNumSamples() - start));
    });
    return buffer;
}
} // namespace

TEST (SpringReverb, SpringCountIsClampedAndSpringsArePannedByTheTable)
{
    SpringReverb spring;
    spring.prepare (fs);
    // Requests below 1 become 1 and requests above 3 become 3; the getter returns the clamped
    // count, not the requested one.
    for (const auto& [asked, used] : { std::pair { 0, 1 }, { -3, 1 }, { 2, 2 }, { 5, 3 } })
    {
        spring.setSpringCount (asked);
        EXPECT_EQ (spring.getSpringCount(), used);
    }

    const auto stereoImpulse = [] (int count) {
        SpringReverb engine;
        engine.setSpringCount (count);
        engine.prepare (fs);
        auto buffer = impulse (2, 8192);
        engine.process (juce::dsp::AudioBlock<float> (buffer));
        return buffer;
    };

    // A single spring sits in the middle, so both channels must hold exactly the same samples.
    const auto one = stereoImpulse (1);
    for (int i = 0; i < 8192; ++i)
        ASSERT_EQ (one.getSample (0, i), one.getSample (1, i));

    const auto three = stereoImpulse (3);
    EXPECT_FALSE (bitIdentical (three, one));
    double left = 0.0, right = 0.0;
    for (int i = 0; i < 8192; ++i)
    {
        left += std::pow (three.getSample (0, i), 2.0f);
        right += std::pow (three.getSample (1, i), 2.0f);
    }
    EXPECT_GT (left, 0.0);
    EXPECT_GT (right, 0.0);
    // With three springs both sides must sound, and their energies must differ by more than a
    // thousandth of the total. A layout that balanced left and right would fail here.
    EXPECT_GT (std::abs (left - right), 1.0e-3 * (left + right));
}

TEST (SpringReverb, LowPassCutoffsFollowTheTrebleAndTheLimits)
{
    struct Case
    {
        float treble, highCut;
        double rate;
        std::array<float, 3> expected;
    };
    // The rows fit base corners of 1600, 1300 and 1000 Hz multiplied by 4 to the power of the
    // treble, so 0.5 doubles them and 1 gives 6400, 5200 and 4000. The high cut then caps each
    // spring by itself: at 1500 Hz and treble 0 only the first is lowered. In the last row 0.45
    // times the rate of 12000 is 5400, which caps only the first spring.
    const Case cases[] = {
        { 0.0f, 20000.0f, fs, { 1600.0f, 1300.0f, 1000.0f } },
        { 0.5f, 20000.0f, fs, { 3200.0f, 2600.0f, 2000.0f } },
        { 1.0f, 20000.0f, fs, { 6400.0f, 5200.0f, 4000.0f } },
        { 1.0f, 1500.0f, fs, { 1500.0f, 1500.0f, 1500.0f } },
        { 0.0f, 1500.0f, fs, { 1500.0f, 1300.0f, 1000.0f } },
        { 1.0f, 20000.0f, 12000.0, { 5400.0f, 5200.0f, 4000.0f } },
    };
    for (const auto& c : cases)
    {
        SpringReverb spring;
        spring.setTreble (c.treble);
        spring.setHighCut (c.highCut);
        spring.prepare (c.rate);
        for (int s = 0; s < 3; ++s)
            EXPECT_FLOAT_EQ (spring.lowPassCutoff (s), c.expected[(size_t) s]) << c.treble << " " << c.highCut << " spring " << s;
    }
}

TEST (SpringReverb, MonoBlockGetsTheMixOfBothSums)
{
    SpringReverb mono, stereo;
    mono.setSpringCount (3);
    stereo.setSpringCount (3);
    mono.prepare (fs);
    stereo.prepare (fs);

    auto m = impulse (1, 6000);
    auto s = impulse (2, 6000);
    mono.process (juce::dsp::AudioBlock<float> (m));
    stereo.process (juce::dsp::AudioBlock<float> (s));
    // The mono output is the sum scaled by 1 / sqrt (2), not the average: 0.1 on both sides gives
    // about 0.141. The tolerance covers the rounding of the two ways to add.
    for (int i = 0; i < 6000; ++i)
        ASSERT_NEAR (m.getSample (0, i), (s.getSample (0, i) + s.getSample (1, i)) * 0.70710677f, 1.0e-6f);
}

namespace
{
// Springs fading in and out (count changes) and tone changes at fixed samples; blocks are cut
// there too, so that every block size applies each change at the same sample.
juce::AudioBuffer<float> runSpringWithChanges (int blockSize, int channels, double rate)
{
    struct Change
    {
        int at, count;
        float bass, treble;
    };
    // Must be sorted by sample, because the loop below only looks at the next entry.
    static const Change changes[] = { { 0, 1, 0.5f, 0.5f }, { 3000, 3, 0.9f, 0.2f }, { 9000, 2, 0.1f, 0.8f },
                                      { 15000, 1, 0.5f, 0.5f }, { 21000, 3, 0.3f, 1.0f } };
    constexpr int samples = 26000;

    SpringReverb spring;
    spring.setSpringCount (changes[0].count);
    spring.prepare (rate);
    auto buffer = whiteNoise (channels, samples);
    // The input stops at 20000, so the change at 21000 acts on ringing tails alone.
    for (int i = 20000; i < samples; ++i)
        for (int ch = 0; ch < channels; ++ch)
            buffer.setSample (ch, i, 0.0f);

    size_t next = 1;
    for (int start = 0; start < samples;)
    {
        // Testing for equality is enough because the end of each block is cut at the next change,
        // so start cannot jump over one.
        if (next < std::size (changes) && changes[next].at == start)
        {
            spring.setSpringCount (changes[next].count);
            spring.setBass (changes[next].bass);
            spring.setTreble (changes[next].treble);
            ++next;
        }
        // With blocks of 511 the sixth one starts at 2555 and would end at 3066, but is cut to
        // 3000 so that the change there lands on its exact sample.
        const auto end = std::min ({ start + blockSize, samples, next < std::size (changes) ? changes[next].at : samples });
        // The block is only a view, so the spring writes its result straight into buffer.
        juce::dsp::AudioBlock<float> block (buffer);
        spring.process (block.getSubBlock ((size_t) start, (size_t) (end - start)));
        start = end;
    }
    return buffer;
}
} // namespace

// One sample at a time runs every step of every spring in its plain order, so any block size
// has to give the same output to the bit.
TEST (SpringReverb, BlocksOfAnySizePlayAsOneSampleAtATime)
{
    for (const auto& [channels, rate] : { std::pair { 2, 48000.0 }, { 1, 44100.0 }, { 2, 22050.0 } })
    {
        const auto reference = runSpringWithChanges (1, channels, rate);
        // Two silent outputs would also be identical, so the reference has to contain sound for
        // the comparison to mean anything.
        EXPECT_GT (peakOf (reference), 1.0e-3f);
        for (const int blockSize : { 64, 511, 2048 })
            EXPECT_TRUE (bitIdentical (reference, runSpringWithChanges (blockSize, channels, rate)))
                << channels << " channels, " << rate << " Hz, blocks of " << blockSize;
    }
}

TEST (ReverbEngines, OutputDoesNotDependOnHowTheInputIsCut)
{
    juce::Random random (5);
    // The generator is shared by reference, so each run below draws new cuts, while the fixed seed
    // repeats them each time the test is run.
    const auto randomLengths = [&random] { return 1 + random.nextInt (900); };
    const auto fixed = [] { return 512; };

    const auto prepareSpring = [] (SpringReverb& e) {
        e.setSpringCount (3);
        e.prepare (fs);
    };
    EXPECT_TRUE (bitIdentical (runEngine<SpringReverb> (prepareSpring, fixed), runEngine<SpringReverb> (prepareSpring, randomLengths)));

    const auto preparePlate = [] (PlateTank& e) {
        e.setDecay (0.9f);
        e.setWidth (0.7f);
        e.prepare (fs);
    };
    EXPECT_TRUE (bitIdentical (runEngine<PlateTank> (preparePlate, fixed), runEngine<PlateTank> (preparePlate, randomLengths)));

    // Covers a shift up by one and by two octaves, one downwards, and 0, for which the grain
    // stands still.
    for (const auto shift : { 12, 0, -7, 24 })
    {
        const auto reference = runShimmer (fixed, shift);
        EXPECT_TRUE (bitIdentical (reference, runShimmer (randomLengths, shift))) << shift;
        EXPECT_TRUE (bitIdentical (reference, runShimmer ([] { return 1; }, shift, 30000))) << shift;
    }
}

TEST (PlateTank, BlocksOfAnySizePlayAsOneSampleAtATime)
{
    // At 8000 Hz the first diffuser line shrinks to about 38 samples, less than a block of 64, so
    // the plate reads back samples written within the same block.
    for (const auto& [channels, rate] : { std::pair { 2, 44100.0 }, { 1, 48000.0 }, { 2, 8000.0 } })
    {
        // The init-capture makes a copy because C++17 does not let a lambda capture a structured
        // binding by name.
        const auto prepare = [rate = rate] (PlateTank& e) {
            e.setDecay (0.95f);
            e.setDamp (0.3f);
            e.setWidth (0.8f);
            e.prepare (rate);
        };
        const auto reference = runEngine<PlateTank> (prepare, [] { return 1; }, channels, 20000);
        EXPECT_GT (peakOf (reference), 1.0e-3f);
        for (const int blockSize : { 64, 511, 2048 })
            EXPECT_TRUE (bitIdentical (reference, runEngine<PlateTank> (prepare, [blockSize] { return blockSize; }, channels, 20000)))
                << channels << " channels, " << rate << " Hz, blocks of " << blockSize;
    }
}

TEST (PlateTank, LengthsScaleWithTheRate)
{
    // Lengths are given for 29761 Hz and scale with the rate: 142 * 44100 / 29761 is 210.4, which
    // becomes 210. The scaled value of the last line is about 0.27, yet the result is 1, since a
    // delay line needs at least one sample.
    EXPECT_EQ (PlateTank::scaledLength (142, 29761.0), 142);
    EXPECT_EQ (PlateTank::scaledLength (4453, 29761.0), 4453);
    EXPECT_EQ (PlateTank::scaledLength (142, 44100.0), 210);
    EXPECT_EQ (PlateTank::scaledLength (4453, 44100.0), 6598);
    EXPECT_EQ (PlateTank::scaledLength (1, 8000.0), 1);

    PlateTank plate;
    plate.prepare (44100.0);
    // The prepared plate must use the same scaled lengths that the static function returns.
    EXPECT_EQ (plate.diffuserLength (0), 210);
    EXPECT_EQ (plate.delayLength (0), 6598);
}

TEST (PlateTank, WidthAndMono)
{
    const auto runPlate = [] (float width, int channels) {
        PlateTank plate;
        plate.setWidth (width);
        plate.prepare (fs);
        auto buffer = impulse (channels, 20000);
        plate.process (juce::dsp::AudioBlock<float> (buffer));
        return buffer;
    };

    const auto narrow = runPlate (0.0f, 2);
    for (int i = 0; i < 20000; ++i)
        ASSERT_EQ (narrow.getSample (0, i), narrow.getSample (1, i));

    const auto wide = runPlate (1.0f, 2);
    const auto mono = runPlate (1.0f, 1);
    EXPECT_GT (peakOf (wide), 1.0e-3f);
    // Mono is the average of the two sides here, unlike the spring's sum over sqrt (2). Width 0
    // gives the same signal, so narrowing the plate takes away the difference between the sides
    // and leaves their average.
    for (int i = 0; i < 20000; ++i)
    {
        ASSERT_NEAR (mono.getSample (0, i), (wide.getSample (0, i) + wide.getSample (1, i)) * 0.5f, 1.0e-6f);
        ASSERT_NEAR (narrow.getSample (0, i), mono.getSample (0, i), 1.0e-6f);
    }
}

TEST (PlateTank, DampingCornerFollowsTheSetting)
{
    // Damping moves the corner from 16000 Hz at 0 down to 1500 Hz at 1. The high cut is an upper
    // limit, so 9000 replaces 16000 in the last case.
    for (const auto& [damp, highCut, expected] : { std::tuple { 0.0f, 20000.0f, 16000.0f }, { 1.0f, 20000.0f, 1500.0f },
                                                  { 0.0f, 9000.0f, 9000.0f } })
    {
        PlateTank plate;
        plate.setDamp (damp);
        plate.setHighCut (highCut);
        plate.prepare (fs);
        EXPECT_FLOAT_EQ (plate.getDampingCornerHz(), expected);
    }
}

TEST (ShimmerReverb, NoAmountIsThePlateWithTheMappedDecay)
{
    ShimmerReverb shimmer;
    shimmer.setAmount (0.0f);
    shimmer.setDecay (0.6f);
    shimmer.setDamp (0.4f);
    shimmer.setHighCut (8000.0f);
    shimmer.prepare (fs);

    PlateTank plate;
    // The shimmer maps its decay before handing it to its plate: 0.6 becomes 0.64. The same
    // expression is used here because a differently rounded float would break the bit comparison.
    plate.setDecay (0.6f * 0.65f + 0.25f);
    plate.setDamp (0.4f);
    plate.setHighCut (8000.0f);
    plate.setWidth (1.0f);
    plate.prepare (fs);

    auto a = whiteNoise (2, 20000);
    // Copied before either engine runs, as both overwrite their input.
    auto b = a;
    for (int start = 0; start < 20000; start += shimmer.getChunkLength())
        shimmer.process (a.getWritePointer (0), a.getWritePointer (1), 2, start, std::min (shimmer.getChunkLength(), 20000 - start));
    plate.process (juce::dsp::AudioBlock<float> (b));
    EXPECT_TRUE (bitIdentical (a, b));
}

TEST (ShimmerReverb, OctaveUpHalvesTheFeedbackCornerAndNoShiftHoldsTheGrain)
{
    ShimmerReverb up;
    up.setShift (12);
    up.setHighCut (20000.0f);
    up.prepare (fs);
    // 0.45 * 44100 is 19845 Hz, which is below the high cut of 20000 and so decides. Halved for
    // the octave it is 9922.5 Hz, so that content shifted up by an octave ends at 19845 Hz again.
    EXPECT_FLOAT_EQ (up.getFeedbackCornerHz(), (float) (0.45 * fs) / 2.0f);

    ShimmerReverb still;
    still.setShift (0);
    still.prepare (fs);
    auto buffer = whiteNoise (2, still.getChunkLength());
    still.process (buffer.getWritePointer (0), buffer.getWritePointer (1), 2, 0, still.getChunkLength());
    // Exactly 0 is expected after a whole chunk, since without a shift the grain has no reason to
    // move.
    EXPECT_EQ (still.getGrainPhase(), 0.0f);
}

TEST (ReverbEngines, EveryTypeOfTheFrameIsIndependentOfTheBlockCuts)
{
    for (int type = 0; type < 4; ++type)
    {
        const auto run = [type] (const std::function<int()>& nextLength) {
            ReverbFrame frame;
            frame.prepare (fs, 1024, 2, type);
            // The upper cut lies above half the sample rate, so the frame also has to cope with a
            // target it cannot reach.
            frame.setCutTargets (20.0f, 24000.0f);
            // Starts the cuts at their targets, so the runs do not begin with a glide.
            frame.snapCutsToTargets();
            auto buffer = whiteNoise (2, 40000);
            processInBlocks (buffer, nextLength, [&] (auto& b) { frame.process (juce::dsp::AudioBlock<float> (b)); });
            return buffer;
        };

        // Each type gets its own seed and so its own cuts, none longer than the 1024 samples the
        // frame was prepared for.
        juce::Random random (type + 1);
        EXPECT_TRUE (bitIdentical (run ([] { return 1024; }), run ([&] { return 1 + random.nextInt (1024); }))) << type;
    }
}
