/*
 * Holds the chorus unit and its delay line to the exact output of their JUCE counterparts, down to
 * the last bit. Each test feeds the same noise to a JUCE reference and to the project's class,
 * changes or resets both at the same sample, and then looks for the first sample whose bits
 * differ. Both classes keep state from sample to sample, so the two sides must see the same calls
 * in the same order. The cases vary channel count, block or run length and, for the line, its size
 * and the order of reading and writing.
 */
#include "plugin/dsp/effects/ChorusUnit.h"
#include "plugin/dsp/effects/ModulatedDelayLine.h"
#include "tests/dsp/effects/EffectsTestSignals.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <vector>

using namespace effects_test;

namespace
{
// Index of the first sample whose bits differ between the two channels, or -1.
int firstDifferentBits (const float* a, const float* b, int numSamples)
{
    for (int i = 0; i < numSamples; ++i)
        if (std::memcmp (a + i, b + i, sizeof (float)) != 0)
            return i;
    return -1;
}

// One full set of chorus parameters; apply sets them all, so an event never leaves an older value
// in place.
struct ChorusSettings
{
    float rate, depth, centreMs, feedback, mix;
};

// Settings that take hold at a sample time; a missing one resets both units there instead.
struct ChorusEvent
{
    // Has to be a multiple of every block size in the test and to rise from event to event. The
    // loop compares it for equality with block starts, so a time that is missed would hold back
    // all later events too.
    int at;
    std::optional<ChorusSettings> settings;
};

// A template because the JUCE chorus and ChorusUnit are separate types that share these setter
// names. Using one function keeps the order of the setters the same for both.
template <typename Unit>
void apply (Unit& unit, const ChorusSettings& s)
{
    unit.setRate (s.rate);
    unit.setDepth (s.depth);
    unit.setCentreDelay (s.centreMs);
    unit.setFeedback (s.feedback);
    unit.setMix (s.mix);
}
} // namespace

TEST (ChorusUnit, MatchesTheFrameworkChorusBitForBit)
{
    // Events fall on multiples of 2048 so every block size meets them at a block start; the
    // 50 ms ramps outlast 2048 samples, so later changes land on ramps still running.
    const std::vector<ChorusEvent> events {
        { 0, ChorusSettings { 1.3f, 0.6f, 7.0f, 0.0f, 1.0f } },
        { 2048, ChorusSettings { 37.0f, 0.2f, 7.0f, 0.0f, 1.0f } },
        { 4096, ChorusSettings { 0.4f, 1.0f, 1.5f, 0.7f, 0.6f } },
        { 6144, std::nullopt },
        { 8192, ChorusSettings { 0.1f, 0.9f, 1.5f, -0.9f, 0.3f } },
        { 10240, ChorusSettings { 5.0f, 0.0f, 12.0f, 0.95f, 1.0f } },
    };
    // Seven times 2048, and so also a multiple of 64 and 1: the last sub-block ends exactly at the
    // end of the buffer.
    constexpr int totalSamples = 14336;

    struct Case
    {
        // blockSize is what process receives, unitMaxBlock what the unit is prepared for. In the
        // last case they are 2048 and 100, so the unit must cope with blocks longer than announced
        // and still match.
        int channels, blockSize, unitMaxBlock;
        double sampleRate;
    };
    for (const auto c : { Case { 1, 64, 64, 44100.0 }, Case { 2, 1, 1, 48000.0 }, Case { 2, 64, 64, 48000.0 },
                          Case { 2, 2048, 2048, 48000.0 }, Case { 1, 2048, 2048, 96000.0 },
                          Case { 3, 64, 64, 48000.0 }, Case { 2, 2048, 100, 48000.0 } })
    {
        SCOPED_TRACE (testing::Message() << c.channels << " channels, blocks of " << c.blockSize << " (unit prepared for "
                                         << c.unitMaxBlock << ") at " << c.sampleRate);
        juce::dsp::Chorus<float> reference;
        ChorusUnit unit;
        // The first event is applied before prepare, so both sides start out with these values;
        // the loop then begins at event 1.
        apply (reference, *events.front().settings);
        apply (unit, *events.front().settings);
        reference.prepare ({ c.sampleRate, (juce::uint32) c.blockSize, (juce::uint32) c.channels });
        unit.prepare ({ c.sampleRate, (juce::uint32) c.unitMaxBlock, (juce::uint32) c.channels });

        auto expected = whiteNoise (c.channels, totalSamples);
        auto actual = expected;
        size_t nextEvent = 1;
        for (int start = 0; start < totalSamples; start += c.blockSize)
        {
            if (nextEvent < events.size() && events[nextEvent].at == start)
            {
                if (const auto& s = events[nextEvent].settings)
                {
                    apply (reference, *s);
                    apply (unit, *s);
                }
                else
                {
                    reference.reset();
                    unit.reset();
                }
                ++nextEvent;
            }
            // The blocks only refer to expected and actual, so both sides overwrite their own copy
            // of the same noise.
            juce::dsp::AudioBlock<float> expectedBlock (expected), actualBlock (actual);
            auto expectedPart = expectedBlock.getSubBlock ((size_t) start, (size_t) c.blockSize);
            reference.process (juce::dsp::ProcessContextReplacing<float> (expectedPart));
            unit.process (actualBlock.getSubBlock ((size_t) start, (size_t) c.blockSize));
        }

        for (int ch = 0; ch < c.channels; ++ch)
            EXPECT_EQ (-1, firstDifferentBits (expected.getReadPointer (ch), actual.getReadPointer (ch), totalSamples))
                << "channel " << ch;
    }
}

TEST (ModulatedDelayLine, MatchesTheFrameworkLinearDelayLineBitForBit)
{
    // Delays sweep past both ends of the line (they are held there) and through whole values;
    // the line is read before or after the sample is written, fed back, split into runs at
    // its wrap points and reset midway.
    struct Case
    {
        // A maximum of 2 makes the line wrap every few samples, while 300 leaves room for long
        // runs.
        int channels, maximumDelay;
        bool writeFirst;
        int runLength;
    };
    for (const auto c : { Case { 1, 2, true, 1 }, Case { 2, 5, false, 3 }, Case { 2, 37, true, 16 },
                          Case { 3, 300, false, 64 }, Case { 1, 300, true, 7 } })
    {
        SCOPED_TRACE (testing::Message() << c.channels << " channels, up to " << c.maximumDelay
                                         << (c.writeFirst ? ", written first" : ", read first"));
        juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear> reference;
        reference.setMaximumDelayInSamples (c.maximumDelay);
        reference.prepare ({ 48000.0, 64, (juce::uint32) c.channels });
        ModulatedDelayLine line;
        line.prepare (c.channels, c.maximumDelay);
        // Delays and length below are derived from line.getMaximumDelay(), so the test stops here
        // if the two lines disagree on it.
        ASSERT_EQ (reference.getMaximumDelayInSamples(), line.getMaximumDelay());

        const auto totalSamples = 12 * (line.getMaximumDelay() + 1) + 50;
        const auto input = whiteNoise (c.channels, totalSamples);
        std::vector<float> expectedFeedback ((size_t) c.channels, 0.0f), actualFeedback ((size_t) c.channels, 0.0f);
        int mismatches = 0, firstMismatch = -1;

        const auto delayAt = [&] (int i) {
            if (i % 11 == 0)
                return (float) ((i / 11) % (line.getMaximumDelay() + 3)); // whole delays, also past the end
            // For a maximum of 37 this sweeps from -0.5 to 38.5, while the whole delays above step
            // from 0 to 39.
            return (float) (line.getMaximumDelay() + 2) * (0.5f + 0.5f * std::sin (0.013f * (float) i)) - 0.5f;
        };

        for (int i = 0; i < totalSamples;)
        {
            // Reached exactly, because runEnd never crosses totalSamples / 2. The feedback is
            // cleared as well, or output from before the reset would re-enter the empty lines.
            if (i == totalSamples / 2)
            {
                reference.reset();
                line.reset();
                std::fill (expectedFeedback.begin(), expectedFeedback.end(), 0.0f);
                std::fill (actualFeedback.begin(), actualFeedback.end(), 0.0f);
            }
            const auto runStart = i;
            // The shortest limit wins: with a runLength of 16 and 5 samples left before the wrap,
            // the run is 5 long. Slots inside a run can then be counted up without wrapping.
            const auto runEnd = std::min ({ i + c.runLength, i + line.samplesBeforeWrap(),
                                            i < totalSamples / 2 ? totalSamples / 2 : totalSamples });
            const auto firstSlot = line.position();
            for (; i < runEnd; ++i)
            {
                const auto slot = firstSlot + (i - runStart);
                const auto delay = std::max (0.0f, delayAt (i));
                // One tap serves all channels, since they share slot and delay.
                const auto tap = line.tapFor (delay);
                for (int ch = 0; ch < c.channels; ++ch)
                {
                    const auto x = input.getSample (ch, i);
                    float expected, actual;
                    if (c.writeFirst)
                    {
                        // Here the output of this sample is not known yet when writing, so the
                        // feedback comes from the sample before. The other branch reads first and
                        // feeds back the value just read.
                        reference.pushSample (ch, x - 0.5f * expectedFeedback[(size_t) ch]);
                        expected = reference.popSample (ch, delay);
                        line.ring (ch).write (slot, x - 0.5f * actualFeedback[(size_t) ch]);
                        actual = line.ring (ch).read (slot, tap);
                    }
                    else
                    {
                        expected = reference.popSample (ch, delay);
                        reference.pushSample (ch, x + 0.5f * expected);
                        actual = line.ring (ch).read (slot, tap);
                        line.ring (ch).write (slot, x + 0.5f * actual);
                    }
                    expectedFeedback[(size_t) ch] = expected;
                    actualFeedback[(size_t) ch] = actual;
                    // The counter rises only when the bits differ, and its old value of 0 marks
                    // the first mismatch. Each line feeds back its own output, so one early error
                    // can cause many later ones.
                    if (std::memcmp (&expected, &actual, sizeof (float)) != 0 && mismatches++ == 0)
                        firstMismatch = i;
                }
            }
            // The position moves once per run, after all channels have used the same slots.
            line.advance (runEnd - runStart);
        }
        EXPECT_EQ (0, mismatches) << "first at sample " << firstMismatch;
    }
}
