/*
 * Checks that TptFilter, and the lo-fi and bit-crush units, give bit for bit the output of a
 * plainer computation of the same sound. Noise is cut into uneven blocks; one side goes through a
 * reference that works sample by sample or one filter after another, and the other goes through
 * the path under test. Both sides work in place on their own copies of the input and carry filter
 * state from block to block, so a single wrong state shows up in the final comparison. Setting
 * changes, resets and snaps therefore have to reach both sides at the same point in the sound.
 */
#include "dsp/effects/EffectsTestSignals.h"
#include "plugin/dsp/effects/units/BitCrushUnit.h"
#include "plugin/dsp/effects/units/LoFiUnit.h"
#include "plugin/dsp/effects/filters/TptFilter.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

using namespace effects_test;

namespace
{
using Reference = juce::dsp::StateVariableTPTFilter<float>;
using Type = TptFilter::Type;

struct Setting
{
    // Cutoff is in Hz and resonance is the filter's Q.
    float cutoff, resonance;
};

// Butterworth stage Qs, a plain 0.707, strong resonance, and corners from 20 Hz to near Nyquist.
const Setting settings[] = { { 1980.0f, 0.5097956f }, { 20.0f, 2.5629156f }, { 43000.0f, 0.7071068f },
                             { 300.0f, 0.7071068f },  { 9000.0f, 8.0f },     { 120.0f, 0.3f } };

// Loud noise with stretches of very quiet noise, which drive the states into the range that
// snapping to zero flushes.
juce::AudioBuffer<float> testSignal (int channels, int samples)
{
    auto buffer = whiteNoise (channels, samples, 0.9f, 77);
    // The pattern repeats every 1000 samples, 500 loud and 500 scaled down. At sample 1700, for
    // example, 1700 % 1000 = 700, so a value of 0.5 becomes 5e-10, below the 1e-8 under which
    // JUCE's snapping clears a value. The loud half comes first, so the states have to decay from
    // full level into that range.
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < samples; ++i)
            if (i % 1000 >= 500)
                buffer.setSample (ch, i, buffer.getSample (ch, i) * 1.0e-9f);
    return buffer;
}

juce::dsp::StateVariableTPTFilterType referenceType (Type type)
{
    // Anything that is neither high-pass nor band-pass falls through to low-pass, so a type added
    // to TptFilter would be compared with a low-pass until it gets a case here.
    return type == Type::highpass ? juce::dsp::StateVariableTPTFilterType::highpass
                                  : (type == Type::bandpass ? juce::dsp::StateVariableTPTFilterType::bandpass
                                                            : juce::dsp::StateVariableTPTFilterType::lowpass);
}

const char* typeName (Type type)
{
    // Used for failure messages alone, with the same fall-through to low-pass as referenceType.
    return type == Type::highpass ? "high-pass" : (type == Type::bandpass ? "band-pass" : "low-pass");
}

// Block lengths that include blocks shorter than a cascade is deep.
int blockLength (int block) { return std::array<int, 6> { 64, 1, 333, 2, 3, 512 }[(size_t) block % 6]; }
} // namespace

// Every output, per sample and per block, through cutoff and resonance changes, snaps and a reset.
TEST (TptFilter, EveryOutputMatchesTheFrameworksFilterBitForBit)
{
    for (const auto type : { Type::lowpass, Type::bandpass, Type::highpass })
    {
        for (const auto rate : { 44100.0, 48000.0, 96000.0 })
        {
            for (const auto channels : { 1, 2, 3 })
            {
                // One filter of each kind runs whole blocks and the other runs single samples.
                // They are separate objects because a filter keeps its history, and sending both
                // paths through one would mix two signals.
                Reference referenceBlock, referenceSample;
                TptFilter block, sample;
                for (auto* r : { &referenceBlock, &referenceSample })
                {
                    // 512 is the longest length blockLength returns, so no block is larger than
                    // the reference was prepared for.
                    r->prepare ({ rate, 512, (juce::uint32) channels });
                    r->setType (referenceType (type));
                }
                for (auto* f : { &block, &sample })
                {
                    f->prepare (rate, channels);
                    f->setType (type);
                }

                const auto input = testSignal (channels, 6000);
                auto expectedBlock = input, expectedSample = input, actualBlock = input, actualSample = input;

                int b = 0;
                for (int start = 0; start < input.getNumSamples(); ++b)
                {
                    // Shortens the last block to what is left. Six rounds of the six lengths (915
                    // samples each) cover 5490 samples, the next five blocks reach 5893, and the
                    // final 512 becomes 107.
                    const auto n = std::min (blockLength (b), input.getNumSamples() - start);
                    // A setting lasts three blocks, so blocks 0 to 2 use entry 0 and block 18
                    // comes back to it. Nothing is cleared at a change, so new coefficients meet
                    // states left by the old ones.
                    const auto& setting = settings[(size_t) (b / 3) % std::size (settings)];
                    // Keeps the cutoff below half the sample rate, which the framework's filter
                    // requires: 43000 Hz becomes 21609 Hz at 44.1 kHz but stays as it is at 96
                    // kHz, where the limit is 47040 Hz.
                    const auto cutoff = std::min (setting.cutoff, (float) (0.49 * rate));
                    for (auto* r : { &referenceBlock, &referenceSample })
                    {
                        r->setCutoffFrequency (cutoff);
                        r->setResonance (setting.resonance);
                    }
                    for (auto* f : { &block, &sample })
                    {
                        f->setCutoffFrequency (cutoff);
                        f->setResonance (setting.resonance);
                    }
                    // Block 9 starts at sample 1313 and also takes a new setting (9 / 3 = 3). The
                    // reset comes after the setters, so it must clear the history while keeping
                    // the cutoff and resonance just given.
                    if (b == 9)
                    {
                        referenceBlock.reset();
                        referenceSample.reset();
                        block.reset();
                        sample.reset();
                    }

                    juce::dsp::AudioBlock<float> expected (expectedBlock);
                    // ProcessContextReplacing takes its block by non-const reference, so this part
                    // needs a name; a temporary would not bind.
                    auto expectedPart = expected.getSubBlock ((size_t) start, (size_t) n);
                    referenceBlock.process (juce::dsp::ProcessContextReplacing<float> (expectedPart));
                    block.process (juce::dsp::AudioBlock<float> (actualBlock).getSubBlock ((size_t) start, (size_t) n));

                    // Samples on the outside and channels on the inside, as a per-sample caller
                    // would run it; this mixes up the channels' states if they are not kept apart.
                    for (int i = start; i < start + n; ++i)
                        for (int ch = 0; ch < channels; ++ch)
                        {
                            expectedSample.setSample (ch, i, referenceSample.processSample (ch, expectedSample.getSample (ch, i)));
                            actualSample.setSample (ch, i, sample.processSample (ch, actualSample.getSample (ch, i)));
                        }
                    // processSample does not flush small states by itself, so the per-sample pair
                    // is snapped by hand. Doing so after odd blocks alone leaves other block
                    // boundaries where tiny states must carry over untouched.
                    if (b % 2 == 1)
                    {
                        referenceSample.snapToZero();
                        sample.snapToZero();
                    }
                    start += n;
                }

                // EXPECT rather than ASSERT, so one failing combination does not hide the results
                // of the others.
                EXPECT_TRUE (bitIdentical (expectedBlock, actualBlock)) << typeName (type) << ' ' << rate << " Hz, " << channels << " ch, block";
                EXPECT_TRUE (bitIdentical (expectedSample, actualSample)) << typeName (type) << ' ' << rate << " Hz, " << channels << " ch, per sample";
            }
        }
    }
}

// A pipelined cascade gives what the framework's filters give one after another, sample by sample,
// with the step between its two halves seeing and changing the samples in order.
TEST (TptFilter, CascadeMatchesTheFrameworksFiltersInSeriesBitForBit)
{
    constexpr size_t numFirst = 3, numSecond = 2, depth = numFirst + numSecond;
    constexpr double rate = 48000.0;
    // Between the halves: a running count of samples seen, added (scaled) so that a step seen out
    // of order or twice changes the output.
    const auto between = [] (float x, int count) { return x * 0.5f + (float) count * 1.0e-6f; };

    for (const auto type : { Type::lowpass, Type::highpass })
    {
        for (const auto channels : { 1, 2 })
        {
            std::array<Reference, depth> reference;
            std::array<TptFilter, numFirst> first;
            std::array<TptFilter, numSecond> second;
            // Numbers the stages of both halves in one run, matching the reference array: stage 2
            // is first[2] and stage 3 is second[0].
            const auto stage = [&] (size_t k) -> TptFilter& { return k < numFirst ? first[k] : second[k - numFirst]; };
            for (size_t k = 0; k < depth; ++k)
            {
                reference[k].prepare ({ rate, 512, (juce::uint32) channels });
                reference[k].setType (referenceType (type));
                // No type is set on these filters, since processCascade receives it as a template
                // argument further down.
                stage (k).prepare (rate, channels);
            }

            const auto input = testSignal (channels, 5000);
            auto expected = input, actual = input;
            // The counts live outside the block loop and are never set back, so the step between
            // the halves also has to continue correctly from one block to the next.
            int expectedCount = 0, actualCount = 0;

            int b = 0;
            for (int start = 0; start < input.getNumSamples(); ++b)
            {
                const auto n = std::min (blockLength (b), input.getNumSamples() - start);
                for (size_t k = 0; k < depth; ++k)
                {
                    // Neighbouring stages get different settings, so swapped stages would change
                    // the output. Every four blocks the table moves along by one: stage 0 uses
                    // entry 0 in blocks 0 to 3 and entry 1, which stage 1 had before, in blocks 4
                    // to 7.
                    const auto& setting = settings[(k + (size_t) b / 4) % std::size (settings)];
                    reference[k].setCutoffFrequency (setting.cutoff);
                    reference[k].setResonance (setting.resonance);
                    stage (k).setCutoffFrequency (setting.cutoff);
                    stage (k).setResonance (setting.resonance);
                }

                for (int i = start; i < start + n; ++i)
                {
                    // Raised once per sample, before the channel loop, so the channels of a sample
                    // share one count. The step lambda below must count in the same way.
                    ++expectedCount;
                    for (int ch = 0; ch < channels; ++ch)
                    {
                        auto x = expected.getSample (ch, i);
                        for (size_t k = 0; k < depth; ++k)
                        {
                            // Applied ahead of stage 3, that is, after the whole first half and
                            // before the second.
                            if (k == numFirst)
                                x = between (x, expectedCount);
                            x = reference[k].processSample (ch, x);
                        }
                        expected.setSample (ch, i, x);
                    }
                }
                // The reference is snapped at the end of every block, so processCascade has to
                // leave its filters flushed there too, even after blocks shorter than the
                // cascade's five stages.
                for (auto& r : reference)
                    r.snapToZero();

                const auto part = juce::dsp::AudioBlock<float> (actual).getSubBlock ((size_t) start, (size_t) n);
                // x holds one value per channel for a single sample. The index argument is
                // ignored, and the order of calls is checked through actualCount instead: the
                // first call must add 1e-6, the second 2e-6, and so on.
                const auto step = [&] (int, float* x) {
                    ++actualCount;
                    for (int ch = 0; ch < channels; ++ch)
                        x[ch] = between (x[ch], actualCount);
                };
                // The type is a run-time value here but a template argument there, hence the
                // branch. Adding band-pass to the loop above would need its own case, as it would
                // otherwise run as low-pass.
                if (type == Type::highpass)
                    TptFilter::processCascade<Type::highpass> (first, second, part, step);
                else
                    TptFilter::processCascade<Type::lowpass> (first, second, part, step);
                start += n;
            }

            EXPECT_TRUE (bitIdentical (expected, actual)) << typeName (type) << ", " << channels << " ch";
        }
    }
}

// Two filters of any types run as one loop give what each gives over the block in turn.
TEST (TptFilter, PairMatchesBothFiltersInTurnBitForBit)
{
    // The last entry has the same type twice, where the two filters differ by their settings and
    // states alone.
    const std::pair<Type, Type> pairs[] = { { Type::highpass, Type::lowpass }, { Type::lowpass, Type::bandpass },
                                            { Type::bandpass, Type::highpass }, { Type::lowpass, Type::lowpass } };
    for (const auto& [firstType, secondType] : pairs)
    {
        for (const auto channels : { 1, 2 })
        {
            // first and second run together through processPair, while the other two, set up
            // identically, give the expected result one at a time.
            TptFilter first, second, firstAlone, secondAlone;
            for (auto* f : { &first, &firstAlone })
            {
                f->prepare (48000.0, channels);
                f->setType (firstType);
            }
            for (auto* f : { &second, &secondAlone })
            {
                f->prepare (48000.0, channels);
                f->setType (secondType);
            }

            const auto input = testSignal (channels, 4000);
            auto expected = input, actual = input;
            int b = 0;
            for (int start = 0; start < input.getNumSamples(); ++b)
            {
                const auto n = std::min (blockLength (b), input.getNumSamples() - start);
                const auto& one = settings[(size_t) (b / 3) % std::size (settings)];
                // Two entries ahead of the first filter's, modulo the table size, so the two never
                // share a setting: blocks 0 to 2 use entries 0 and 2, blocks 12 to 14 use entries
                // 4 and 0.
                const auto& two = settings[(size_t) (b / 3 + 2) % std::size (settings)];
                for (auto* f : { &first, &firstAlone })
                {
                    f->setCutoffFrequency (one.cutoff);
                    f->setResonance (one.resonance);
                }
                for (auto* f : { &second, &secondAlone })
                {
                    f->setCutoffFrequency (two.cutoff);
                    f->setResonance (two.resonance);
                }

                // An AudioBlock refers to the buffer's samples without owning them, so processing
                // the returned part writes straight into that buffer.
                const auto part = [start, n] (juce::AudioBuffer<float>& buffer) {
                    return juce::dsp::AudioBlock<float> (buffer).getSubBlock ((size_t) start, (size_t) n);
                };
                // The second filter reads what the first has just written over the same block, so
                // the order matters and has to match the argument order of processPair.
                firstAlone.process (part (expected));
                secondAlone.process (part (expected));
                TptFilter::processPair (first, second, part (actual));
                start += n;
            }

            EXPECT_TRUE (bitIdentical (expected, actual)) << typeName (firstType) << " then " << typeName (secondType) << ", " << channels << " ch";
        }
    }
}

// Reaches the units' switch to their sample-by-sample reference stages.
struct CascadeReferenceSwitch
{
    // A template so that one function serves both unit types; each needs a setWholeBlockCascades
    // that this struct may call.
    template <typename Unit>
    static void runSampleBySample (Unit& unit) noexcept
    {
        unit.setWholeBlockCascades (false);
    }
};

// The units run their cascades over whole blocks once their settings rest; the output must be the
// sample-by-sample output, through glides, resets and odd block lengths.
TEST (TptFilter, LoFiAndBitCrushWholeBlockCascadesMatchSampleBySampleStages)
{
    struct Step
    {
        // Index of the processing block, not a sample position, at which the step takes hold.
        int block;
        double lofiRate;
        float crushAmount;
        bool reset;
    };
    // Must be sorted by block, because the loop below waits for one step at a time. The last one
    // falls at sample 20424, which leaves more than 27000 samples for the settings to come to rest
    // and the whole-block path to run.
    const Step steps[] = { { 0, 4400.0, 0.6f, false },  { 12, 9000.0, 0.8f, false }, { 20, 700.0, 1.0f, false },
                           { 40, 30000.0, 0.2f, true }, { 47, 2000.0, 0.45f, false } };

    for (const auto channels : { 1, 2, 3 })
    {
        LoFiUnit lofiBlock, lofiSample;
        BitCrushUnit crushBlock, crushSample;
        // Switched before prepare, so these two units use the sample-by-sample stages from their
        // first block on.
        CascadeReferenceSwitch::runSampleBySample (lofiSample);
        CascadeReferenceSwitch::runSampleBySample (crushSample);
        for (auto* u : { &lofiBlock, &lofiSample })
            u->prepare (48000.0, 2048, channels);
        for (auto* u : { &crushBlock, &crushSample })
            u->prepare (48000.0, 2048, channels);

        const auto input = testSignal (channels, 48000);
        auto lofiExpected = input, lofiActual = input, crushExpected = input, crushActual = input;

        int b = 0;
        size_t next = 0;
        for (int start = 0; start < input.getNumSamples(); ++b)
        {
            // A step is taken when its block number comes up exactly; one out of order would never
            // match and would hold back all the steps after it.
            if (next < std::size (steps) && steps[next].block == b)
            {
                const auto& s = steps[next++];
                for (auto* u : { &lofiBlock, &lofiSample })
                {
                    // Rate and amount are set before a possible reset, in the same order on both
                    // units of a kind, so the reset finds the new target already in place.
                    u->setRate (s.lofiRate);
                    if (s.reset)
                        u->reset();
                }
                for (auto* u : { &crushBlock, &crushSample })
                {
                    u->setAmountSetting (s.crushAmount);
                    if (s.reset)
                        u->reset();
                }
            }

            // Three times the usual lengths, from 3 to 1536 samples, which stays within the 2048
            // the units were prepared for.
            const auto n = std::min (blockLength (b) * 3, input.getNumSamples() - start);
            const auto part = [start, n] (juce::AudioBuffer<float>& buffer) {
                return juce::dsp::AudioBlock<float> (buffer).getSubBlock ((size_t) start, (size_t) n);
            };
            lofiSample.process (part (lofiExpected));
            lofiBlock.process (part (lofiActual));
            crushSample.process (part (crushExpected));
            crushBlock.process (part (crushActual));
            start += n;
        }

        EXPECT_TRUE (bitIdentical (lofiExpected, lofiActual)) << "lo-fi, " << channels << " ch";
        EXPECT_TRUE (bitIdentical (crushExpected, crushActual)) << "bit crush, " << channels << " ch";
        // Guards against an empty success: if both paths passed the input through unchanged, the
        // two comparisons above would hold without testing anything.
        EXPECT_FALSE (bitIdentical (input, lofiActual));
        EXPECT_FALSE (bitIdentical (input, crushActual));
    }
}
