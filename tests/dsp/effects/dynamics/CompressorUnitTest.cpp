/*
 * Runs the compressor unit beside a reference built from juce::dsp::Compressor and a linear gain
 * ramp, and asks for bit-identical output. Both sides get the same seeded noise, cut into the same
 * uneven blocks, with settings applied at the same block boundaries, so a slip in follower state
 * or ramp position shows in the samples that follow. The reference fills its activity record
 * through the unit's static recordActivity, which makes that function the yardstick for what
 * process records. A second test compares a used and reset unit with a fresh reference.
 */
#include "dsp/effects/EffectsTestSignals.h"

#include "plugin/dsp/effects/dynamics/CompressorUnit.h"

#include <gtest/gtest.h>

#include <array>

using namespace effects_test;

namespace
{
constexpr double fs = 48000.0;
constexpr int largest = 256;

struct Settings
{
    float thresholdDb, ratio, attackMs, releaseMs, makeupGain;
};

// The framework's compressor followed by the make-up ramp, as the unit used to run them.
struct FrameworkCompressor
{
    void prepare (const juce::dsp::ProcessSpec& spec)
    {
        compressor.prepare (spec);
        // 0.03f lies slightly below 0.03 and widening it to double keeps that: the product at 48
        // kHz is about 1439.99997, so floor gives 1439 steps. A ramp of 1440 steps would break the
        // bit comparison whenever the make-up gain changes.
        makeup.reset ((int) std::floor ((double) 0.03f * spec.sampleRate));
    }

    void set (const Settings& s)
    {
        compressor.setThreshold (s.thresholdDb);
        compressor.setRatio (s.ratio);
        compressor.setAttack (s.attackMs);
        compressor.setRelease (s.releaseMs);
        makeup.setTargetValue (s.makeupGain);
    }

    void process (const juce::dsp::AudioBlock<float>& block, CompressorActivity* activity, int offset)
    {
        // The compressor overwrites its block, so the input is copied first; the activity record
        // needs the signal from before and after.
        juce::AudioBuffer<float> dryCopy ((int) block.getNumChannels(), (int) block.getNumSamples());
        juce::dsp::AudioBlock<float> dry (dryCopy);
        dry.copyFrom (block);
        auto target = block;
        compressor.process (juce::dsp::ProcessContextReplacing<float> (target));
        // Recorded ahead of the make-up gain, so the record reflects the compression alone.
        if (activity != nullptr)
            CompressorUnit::recordActivity (*activity, dry, block, (int) block.getNumChannels(), offset);
        for (size_t i = 0; i < block.getNumSamples(); ++i)
        {
            // One ramp step per sample frame, shared by the channels. Fetching it inside the
            // channel loop would run the ramp twice as fast in stereo.
            const auto gain = makeup.getNextValue();
            for (size_t ch = 0; ch < block.getNumChannels(); ++ch)
                block.setSample ((int) ch, (int) i, block.getSample ((int) ch, (int) i) * gain);
        }
    }

    juce::dsp::Compressor<float> compressor;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> makeup { 1.0f };
};

// Noise whose level rises and falls by 40 dB, so the follower attacks and releases.
juce::AudioBuffer<float> swellingNoise (int channels, int samples)
{
    juce::Random random (5);
    return makeBuffer (channels, samples, [&] (int ch, int i) {
        // The fourth power of the sine repeats every 3000 samples and moves the level between 0.01
        // and 0.91. Adding ch shifts channel 1 by one radian, so the channels swell at different
        // times and mixed-up followers would be noticed.
        const auto level = 0.01f + 0.9f * (float) std::pow (std::sin (pi * i / 3000.0 + ch), 4.0);
        return level * (2.0f * random.nextFloat() - 1.0f);
    });
}
} // namespace

// Every setting, the make-up ramp and settings changed mid-stream give sample for sample what
// the framework's compressor gives, with and without the activity record, which matches too.
TEST (CompressorUnit, CompressesExactlyAsTheFrameworkCompressor)
{
    const std::array<Settings, 6> table { {
        { -20.0f, 4.0f, 5.0f, 100.0f, 1.0f },
        { -30.0f, 1.0f, 1.0f, 50.0f, 2.0f },        // ratio 1: no reduction at all
        { 0.0f, 10.0f, 0.0f, 0.0f, 1.0f },          // instant attack and release
        { -60.0f, 1000.0f, 0.0005f, 2000.0f, 0.5f }, // below the shortest time constant
        { -100.0f, 2.0f, 100.0f, 10.0f, 1.5f },
        { 24.0f, 3.0f, 10.0f, 10.0f, 1.0f },        // never reached
    } };
    // One round is 358 samples and includes both the prepared maximum and a single-sample block.
    const std::array<int, 4> lengths { 64, 37, 256, 1 };

    for (const auto channels : { 1, 2 })
    {
        for (const bool recording : { false, true })
        {
            CompressorUnit unit;
            FrameworkCompressor reference;
            const juce::dsp::ProcessSpec spec { fs, (juce::uint32) largest, (juce::uint32) channels };
            unit.prepare (spec);
            reference.prepare (spec);
            CompressorActivity unitActivity, referenceActivity;
            unitActivity.samplesPerBin = referenceActivity.samplesPerBin = 24;
            unitActivity.sampleLimit = referenceActivity.sampleLimit = largest;

            auto signal = swellingNoise (channels, 40000);
            auto expected = signal;
            int block = 0;
            for (int start = 0; start < signal.getNumSamples(); ++block)
            {
                // Forty blocks are ten rounds, 3580 samples, which outlasts both a 3000-sample
                // swell and the 1439-step ramp. The 40000 samples make 447 blocks, enough to reach
                // each row of the table twice. Neither side is reset here, so the follower state
                // carries over into the new settings.
                if (block % 40 == 0)
                {
                    const auto& s = table[(size_t) (block / 40) % table.size()];
                    unit.setParameters (s.thresholdDb, s.ratio, s.attackMs, s.releaseMs, s.makeupGain);
                    reference.set (s);
                }
                const auto n = std::min (lengths[(size_t) block % lengths.size()], signal.getNumSamples() - start);
                // An offset of 17 starts inside a bin of 24 samples, and with a block of 256 it
                // reaches 273, past the sampleLimit of 256, so the records must also agree at that
                // edge.
                const auto offset = block % 3 == 0 ? 0 : 17;
                juce::dsp::AudioBlock<float> out (signal), ref (expected);
                out = out.getSubBlock ((size_t) start, (size_t) n);
                ref = ref.getSubBlock ((size_t) start, (size_t) n);
                juce::AudioBuffer<float> dryCopy (channels, n);
                juce::dsp::AudioBlock<float> dry (dryCopy);
                dry.copyFrom (out);

                unit.process (dry, out, recording ? &unitActivity : nullptr, offset);
                reference.process (ref, recording ? &referenceActivity : nullptr, offset);
                start += n;
            }

            ASSERT_TRUE (bitIdentical (signal, expected)) << channels << " channels, recording " << recording;
            // The fixed seed regenerates the original input here; this rules out a match in which
            // neither side changed anything.
            EXPECT_FALSE (bitIdentical (signal, swellingNoise (channels, 40000)));
            EXPECT_EQ (unitActivity.peakIn, referenceActivity.peakIn);
            EXPECT_EQ (unitActivity.gainRatio, referenceActivity.gainRatio);
        }
    }
}

// After a reset the follower starts from silence again, as a new framework compressor would.
TEST (CompressorUnit, ResetStartsTheFollowerFromSilence)
{
    const Settings s { -20.0f, 8.0f, 20.0f, 200.0f, 1.0f };
    const juce::dsp::ProcessSpec spec { fs, (juce::uint32) largest, 2 };
    CompressorUnit unit;
    unit.prepare (spec);
    unit.setParameters (s.thresholdDb, s.ratio, s.attackMs, s.releaseMs, s.makeupGain);

    auto loud = swellingNoise (2, largest);
    juce::dsp::AudioBlock<float> block (loud);
    // Channel 1 starts at a level of about 0.46, well over the threshold of -20 dB (0.1), so its
    // follower is charged before the reset. Channel 0 stays below 0.02 in these 256 samples.
    unit.process (block, block, nullptr, 0);
    unit.reset();

    FrameworkCompressor fresh;
    fresh.prepare (spec);
    fresh.set (s);
    auto a = swellingNoise (2, largest);
    auto b = a;
    juce::dsp::AudioBlock<float> blockA (a), blockB (b);
    // The same block serves as dry and output, so this also covers use in place.
    unit.process (blockA, blockA, nullptr, 0);
    fresh.process (blockB, nullptr, 0);
    EXPECT_TRUE (bitIdentical (a, b));
}
