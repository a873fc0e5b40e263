#include "dsp/effects/EffectsTestSignals.h"

#include "plugin/dsp/effects/modulation/ShiftRotation.h"
#include "plugin/dsp/effects/units/HilbertShifter.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

// Units whose per-sample work runs as block loops against plain sample-by-sample references of
// the same arithmetic: the output must not move by a single bit, whatever the blocks and settings.
using namespace effects_test;

namespace
{
constexpr double fs = 48000.0;

// How the stream is cut: every block of 1, 64 or 512 samples, or random lengths up to 700.
enum class Cut
{
    single,
    small,
    large,
    varying
};

std::function<int()> lengthsFor (Cut cut, juce::Random& random)
{
    switch (cut)
    {
        case Cut::single: return [] { return 1; };
        case Cut::small:  return [] { return 64; };
        case Cut::large:  return [] { return 512; };
        case Cut::varying: break;
    }
    return [&random] { return 1 + random.nextInt (700); };
}

constexpr Cut allCuts[] = { Cut::single, Cut::small, Cut::large, Cut::varying };

// The frequency shifter one channel and one section at a time, each section
// y = k (x + y[n-2]) - x[n-2], the output the first chain one sample late turned against the second.
struct ReferenceShifter
{
    struct Section
    {
        float x1 = 0.0f, x2 = 0.0f, y1 = 0.0f, y2 = 0.0f;

        float run (float k, float x) noexcept
        {
            const auto y = k * (x + y2) - x2;
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            return y;
        }
    };

    struct Channel
    {
        Section a[HilbertShifter::numSections], b[HilbertShifter::numSections];
        float delayedA = 0.0f;
    };

    explicit ReferenceShifter (int numChannels) : channels ((size_t) numChannels) { rotation.prepare (fs); }

    void process (const juce::AudioBuffer<float>& dry, juce::AudioBuffer<float>& out)
    {
        for (int i = 0; i < out.getNumSamples(); ++i)
        {
            float c, s;
            rotation.fill (&c, &s, 1);
            for (int ch = 0; ch < out.getNumChannels(); ++ch)
            {
                auto& channel = channels[(size_t) ch];
                auto a = dry.getSample (ch, i), b = a;
                for (int k = 0; k < HilbertShifter::numSections; ++k)
                {
                    a = channel.a[k].run (HilbertShifter::coefficientsA[k], a);
                    b = channel.b[k].run (HilbertShifter::coefficientsB[k], b);
                }
                out.setSample (ch, i, channel.delayedA * c - b * s);
                channel.delayedA = a;
            }
        }
    }

    ShiftRotation rotation;
    std::vector<Channel> channels;
};
} // namespace

TEST (BlockLoops, FrequencyShifterMatchesOneSectionAtATime)
{
    // Shifts are set every few blocks, some while the last one still glides, some snapped; a reset
    // part way through must leave both in the same state.
    for (const auto numChannels : { 1, 2, 3 })
    {
        for (const auto cut : allCuts)
        {
            juce::Random random (7 + numChannels * 10 + (int) cut);
            auto lengths = lengthsFor (cut, random);
            const auto input = whiteNoise (numChannels, cut == Cut::single ? 6000 : 40000, 0.5f, 99 + numChannels);

            HilbertShifter shifter;
            shifter.prepare (fs, numChannels);
            ReferenceShifter reference (numChannels);
            auto expected = input, actual = input;
            int blockIndex = 0;
            for (int start = 0; start < input.getNumSamples(); ++blockIndex)
            {
                const auto n = std::min (lengths(), input.getNumSamples() - start);
                if (blockIndex % 5 == 0)
                {
                    const auto hz = random.nextFloat() * 4000.0f - 2000.0f;
                    shifter.setShiftHz (hz);
                    reference.rotation.setShiftHz (hz);
                    if (random.nextInt (3) == 0)
                    {
                        shifter.snapShiftToTarget();
                        reference.rotation.snapShiftToTarget();
                    }
                }
                if (blockIndex == 40)
                {
                    shifter.reset();
                    reference = ReferenceShifter (numChannels);
                    reference.rotation.setShiftHz (-250.0f);
                    reference.rotation.snapShiftToTarget();
                    shifter.setShiftHz (-250.0f);
                    shifter.snapShiftToTarget();
                }

                const juce::AudioBuffer<float> dry (const_cast<float* const*> (input.getArrayOfReadPointers()), numChannels, start, n);
                juce::AudioBuffer<float> out (actual.getArrayOfWritePointers(), numChannels, start, n);
                shifter.process (juce::dsp::AudioBlock<const float> (dry), juce::dsp::AudioBlock<float> (out));
                juce::AudioBuffer<float> expectedOut (expected.getArrayOfWritePointers(), numChannels, start, n);
                reference.process (dry, expectedOut);
                start += n;
            }
            EXPECT_TRUE (bitIdentical (expected, actual)) << numChannels << " channels, cut " << (int) cut;
        }
    }
}
