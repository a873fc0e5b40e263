/*
 * Feeds known signals through the delay, compressor and reverb and checks the output against
 * calculated values, a second unit or recorded activity. Some tests build a rack and read results
 * from a prepared chain; others drive DelayUnit and ReverbFrame directly to control targets and
 * block lengths. State carries over between process calls, so the order of setting targets,
 * warming up and processing matters. Chains and frames work in place, so a signal needed again is
 * copied first.
 */
#include "ChainTestHelpers.h"
#include "EffectsTestSignals.h"

#include "plugin/dsp/effects/units/DelayUnit.h"
#include "plugin/dsp/effects/reverbs/ReverbFrame.h"

#include <gtest/gtest.h>

using namespace effects_test;

namespace
{
constexpr double fs = 48000.0;
}

TEST (DelayUnit, ImpulseResponseIsPlainEchoesDecayingByTheFeedback)
{
    // Fully wet, so the impulse itself must not appear at sample 0. The comparison expects
    // unfiltered echoes; a cut at work in the loop would smear them over neighbouring samples.
    auto chain = preparedChain (rackWithOnly (EffectTypes::delay, [] (auto& r) {
                                    r.DelayTimeMs = 250.0f;
                                    r.DelayFeedback = 0.65f;
                                    r.DelayMix = 1.0f;
                                    r.DelayLowCutHz = 20.0f;
                                    r.DelayHighCutHz = 20000.0f;
                                }),
                                fs, 512, 2);

    auto buffer = impulse (2, 12000 * 6);
    processInBlocks (buffer, [] { return 512; }, [&] (auto& b) { chain->process (b); });

    for (int ch = 0; ch < 2; ++ch)
    {
        const auto* data = buffer.getReadPointer (ch);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const bool echo = i > 0 && i % 12000 == 0;
            // Feedback counts from the second echo on: sample 12000 gives 0.65^0 = 1, 24000 gives
            // 0.65 and 36000 gives 0.4225.
            const auto expected = echo ? (float) std::pow (0.65, i / 12000 - 1) : 0.0f;
            ASSERT_NEAR (data[i], expected, 1.0e-6f) << "channel " << ch << " sample " << i;
        }
    }
}

// Stereo runs its own loop with the cuts' state in locals; any other channel count runs the
// general one. Each channel must come out as a unit of its own would give it, through cut and
// time glides and cuts switching off and on.
TEST (DelayUnit, StereoGivesEveryChannelExactlyWhatAMonoUnitGives)
{
    struct Step
    {
        float delaySamples, lowCutHz, highCutHz;
    };
    // Delays of 41.5 and 7.25 samples fall between stored samples, and 7.25 is far shorter than a
    // 512-sample block, so echoes feed back within one call.
    const Step steps[] = { { 300.0f, 200.0f, 5000.0f }, { 41.5f, 20.0f, 9000.0f },  { 900.0f, 600.0f, 21000.0f },
                           { 7.25f, 20.0f, 21000.0f },  { 512.0f, 80.0f, 1200.0f } };

    DelayUnit stereo, triple;
    std::array<DelayUnit, 2> mono;
    stereo.prepare ({ fs, 512, 2 });
    triple.prepare ({ fs, 512, 3 });
    for (auto& unit : mono)
        unit.prepare ({ fs, 512, 1 });

    const auto input = whiteNoise (3, 24000, 0.5f, 21);
    juce::AudioBuffer<float> stereoOut (2, input.getNumSamples()), tripleOut (3, input.getNumSamples()),
        monoOut (2, input.getNumSamples());

    int b = 0;
    for (int start = 0; start < input.getNumSamples(); ++b)
    {
        // The four lengths add up to 750, so 24000 samples take 128 blocks. Very short blocks show
        // whether state held in locals survives from one call to the next.
        const auto n = std::min (std::array<int, 4> { 512, 37, 1, 200 }[(size_t) b % 4], input.getNumSamples() - start);
        if (b % 6 == 0)
        {
            const auto& step = steps[(size_t) (b / 6) % std::size (steps)];
            // All the units get new targets before the same sample; a glide starting one block
            // apart would break the bit comparison.
            for (auto* unit : { &stereo, &triple, &mono[0], &mono[1] })
            {
                unit->setTargets (step.delaySamples, step.lowCutHz, step.highCutHz);
                unit->setFeedback (0.7f);
            }
        }

        const juce::dsp::AudioBlock<const float> dry (input);
        const auto part = [&] (juce::AudioBuffer<float>& buffer) {
            return juce::dsp::AudioBlock<float> (buffer).getSubBlock ((size_t) start, (size_t) n);
        };
        stereo.process (dry.getSubsetChannelBlock (0, 2).getSubBlock ((size_t) start, (size_t) n), part (stereoOut));
        triple.process (dry.getSubBlock ((size_t) start, (size_t) n), part (tripleOut));
        for (int ch = 0; ch < 2; ++ch)
            mono[(size_t) ch].process (dry.getSingleChannelBlock ((size_t) ch).getSubBlock ((size_t) start, (size_t) n),
                                       part (monoOut).getSingleChannelBlock ((size_t) ch));
        start += n;
    }

    // Refers to tripleOut's own channel data without copying it. The third channel is there to
    // select the general loop and is not compared.
    juce::AudioBuffer<float> tripleFirstTwo (tripleOut.getArrayOfWritePointers(), 2, tripleOut.getNumSamples());
    EXPECT_TRUE (bitIdentical (stereoOut, monoOut));
    EXPECT_TRUE (bitIdentical (tripleFirstTwo, monoOut));
    // Matching silence would pass both comparisons above, so the output must also have some level.
    EXPECT_GT (peakOf (monoOut), 0.05f);
}

TEST (DelayUnit, MappingLimitsTheDelayTimeToOneSampleAndTwoSeconds)
{
    EXPECT_FLOAT_EQ (preparedChain (rackWithOnly (EffectTypes::delay, [] (auto& r) { r.DelayTimeMs = 0.0f; }), 44100.0)
                         ->getDelayTargetSamples(),
                     1.0f);
    // Without the limit, 5000 ms at 44.1 kHz would be 220500 samples; two seconds are 2 * 44100 =
    // 88200.
    EXPECT_FLOAT_EQ (preparedChain (rackWithOnly (EffectTypes::delay, [] (auto& r) { r.DelayTimeMs = 5000.0f; }), 44100.0)
                         ->getDelayTargetSamples(),
                     88200.0f);
}

TEST (CompressorUnit, BelowThresholdIsUnityAndRecordsUnitRatios)
{
    auto chain = preparedChain (rackWithOnly (EffectTypes::compressor, [] (auto& r) { r.CompressorThresholdDb = 0.0f; }), fs);
    CompressorActivity activity;
    activity.samplesPerBin = 240;
    activity.sampleLimit = 512;
    chain->setCompressorActivity (&activity);

    // A peak of 0.9 is about 0.9 dB below full scale, so it stays under the 0 dB threshold and the
    // gain must remain exactly 1.
    auto input = sine (2, 512, 440.0, fs, 0.9f);
    auto output = input;
    chain->process (output);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 512; ++i)
            ASSERT_FLOAT_EQ (output.getSample (ch, i), input.getSample (ch, i));

    // 512 samples fill bins 0 and 1 and start bin 2
    for (int bin = 0; bin < 3; ++bin)
    {
        EXPECT_GT (activity.peakIn[(size_t) bin], 0.5f) << bin;
        EXPECT_FLOAT_EQ (activity.gainRatio[(size_t) bin], 1.0f) << bin;
    }
    EXPECT_EQ (activity.peakIn[3], 0.0f);
}

TEST (CompressorUnit, RecordsReductionAndNothingForSilenceOrWhenFrozen)
{
    // A full-scale level lies 20 dB above this threshold; at 10:1 only 2 dB of that remain, a
    // reduction of 18 dB or a gain near 0.13. The attack lasts about 5 samples, so the ratio is
    // well below 0.5 by the last bin.
    auto chain = preparedChain (rackWithOnly (EffectTypes::compressor, [] (auto& r) {
                                    r.CompressorThresholdDb = -20.0f;
                                    r.CompressorRatio = 10.0f;
                                    r.CompressorAttackMs = 0.1f;
                                }),
                                fs);
    CompressorActivity activity;
    activity.samplesPerBin = 64;
    activity.carrySamples = 32;
    activity.sampleLimit = 512;
    chain->setCompressorActivity (&activity);

    auto silence = makeBuffer (2, 512, [] (int, int) { return 0.0f; });
    chain->process (silence);
    for (int bin = 0; bin < CompressorActivity::numBins; ++bin)
        ASSERT_EQ (activity.peakIn[(size_t) bin], 0.0f);

    auto loud = sine (2, 512, 1000.0, fs, 1.0f);
    chain->process (loud);
    // bin 0 only had room for samplesPerBin - carrySamples samples; bins 1..8 end at sample 512
    EXPECT_GT (activity.peakIn[8], 0.5f);
    // Bin 0 takes 32 samples and bins 1 to 7 take 448, which leaves samples 480 to 511 for bin 8.
    // An empty bin 9 also shows that the loud block was recorded from bin 0 again, not behind the
    // silent one.
    EXPECT_EQ (activity.peakIn[9], 0.0f);
    EXPECT_LT (activity.gainRatio[8], 0.5f);

    CompressorActivity frozen;
    frozen.frozen = true;
    frozen.sampleLimit = 512;
    chain->setCompressorActivity (&frozen);
    // The buffer already holds compressed output from the call before, but it is not silent, so
    // the empty first bin must come from the frozen flag.
    chain->process (loud);
    EXPECT_EQ (frozen.peakIn[0], 0.0f);
}

TEST (CompressorUnit, MakeupOfMinus100DbOrLessIsSilence)
{
    // Plain conversion of -100 dB would give 0.00001, yet the test demands exactly zero. For
    // comparison, 6 dB is 10^(6/20), about 1.995.
    EXPECT_EQ (preparedChain (rackWithOnly (EffectTypes::compressor, [] (auto& r) { r.CompressorMakeupDb = -100.0f; }), fs)
                   ->getMakeupTarget(),
               0.0f);
    EXPECT_NEAR (preparedChain (rackWithOnly (EffectTypes::compressor, [] (auto& r) { r.CompressorMakeupDb = 6.0f; }), fs)
                     ->getMakeupTarget(),
                 1.9952623f, 1.0e-5f);
}

TEST (ReverbFrame, TypeChangeWhileSoundingCrossfadesOver80MsThenResetsTheOldEngine)
{
    auto rack = rackWithOnly (EffectTypes::reverb, [] (auto& r) {
        r.ReverbMix = 1.0f;
        r.ReverbType = 0;
        r.tail.TailApplyToReverb = false;
    });
    auto chain = preparedChain (rack, fs, 480, 2);
    // One second of noise leaves the old engine ringing, so the type change below happens while
    // the reverb sounds.
    auto warm = whiteNoise (2, 48000);
    chain->process (warm);

    rack.ReverbType = 2;
    chain->setRack (rack);
    auto block = whiteNoise (2, 480);
    chain->process (block);
    const auto& frame = chain->reverbUnit();
    EXPECT_TRUE (frame.isCrossfading());
    EXPECT_EQ (frame.getCurrentType(), 2);
    EXPECT_EQ (frame.getPreviousType(), 0);

    // 80 ms is 3840 samples: eight blocks of 480
    for (int i = 0; i < 7; ++i)
        chain->process (block);
    EXPECT_FALSE (frame.isCrossfading());
    // The fade has ended, but the old type stays on record until the next process call completes
    // the change, hence the extra block.
    EXPECT_EQ (frame.getPreviousType(), 0);
    chain->process (block);
    EXPECT_EQ (frame.getPreviousType(), 2);
}

TEST (ReverbFrame, TypeChangeWhileSilentSwitchesAtOnce)
{
    auto rack = rackWithOnly (EffectTypes::reverb);
    // With the reverb off there is no sound to fade from, so a single block must bring both the
    // current and the previous type to 1.
    rack.ReverbEnabled = false;
    auto chain = preparedChain (rack, fs);
    rack.ReverbType = 1;
    chain->setRack (rack);
    auto block = whiteNoise (2, 512);
    chain->process (block);
    EXPECT_FALSE (chain->reverbUnit().isCrossfading());
    EXPECT_EQ (chain->reverbUnit().getCurrentType(), 1);
    EXPECT_EQ (chain->reverbUnit().getPreviousType(), 1);
}

TEST (ReverbFrame, OnlyTheFirstTwoOfFourChannelsReverberate)
{
    for (int type = 0; type < 4; ++type)
    {
        auto chain = preparedChain (rackWithOnly (EffectTypes::reverb, [type] (auto& r) {
                                        r.ReverbMix = 1.0f;
                                        r.ReverbType = type;
                                    }),
                                    fs, 512, 4);
        auto buffer = impulse (4, 4096 * 4);
        chain->process (buffer);
        // fully wet: channels 2 and 3 are left as the engines never see them, channels 0 and 1 ring
        EXPECT_GT (peakOf (buffer, 4096, 4096 * 3), 1.0e-4f) << type;
        for (int ch = 2; ch < 4; ++ch)
            EXPECT_EQ (buffer.getSample (ch, 0), 1.0f) << type;
        EXPECT_EQ (buffer.getMagnitude (2, 1, buffer.getNumSamples() - 1), 0.0f) << type;
    }
}

TEST (ReverbFrame, TypeCrossfadeIsEqualPowerBetweenTheOldAndTheNewEngine)
{
    constexpr int block = 480;
    // The float 0.08f widens to slightly less than 0.08, so the product falls just short of 3840
    // and floors to 3839. A double constant would give 3840 and stretch the expected curve.
    const auto fadeLength = (int) std::floor ((double) 0.08f * fs);

    ReverbFrame switching, hallOnly, plateOnly;
    for (auto* frame : { &switching, &hallOnly })
    {
        frame->prepare (fs, block, 2, 0);
        frame->setCutTargets (20.0f, 24000.0f); // both cuts out of the way
        frame->snapCutsToTargets();
    }
    // Gets no warm-up, because the engine that switching fades to also starts empty. Without the
    // snap, its cuts could still be gliding during the comparison, while those of switching had
    // the warm-up to settle.
    plateOnly.prepare (fs, block, 2, 2);
    plateOnly.setCutTargets (20.0f, 24000.0f);
    plateOnly.snapCutsToTargets();

    auto warm = whiteNoise (2, block * 20, 0.5f, 11);
    auto warmCopy = warm; // an owning copy: both frames hear the same warm-up
    processInBlocks (warm, [] { return block; }, [&] (auto& b) { switching.process (juce::dsp::AudioBlock<float> (b)); });
    processInBlocks (warmCopy, [] { return block; }, [&] (auto& b) { hallOnly.process (juce::dsp::AudioBlock<float> (b)); });
    switching.switchType (2, true);
    auto input = whiteNoise (2, fadeLength, 0.5f, 12);
    auto mixed = input, hall = input, plate = input;
    processInBlocks (mixed, [] { return block; }, [&] (auto& b) { switching.process (juce::dsp::AudioBlock<float> (b)); });
    processInBlocks (hall, [] { return block; }, [&] (auto& b) { hallOnly.process (juce::dsp::AudioBlock<float> (b)); });
    processInBlocks (plate, [] { return block; }, [&] (auto& b) { plateOnly.process (juce::dsp::AudioBlock<float> (b)); });

    for (int i = 0; i < fadeLength; ++i)
    {
        // Sample 0 is already one step into the fade, and the last one, 3838, reaches a quarter
        // turn, where the cosine is 0 and only the new engine is left. Halfway, both weights are
        // about 0.707; their squares add up to 1 throughout.
        const auto t = (float) (i + 1) / (float) fadeLength * 1.5707964f;
        for (int ch = 0; ch < 2; ++ch)
            ASSERT_NEAR (mixed.getSample (ch, i), std::cos (t) * hall.getSample (ch, i) + std::sin (t) * plate.getSample (ch, i),
                         1.0e-4f)
                << "channel " << ch << " sample " << i;
    }
}
