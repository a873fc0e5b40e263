/*
 * Computes the gains for one chunk at a time and then applies them to each channel, so all
 * channels pulse together and the LFO runs once per sample.
 */
#include "plugin/dsp/effects/units/TremoloUnit.h"

#include <algorithm>

void TremoloUnit::process (const juce::dsp::AudioBlock<float>& block, float rateHz) noexcept
{
    const auto numSamples = (int) block.getNumSamples();
    const auto numChannels = (int) block.getNumChannels();
    setRate (rateHz);

    if (! isMoving())
    {
        skip (numSamples);
        return;
    }

    float gains[chunkLength];
    for (int start = 0; start < numSamples; start += chunkLength)
    {
        const auto n = std::min (chunkLength, numSamples - start);
        run (n, [this, &gains] (int i, QuadratureLfo::Pair pair) {
            const auto depth = nextDepth();
            // Cosine 1 gives gain 1 and cosine -1 gives 1 - depth: at depth 0.6 the gain swings
            // between 1 and 0.4.
            gains[i] = 1.0f - (1.0f - (float) pair.cosine) * 0.5f * depth;
        });

        for (int ch = 0; ch < numChannels; ++ch)
        {
            auto* data = block.getChannelPointer ((size_t) ch) + start;
            for (int i = 0; i < n; ++i)
                data[i] *= gains[i];
        }
    }
}
