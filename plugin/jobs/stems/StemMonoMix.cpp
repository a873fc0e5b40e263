/*
 * Scales each channel by the reciprocal of the channel count while summing, so samples of 1.0 and
 * 0.5 average to 0.75.
 */
#include "plugin/jobs/stems/StemMonoMix.h"

#include <algorithm>

std::vector<float> makeMonoMix (const juce::AudioBuffer<float>& buffer)
{
    const auto frames = buffer.getNumSamples();
    if (frames <= 0)
        return {};
    std::vector<float> mix ((size_t) frames, 0.0f);
    const auto channels = buffer.getNumChannels();
    // The floor of 1 avoids a division by zero; a buffer without channels yields zeros.
    const auto gain = 1.0f / (float) std::max (channels, 1);
    for (int c = 0; c < channels; ++c)
    {
        const auto* in = buffer.getReadPointer (c);
        for (int i = 0; i < frames; ++i)
            mix[(size_t) i] += in[i] * gain;
    }
    return mix;
}
