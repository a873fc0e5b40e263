/*
 * Stretches a render block by block through the base class while keeping the total output length
 * exact. The running input and output counts, with an anchor taken when the rate last changed,
 * form one time line: outputSamplesFor reads a block's length off it, and processBlock hands the
 * same line to processDirectMapped to place the frames. configure belongs between blocks, and the
 * counts move on after a block is processed.
 */
#include "plugin/dsp/stretch/OfflineStretcher.h"

#include <algorithm>
#include <climits>
#include <cmath>

OfflineStretcher::OfflineStretcher()
    : StretchCore (renderSeed)
{
    presetDefault (offlineChannels, sampleRate);
    setTransposeSemitones (pitchSemitones, tonalityLimitHz / sampleRate);
    reset();
}

std::unique_ptr<OfflineStretcher> createOfflineStretcher()
{
    return std::make_unique<OfflineStretcher>();
}

StretchSetting OfflineStretcher::configure (int channels, float newSampleRate, float newPitchSemitones, float newRate)
{
    for (const auto check : { checkLayout (channels, newSampleRate), checkPitch (newPitchSemitones), checkRate (newRate) })
        if (check != StretchSetting::accepted)
            return check;

    const bool layoutChanged = channels != offlineChannels || newSampleRate != sampleRate;
    // The sample rate counts here too, since the tonality limit is passed in cycles per sample:
    // 8000 / 44100 is about 0.181.
    const bool transposeChanged = newPitchSemitones != pitchSemitones || newSampleRate != sampleRate;
    const bool rateChanged = newRate != rate;

    offlineChannels = channels;
    sampleRate = newSampleRate;
    pitchSemitones = newPitchSemitones;

    if (layoutChanged)
    {
        reset();
        presetDefault (offlineChannels, sampleRate);
        outputCarry = 0.0;
        inputTotal = outputTotal = 0;
        anchorInput = anchorOutput = 0;
        anchorCarry = 0.0;
    }
    else if (rateChanged)
    {
        // Re-anchor the time map so that the new rate applies from here on.
        anchorInput = inputTotal;
        anchorOutput = outputTotal;
        // The fraction of an output sample still owed goes along, so changing the rate does not
        // lose it.
        anchorCarry = outputCarry;
    }
    rate = newRate;

    if (transposeChanged)
        setTransposeSemitones (pitchSemitones, tonalityLimitHz / sampleRate);
    return StretchSetting::accepted;
}

double OfflineStretcher::idealOutputAfter (std::int64_t inputSamples) const noexcept
{
    return (double) rate * (double) (inputTotal + inputSamples - anchorInput) + anchorCarry;
}

int OfflineStretcher::outputSamplesFor (int inputSamples) const noexcept
{
    const double ideal = idealOutputAfter (std::max (0, inputSamples));
    // At rate 1.5, two blocks of 101 samples have ideals of 151.5 and 303, so they give 151 and
    // then 152 samples.
    const auto total = (std::int64_t) std::floor (ideal) + anchorOutput;
    return (int) std::clamp<std::int64_t> (total - outputTotal, 0, INT_MAX);
}

bool OfflineStretcher::processBlock (const juce::AudioBuffer<float>& in, juce::AudioBuffer<float>& out)
{
    const int n = in.getNumSamples();
    const int channels = in.getNumChannels();
    if (channels != offlineChannels)
    {
        out.setSize (channels, 0);
        return false;
    }

    const double ideal = idealOutputAfter (n);
    const int m = outputSamplesFor (n);
    outputCarry = std::clamp (ideal - std::floor (ideal), 0.0, 1.0);

    if (out.getNumChannels() != channels || out.getNumSamples() != m)
        out.setSize (channels, m, false, false, true);

    const AbsoluteTimeMap map { outputTotal, inputTotal, anchorInput, anchorOutput, anchorCarry, (double) rate };
    processDirectMapped (in.getArrayOfReadPointers(), n, out.getArrayOfWritePointers(), m, &map);

    inputTotal += n;
    outputTotal += m;
    return true;
}

int stretchedLatencySamples (int inputLatency, int outputLatency, float rate) noexcept
{
    if (rate <= 0.0f)
        return inputLatency + outputLatency;
    // With an output latency of 2646, rate 0.5 needs 5292 zeros, while at rate 2 the plain 2646 is
    // larger than 1323.
    const auto stretched = (int) std::ceil ((double) outputLatency / (double) rate);
    return inputLatency + std::max (outputLatency, stretched);
}
