/*
 * Plays the same noise, parameter changes and resets through the framework's juce::Reverb and
 * through HallTank, and demands identical bits from both. Each scenario is run at several block
 * sizes, always comparing two runs of the same size. A second test runs HallTank under a guard
 * that counts allocations and locks, then checks when its first echo arrives.
 */
#include "plugin/dsp/effects/reverbs/HallTank.h"
#include "support/AudioThreadGuard.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
using Parameters = juce::Reverb::Parameters;

// Six floats in a row are easy to swap without a compiler error. The framework reverb treats a
// freeze value of 0.5 or more as frozen.
Parameters makeParameters (float roomSize, float damping, float wet, float dry, float width, float freeze)
{
    Parameters p;
    p.roomSize = roomSize;
    p.damping = damping;
    p.wetLevel = wet;
    p.dryLevel = dry;
    p.width = width;
    p.freezeMode = freeze;
    return p;
}

struct Change
{
    int atSample; // applied before the first block that starts at or after this sample
    Parameters parameters;
    // The reset is done first, then the parameters of the same entry are set.
    bool resetTank = false;
};

struct Scenario
{
    const char* name;
    double sampleRate;
    int channels;
    std::vector<Change> changes; // the first one applies from the start, without a ramp
};

// Noise bursts with silences between them, so that tails ring out into denormal range too.
std::vector<float> makeSignal (int numSamples, int seed)
{
    juce::Random random (seed);
    std::vector<float> signal ((size_t) numSamples);
    // Each 4500 samples hold 3000 of noise within 0.8 of zero and 1500 of silence. The fixed seed
    // gives both reverbs the same input.
    for (int i = 0; i < numSamples; ++i)
        signal[(size_t) i] = (i / 1500) % 3 == 2 ? 0.0f : random.nextFloat() * 1.6f - 0.8f;
    return signal;
}

constexpr int signalLength = 12000;

std::vector<std::vector<float>> run (const Scenario& scenario, int blockSize, bool useTank)
{
    juce::Reverb reference;
    HallTank tank;
    // The parameters come before the sample rate because setting the rate ends the framework's
    // ramps at their targets. In the opposite order the run would start with a glide from the
    // default settings.
    reference.setParameters (scenario.changes.front().parameters);
    tank.setParameters (scenario.changes.front().parameters);
    reference.setSampleRate (scenario.sampleRate);
    tank.prepare (scenario.sampleRate);

    std::vector<std::vector<float>> audio;
    for (int ch = 0; ch < scenario.channels; ++ch)
        audio.push_back (makeSignal (signalLength, 17 + ch));

    // Entry 0 was applied above. The list must not be empty and must be sorted by atSample, since
    // the loop stops at the first entry that is not yet due.
    size_t next = 1;
    for (int start = 0; start < signalLength; start += blockSize)
    {
        // A change due at 2000 is applied at 2044 with blocks of 511 and at 2048 with blocks of
        // 2048. Outputs of different block sizes are therefore not comparable with each other.
        for (; next < scenario.changes.size() && scenario.changes[next].atSample <= start; ++next)
        {
            const auto& change = scenario.changes[next];
            if (change.resetTank)
            {
                reference.reset();
                tank.reset();
            }
            reference.setParameters (change.parameters);
            tank.setParameters (change.parameters);
        }

        const auto n = std::min (blockSize, signalLength - start);
        auto* left = audio[0].data() + start;
        auto* right = scenario.channels > 1 ? audio[1].data() + start : nullptr;
        if (useTank)
        {
            // For mono the second pointer is null, but the block is told it has one channel and so
            // does not reach it.
            float* pointers[] = { left, right };
            tank.process (juce::dsp::AudioBlock<float> (pointers, (size_t) scenario.channels, (size_t) n));
        }
        else if (right != nullptr)
            reference.processStereo (left, right, n);
        else
            reference.processMono (left, n);
    }
    return audio;
}

const Parameters hall = makeParameters (0.6f, 0.5f, 1.0f, 0.0f, 0.7f, 0.0f);
const Parameters bigBright = makeParameters (1.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f);
const Parameters dampedNarrow = makeParameters (0.2f, 1.0f, 0.5f, 0.8f, 0.0f, 0.0f);
// Freezing makes the framework reverb shut out new input and recirculate its tail without loss, so
// a difference made here would not die away.
const Parameters frozen = makeParameters (0.6f, 0.5f, 0.9f, 0.3f, 0.5f, 1.0f);

// Copies the parameter sets above while statics are initialised, so those sets must stay defined
// before it in this file.
const std::vector<Scenario> scenarios {
    { "stereo 48k, changes, freeze, reset", 48000.0, 2,
      { { 0, hall }, { 2000, bigBright }, { 4200, frozen }, { 6500, dampedNarrow }, { 9000, hall, true } } },
    { "mono 44.1k, changes, freeze", 44100.0, 1,
      { { 0, dampedNarrow }, { 3000, hall }, { 5000, frozen }, { 8000, bigBright } } },
    { "stereo 22.05k, lines shorter than a chunk", 22050.0, 2,
      { { 0, bigBright }, { 1000, dampedNarrow }, { 7000, frozen, true }, { 10000, hall } } },
    { "stereo 96k, steady", 96000.0, 2, { { 0, dampedNarrow } } },
};
} // namespace

TEST (HallTank, MatchesTheFrameworkReverbBitForBit)
{
    for (const auto& scenario : scenarios)
    {
        for (const int blockSize : { 1, 64, 511, 2048 })
        {
            // changes land between blocks, so the framework reverb plays the same blocks
            const auto expected = run (scenario, blockSize, false);
            const auto actual = run (scenario, blockSize, true);
            for (int ch = 0; ch < scenario.channels; ++ch)
            {
                // Counts the differences instead of stopping, so the message can tell a lone
                // sample from a run that has diverged. first stays -1 if there are none.
                int mismatches = 0, first = -1;
                for (int i = 0; i < signalLength; ++i)
                    if (std::memcmp (&expected[(size_t) ch][(size_t) i], &actual[(size_t) ch][(size_t) i], sizeof (float)) != 0)
                        if (mismatches++ == 0)
                            first = i;
                EXPECT_EQ (mismatches, 0) << scenario.name << ", block " << blockSize << ", channel " << ch
                                          << ", first at " << first;
            }
        }
    }
}

TEST (HallTank, RingsAndProcessesWithoutAllocating)
{
    HallTank tank;
    tank.setParameters (hall);
    tank.prepare (48000.0);
    // The buffers are allocated before the guard exists, so that they do not count.
    std::vector<float> left (2048, 0.0f), right (2048, 0.0f);
    left[0] = right[0] = 1.0f;

    korvo::test::AudioThreadGuard guard;
    tank.processStereo (left.data(), right.data(), 2048);
    // Preparing again at an unchanged rate must manage without new memory too.
    tank.prepare (48000.0);
    EXPECT_EQ (guard.allocations(), 0);
    EXPECT_EQ (guard.locks(), 0);

    // fully wet and dry-less: nothing before the shortest comb has passed, a tail after it
    const auto shortestComb = (48000 * 1116) / 44100;
    // The integer division gives 1214, so samples 0 to 1213 must be exactly 0 and the peak from
    // 1214 on must be audible tail. Any dry signal would show at sample 0.
    float early = 0.0f, late = 0.0f;
    for (int i = 0; i < 2048; ++i)
        (i < shortestComb ? early : late) = std::max (i < shortestComb ? early : late, std::abs (left[(size_t) i]));
    EXPECT_EQ (early, 0.0f);
    EXPECT_GT (late, 1.0e-4f);
}
