#pragma once

#include <complex>

// Per-band records of the stretch core. They are plain floats without padding, so snapshots
// compare and copy them byte for byte.

struct BandState
{
    std::complex<float> input;         // spectrum of the current frame
    std::complex<float> previousInput; // spectrum one interval earlier
    std::complex<float> output;        // synthesised spectrum
    float inputEnergy = 0.0f;          // |input|^2
};

struct SpectralPeak
{
    float inputBand = 0.0f;  // energy-weighted centre, in bands
    float outputBand = 0.0f; // where the peak lands after the pitch map
};

struct BandMapEntry
{
    float sourceBand = 0.0f; // fractional input band read for this output band
    float gradient = 1.0f;   // local d sourceBand / d outputBand
};

struct BandPrediction
{
    float energy = 0.0f;
    std::complex<float> input; // input spectrum interpolated at the source band
};

static_assert (sizeof (BandState) == 7 * sizeof (float), "BandState must hold no padding");
static_assert (sizeof (BandPrediction) == 3 * sizeof (float), "BandPrediction must hold no padding");
static_assert (sizeof (BandMapEntry) == 2 * sizeof (float), "BandMapEntry must hold no padding");
