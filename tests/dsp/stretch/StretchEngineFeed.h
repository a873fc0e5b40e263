#pragma once

#include "plugin/dsp/stretch/TrackStretcher.h"
#include "tests/dsp/stretch/StretchTestSignals.h"

#include <vector>

namespace stretch_test
{
// Drives a stretcher as the engine does: per block, ask for the input the wanted output needs,
// process, then run a number of pending steps before the next block.
struct EngineFeed
{
    const juce::AudioBuffer<float>& source;
    std::vector<int> blockSizes;
    std::vector<int> stepsBetweenBlocks { 0 };
    int position = 0;
    size_t block = 0;

    juce::AudioBuffer<float> run (TrackStretcher& stretcher, int outputSamples)
    {
        juce::AudioBuffer<float> result (source.getNumChannels(), 0);
        juce::AudioBuffer<float> out;
        for (int produced = 0; produced < outputSamples;)
        {
            const int m = std::min (blockSizes[block % blockSizes.size()], outputSamples - produced);
            const int steps = stepsBetweenBlocks[block % stepsBetweenBlocks.size()];
            ++block;
            stretcher.setPendingOutput (m);
            const int n = stretcher.outputSamplesForPending();
            out.setSize (source.getNumChannels(), m);
            stretcher.process (slice (source, position, n), out);
            position += n;
            append (result, out);
            produced += m;
            for (int s = 0; s < steps && stretcher.runPendingStep(); ++s)
            {
            }
        }
        return result;
    }
};
} // namespace stretch_test
