#pragma once

#include <array>

// One track's compressor activity, in bins of a few milliseconds: the largest input magnitude of
// each bin and the compressor's output / input ratio at that sample. The engine owns one per
// track, sets samplesPerBin when it prepares, sets sampleLimit and restarts the bins at the start
// of every block, and publishes the completed bins afterwards; the effects chain's compressor
// only fills the bins during the block.
struct CompressorActivity
{
    static constexpr int numBins = 128;

    int samplesPerBin = 1;  // max(1, 5 ms of samples)
    int carrySamples = 0;   // samples already gathered into bin 0 before this block
    int sampleLimit = 0;    // at most this many samples of the block are recorded
    bool frozen = false;    // record nothing while set

    std::array<float, numBins> peakIn {};
    std::array<float, numBins> gainRatio = filledWithOne();

private:
    static constexpr std::array<float, numBins> filledWithOne() noexcept
    {
        std::array<float, numBins> ones {};
        for (auto& v : ones)
            v = 1.0f;
        return ones;
    }
};
