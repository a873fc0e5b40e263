/*
 * Compares the echo unit, the chorus unit and the modulated delay line with counterparts built on
 * the JUCE framework, asking for equal bits rather than a small error. Both sides get the same
 * noise, and settings and resets reach them at the same sample, at the start of a block or run.
 * FrameworkEcho supplies the echo reference, while the chorus and the plain line are compared with
 * JUCE classes directly. Feedback sends a difference round again, so the position of the first
 * differing sample is reported as the useful clue.
 */
#include "plugin/dsp/effects/units/ChorusUnit.h"
#include "plugin/dsp/effects/units/DelayUnit.h"
#include "plugin/dsp/effects/modulation/ModulatedDelayLine.h"
#include "tests/dsp/effects/EffectsTestSignals.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

using namespace effects_test;

namespace
{
// Index of the first sample whose bits differ between the two channels, or -1.
int firstDifferentBits (const float* a, const float* b, int numSamples)
{
    // Compares bytes rather than values, so 0.0 and -0.0 count as different and two NaNs with the
    // same bits count as equal; == would judge both cases the other way.
    for (int i = 0; i < numSamples; ++i)
        if (std::memcmp (a + i, b + i, sizeof (float)) != 0)
            return i;
    return -1;
}

struct ChorusSettings
{
    // rate is in Hz and centreMs in milliseconds; the others are plain factors, and feedback may
    // be negative.
    float rate, depth, centreMs, feedback, mix;
};

// Settings that take hold at a sample time; a missing one resets both units there instead.
struct ChorusEvent
{
    // Has to be a multiple of the block size in use, since the test looks for events at block
    // starts alone.
    int at;
    std::optional<ChorusSettings> settings;
};

// Works for the framework's chorus and for ChorusUnit because both offer these five setters, so
// the two cannot be given different values or a different order.
template <typename Unit>
void apply (Unit& unit, const ChorusSettings& s)
{
    unit.setRate (s.rate);
    unit.setDepth (s.depth);
    unit.setCentreDelay (s.centreMs);
    unit.setFeedback (s.feedback);
    unit.setMix (s.mix);
}
// The echo unit as built on the framework's delay line and state-variable filters.
struct FrameworkEcho
{
    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear> line;
    // highCut never gets a type, because the framework's filter starts out as a low-pass; lowCut
    // is made a high-pass in prepare.
    juce::dsp::StateVariableTPTFilter<float> lowCut, highCut;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> delayTime, lowCutHz, highCutHz;
    float feedback = 0.0f;
    double sampleRate = 0.0;

    void prepare (const juce::dsp::ProcessSpec& spec)
    {
        sampleRate = spec.sampleRate;
        // Room for two seconds plus one block: at 48 kHz with blocks of 64 that is 96064 samples.
        line.setMaximumDelayInSamples ((int) spec.maximumBlockSize + (int) (2.0 * sampleRate));
        line.prepare (spec);
        lowCut.setType (juce::dsp::StateVariableTPTFilterType::highpass);
        for (auto* filter : { &lowCut, &highCut })
        {
            filter->prepare (spec);
            filter->setResonance (1.0f / std::sqrt (2.0f));
        }
        // The glides last 50 ms in whole samples, 2400 at 48 kHz. The length is computed from the
        // float 0.05f widened to double and then rounded down, and a different step count would
        // change the bits of every glide value.
        for (auto* smoother : { &delayTime, &lowCutHz, &highCutHz })
            smoother->reset ((int) std::floor ((double) 0.05f * sampleRate));
    }

    void process (juce::AudioBuffer<float>& dry, juce::AudioBuffer<float>& out, int start, int numSamples)
    {
        // The cutoffs move once per block, not per sample: they are advanced by the whole block
        // first, so the filters run with the value reached at its end.
        lowCutHz.skip (numSamples);
        highCutHz.skip (numSamples);
        // A cut resting at 20 Hz is left out of the path altogether, but while it glides it stays
        // in, even if the glide ends there.
        const bool lowActive = lowCutHz.isSmoothing() || lowCutHz.getCurrentValue() > 20.01f;
        // At 48 kHz the limit is min (21600, 20000) * 0.999 = 19980 Hz, so cutoffs of 24000 and
        // 21599 Hz are bypassed once at rest, while 8000 and 5000 Hz are filtered.
        const bool highActive = highCutHz.isSmoothing()
                                || highCutHz.getCurrentValue() < (float) std::min (0.45 * sampleRate, 20000.0) * 0.999f;
        // A bypassed filter is cleared in every block, so it starts from silence when it comes
        // back instead of from an old state.
        for (auto [filter, active, hz] : { std::tuple (&lowCut, lowActive, &lowCutHz), std::tuple (&highCut, highActive, &highCutHz) })
            active ? filter->setCutoffFrequency (hz->getCurrentValue()) : filter->reset();

        for (int i = start; i < start + numSamples; ++i)
        {
            // Taken once per sample, outside the channel loop; taking it per channel would speed
            // up the glide and give the channels different delays.
            const auto d = delayTime.getNextValue();
            for (int ch = 0; ch < dry.getNumChannels(); ++ch)
            {
                // Read before this sample is pushed, so a delay of 1 gives the previous sample's
                // push, and the shortest delay in the schedule never needs the one still to be
                // written.
                auto r = line.popSample (ch, d, true);
                if (lowActive)
                    r = lowCut.processSample (ch, r);
                if (highActive)
                    r = highCut.processSample (ch, r);
                // The filtered signal is fed back, so each repeat passes the cuts again. The
                // output takes the echo alone, without the dry sound.
                line.pushSample (ch, r * feedback + dry.getSample (ch, i));
                out.setSample (ch, i, r);
            }
        }
        // processSample leaves tiny states in place, so they are flushed here at the end of the
        // block. Bypassed filters were already cleared above.
        for (auto [filter, active] : { std::pair (&lowCut, lowActive), std::pair (&highCut, highActive) })
            if (active)
                filter->snapToZero();
    }
};
} // namespace

TEST (DelayUnit, MatchesTheFrameworkDelayLineAndFiltersBitForBit)
{
    // Settings change on multiples of 448 samples, while earlier glides still run; the last
    // change also clears both units.
    struct Settings
    {
        float delaySamples, lowCutHz, highCutHz, feedback;
    };
    const Settings schedule[] = { { 300.0f, 20.0f, 24000.0f, 0.6f }, { 2000.3f, 150.0f, 8000.0f, 0.8f },
                                  { 37.5f, 20.0f, 5000.0f, -0.7f }, { 1.0f, 400.0f, 21599.0f, 0.95f } };
    // Every block size used below divides 4480 (70 blocks of 64, 10 of 448), so each change meets
    // a block start and the last block ends exactly at totalSamples.
    constexpr int eventSpacing = 4480;
    constexpr int totalSamples = 4 * eventSpacing;

    for (const auto& [channels, blockSize] : { std::pair (1, 64), std::pair (2, 1), std::pair (2, 448), std::pair (3, 64) })
    {
        SCOPED_TRACE (testing::Message() << channels << " channels, blocks of " << blockSize);
        const juce::dsp::ProcessSpec spec { 48000.0, (juce::uint32) blockSize, (juce::uint32) channels };
        FrameworkEcho reference;
        DelayUnit unit;
        reference.prepare (spec);
        unit.prepare (spec);

        auto dry = whiteNoise (channels, totalSamples);
        juce::AudioBuffer<float> expected (channels, totalSamples), actual (channels, totalSamples);
        for (int start = 0; start < totalSamples; start += blockSize)
        {
            if (start % eventSpacing == 0)
            {
                const auto& s = schedule[start / eventSpacing];
                // Sets targets without jumping, so from the second entry on the delay and cutoffs
                // glide from where they are. Feedback has no smoother in the reference and changes
                // at once.
                reference.delayTime.setTargetValue (s.delaySamples);
                reference.lowCutHz.setTargetValue (s.lowCutHz);
                reference.highCutHz.setTargetValue (s.highCutHz);
                reference.feedback = s.feedback;
                unit.setTargets (s.delaySamples, s.lowCutHz, s.highCutHz);
                unit.setFeedback (s.feedback);
                // The first settings must hold from sample 0. Without this the reference would
                // glide up from zero, and the unit does the same through snapToTargets.
                if (start == 0)
                {
                    for (auto* smoother : { &reference.delayTime, &reference.lowCutHz, &reference.highCutHz })
                        smoother->setCurrentAndTargetValue (smoother->getTargetValue());
                    reference.lowCut.setCutoffFrequency (s.lowCutHz);
                    reference.highCut.setCutoffFrequency (s.highCutHz);
                    unit.snapToTargets();
                }
                // At sample 13440 the line and filters are cleared but the smoothers are not, so
                // the delay still glides from 37.5 towards 1. The unit's reset has to leave its
                // glides running in the same way.
                if (start == 3 * eventSpacing)
                {
                    for (auto* filter : { &reference.lowCut, &reference.highCut })
                        filter->reset();
                    reference.line.reset();
                    unit.reset();
                }
            }
            reference.process (dry, expected, start, blockSize);
            const juce::dsp::AudioBlock<const float> dryBlock (dry.getArrayOfReadPointers(), (size_t) channels,
                                                               (size_t) start, (size_t) blockSize);
            unit.process (dryBlock, juce::dsp::AudioBlock<float> (actual).getSubBlock ((size_t) start, (size_t) blockSize));
        }

        for (int ch = 0; ch < channels; ++ch)
            EXPECT_EQ (-1, firstDifferentBits (expected.getReadPointer (ch), actual.getReadPointer (ch), totalSamples))
                << "channel " << ch;
    }
}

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
    // Seven times 2048, so the largest block fits evenly and the last event, at 10240, is followed
    // by 4096 samples.
    constexpr int totalSamples = 14336;

    struct Case
    {
        // unitMaxBlock is what the unit is told to expect and blockSize is what it gets; in the
        // last case they are 100 and 2048, so the unit must cope with blocks longer than
        // announced.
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
        // Given before prepare, so both sides start out from these settings.
        apply (reference, *events.front().settings);
        apply (unit, *events.front().settings);
        reference.prepare ({ c.sampleRate, (juce::uint32) c.blockSize, (juce::uint32) c.channels });
        unit.prepare ({ c.sampleRate, (juce::uint32) c.unitMaxBlock, (juce::uint32) c.channels });

        auto expected = whiteNoise (c.channels, totalSamples);
        auto actual = expected;
        // Starts at 1 because event 0 was applied above.
        size_t nextEvent = 1;
        for (int start = 0; start < totalSamples; start += c.blockSize)
        {
            // Asks for an exact match, so an event that misses a block start would never fire and
            // would keep the later ones from firing.
            if (nextEvent < events.size() && events[nextEvent].at == start)
            {
                // Tests whether the event holds settings, not what they are; an empty one goes to
                // the reset branch.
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
        int channels, maximumDelay;
        bool writeFirst;
        // Longest stretch handled between two calls of advance.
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
        // Stops the test on a mismatch, since the signal length and the delay sweep below are
        // derived from this value and would mean different things for the two lines.
        ASSERT_EQ (reference.getMaximumDelayInSamples(), line.getMaximumDelay());

        // Long enough to go round the line about a dozen times: a maximum delay of 37 gives 12 *
        // 38 + 50 = 506 samples.
        const auto totalSamples = 12 * (line.getMaximumDelay() + 1) + 50;
        const auto input = whiteNoise (c.channels, totalSamples);
        std::vector<float> expectedFeedback ((size_t) c.channels, 0.0f), actualFeedback ((size_t) c.channels, 0.0f);
        int mismatches = 0, firstMismatch = -1;

        const auto delayAt = [&] (int i) {
            // With a maximum of 37, i = 33 gives a delay of 3 and i = 429 gives 39, two past the
            // end. Whole values matter because the interpolation weight is then exactly zero.
            if (i % 11 == 0)
                return (float) ((i / 11) % (line.getMaximumDelay() + 3)); // whole delays, also past the end
            // Sweeps from -0.5 to the maximum plus 1.5, so both ends are overrun by a fraction as
            // well.
            return (float) (line.getMaximumDelay() + 2) * (0.5f + 0.5f * std::sin (0.013f * (float) i)) - 0.5f;
        };

        for (int i = 0; i < totalSamples;)
        {
            // Hit exactly, because runs are cut at the midpoint below. The feedback values live in
            // the test and not in the lines, so they have to be cleared by hand.
            if (i == totalSamples / 2)
            {
                reference.reset();
                line.reset();
                std::fill (expectedFeedback.begin(), expectedFeedback.end(), 0.0f);
                std::fill (actualFeedback.begin(), actualFeedback.end(), 0.0f);
            }
            const auto runStart = i;
            // A run also ends where the line wraps, so the slots inside it can be counted up from
            // firstSlot without folding back to the start.
            const auto runEnd = std::min ({ i + c.runLength, i + line.samplesBeforeWrap(),
                                            i < totalSamples / 2 ? totalSamples / 2 : totalSamples });
            const auto firstSlot = line.position();
            for (; i < runEnd; ++i)
            {
                const auto slot = firstSlot + (i - runStart);
                // The framework's popSample takes a negative delay to mean the one already in use,
                // so the lower end has to be clamped here for both lines to read at zero.
                const auto delay = std::max (0.0f, delayAt (i));
                const auto tap = line.tapFor (delay);
                for (int ch = 0; ch < c.channels; ++ch)
                {
                    const auto x = input.getSample (ch, i);
                    float expected, actual;
                    // Written first, a delay of 0 returns the sample just stored, so feedback can
                    // only come from the previous output. Read first, the current output can be
                    // fed back at once, and a delay of 0 finds what the slot held before.
                    if (c.writeFirst)
                    {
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
                    // The && counts a mismatch when the bits differ and not otherwise, and since
                    // mismatches++ yields the old count, firstMismatch is set at the first one
                    // alone.
                    if (std::memcmp (&expected, &actual, sizeof (float)) != 0 && mismatches++ == 0)
                        firstMismatch = i;
                }
            }
            // Moves the line on once per run, after all channels are done; until then position()
            // stays put and the slots are worked out from it.
            line.advance (runEnd - runStart);
        }
        EXPECT_EQ (0, mismatches) << "first at sample " << firstMismatch;
    }
}

TEST (ChorusUnit, LeavesSoundAloneUntilPrepared)
{
    // Neither settings nor prepare are given, so process must cope with a unit that has no sample
    // rate or channel count yet and leave the buffer bit for bit as it was.
    ChorusUnit unit;
    const auto input = whiteNoise (2, 256);
    auto buffer = input;
    unit.process (juce::dsp::AudioBlock<float> (buffer));
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_EQ (-1, firstDifferentBits (input.getReadPointer (ch), buffer.getReadPointer (ch), 256));
}
