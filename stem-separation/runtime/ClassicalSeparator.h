#pragma once

#include <vector>

namespace StemSeparation
{
// A separator without a network, working on the network's own spectral input (two channels of
// complex bins, bin-major). Harmonic and percussive parts come apart by median filtering the
// magnitudes across time and across frequency; the percussive part is the drums, the harmonic
// part below about 200 Hz the bass, the harmonic, centre-panned part of the voice band the
// vocals, and the rest is other. The four soft masks sum to one in every bin.
class ClassicalSeparator
{
public:
    enum Source
    {
        drums = 0,
        bass = 1,
        other = 2,
        vocals = 3,
        sourceCount = 4
    };

    // planes: left real, left imaginary, right real, right imaginary, each bins x frames.
    // masks: one plane of bins x frames per source, in the order of Source.
    static void computeMasks (const float* planes, int bins, int frames, int fftSize, double sampleRate,
                              std::vector<float> (&masks)[sourceCount]);
};
} // namespace StemSeparation
