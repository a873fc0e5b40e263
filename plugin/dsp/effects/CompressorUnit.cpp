/*
 * Compresses a block in place, records per bin how far the level was turned down, and then applies
 * the make-up gain. The record is taken between the two gain stages, so it shows the compressor's
 * reduction alone and a raised make-up cannot hide it. setParameters only sets the make-up target;
 * the gain travels there while process runs, unless snapMakeupToTarget jumps it.
 */
#include "plugin/dsp/effects/CompressorUnit.h"

#include <algorithm>
#include <cmath>

void CompressorUnit::prepare (const juce::dsp::ProcessSpec& spec)
{
    compressor.prepare (spec);
    // 0.03f is stored slightly below 0.03, so at 48 kHz the product falls just short of 1440 and
    // floor gives 1439 steps.
    makeup.reset ((int) std::floor ((double) 0.03f * spec.sampleRate));
}

void CompressorUnit::reset() noexcept
{
    compressor.reset();
}

void CompressorUnit::setParameters (float thresholdDb, float ratio, float attackMs, float releaseMs, float makeupGain) noexcept
{
    compressor.setThreshold (thresholdDb);
    compressor.setRatio (ratio);
    compressor.setAttack (attackMs);
    compressor.setRelease (releaseMs);
    makeup.setTargetValue (makeupGain);
}

void CompressorUnit::process (const juce::dsp::AudioBlock<const float>& dry, const juce::dsp::AudioBlock<float>& block,
                              CompressorActivity* activity, int blockOffset) noexcept
{
    auto target = block;
    compressor.process (juce::dsp::ProcessContextReplacing<float> (target));

    if (activity != nullptr)
        recordActivity (*activity, dry, block, (int) block.getNumChannels(), blockOffset);

    const auto numChannels = (int) block.getNumChannels();
    const auto numSamples = (int) block.getNumSamples();
    if (! makeup.isSmoothing())
    {
        block.multiplyBy (makeup.getTargetValue());
        return;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        // Drawn once per sample and shared by the channels; drawing it inside the channel loop
        // would shorten the ramp and give each channel a different gain.
        const auto gain = makeup.getNextValue();
        for (int ch = 0; ch < numChannels; ++ch)
            block.setSample (ch, i, block.getSample (ch, i) * gain);
    }
}

void CompressorUnit::recordActivity (CompressorActivity& activity, const juce::dsp::AudioBlock<const float>& input,
                                     const juce::dsp::AudioBlock<const float>& output, int subBlockChannels,
                                     int blockOffset) noexcept
{
    if (activity.frozen)
        return;

    const auto channels = std::min ({ (int) input.getNumChannels(), (int) output.getNumChannels(), subBlockChannels });
    // Nothing past sampleLimit is recorded: with a limit of 1000, a sub-block of 128 at offset 960
    // records 40 samples. A sub-block that starts beyond the limit gets a negative count and
    // leaves below.
    const auto samples = std::min ({ (int) input.getNumSamples(), (int) output.getNumSamples(),
                                     activity.sampleLimit - blockOffset });
    if (channels < 1 || samples < 1)
        return;

    const auto perBin = std::max (1, activity.samplesPerBin);
    // position of this sub-block's first sample among the bins of the block
    const auto gathered = activity.carrySamples + blockOffset;
    // With 100 samples per bin, 30 carried over and an offset of 512, gathered is 542: recording
    // resumes in bin 5, which has 58 samples left. Later bins take the full 100.
    auto bin = gathered / perBin;
    auto binLength = perBin - gathered % perBin;

    for (int start = 0; start < samples && bin < CompressorActivity::numBins; ++bin)
    {
        const auto end = std::min (samples, start + binLength);
        float peak = 0.0f;
        int peakChannel = 0, peakSample = start;
        for (int ch = 0; ch < channels; ++ch)
        {
            for (int i = start; i < end; ++i)
            {
                const auto magnitude = std::abs (input.getSample (ch, i));
                if (magnitude > peak)
                {
                    peak = magnitude;
                    peakChannel = ch;
                    peakSample = i;
                }
            }
        }

        auto& peakIn = activity.peakIn[(size_t) bin];
        // A bin can span several sub-blocks, so it is overwritten only by a louder peak, and the
        // ratio stored with it comes from that same sample and channel.
        if (peak > peakIn)
        {
            peakIn = peak;
            const auto ratio = output.getSample (peakChannel, peakSample) / input.getSample (peakChannel, peakSample);
            // An input peak of 0.8 that leaves at 0.4 stores 0.5. Peaks up to 1e-6 count as
            // unreduced, because a ratio of such tiny values says little.
            activity.gainRatio[(size_t) bin] = peak <= 1.0e-6f ? 1.0f : (ratio < 0.0f ? 0.0f : std::min (1.0f, ratio));
        }

        start = end;
        binLength = perBin;
    }
}
