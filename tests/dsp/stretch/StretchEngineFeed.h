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

inline void finishPendingSteps (TrackStretcher& stretcher)
{
    while (stretcher.runPendingStep())
    {
    }
}

// A voice start as the engine renders it: reset, seek with the pre-roll that ends half a window
// past the start, reseed, run and discard the output latency, prime, restore the random state.
// Returns the input position that playback continues from.
inline int primeAt (TrackStretcher& stretcher, const juce::AudioBuffer<float>& source, int start)
{
    const int half = stretcher.getWindowSize() / 2;
    stretcher.reset();
    stretcher.seek (slice (source, start + half - stretcher.getLatencySamples(), stretcher.getLatencySamples()));
    stretcher.seedRandomDeterministically();
    EngineFeed preroll { source, { 512 }, { 0 }, start + half };
    preroll.run (stretcher, stretcher.outputLatency());
    stretcher.primeOutput();
    stretcher.restoreRandomState();
    finishPendingSteps (stretcher);
    return preroll.position;
}
} // namespace stretch_test
