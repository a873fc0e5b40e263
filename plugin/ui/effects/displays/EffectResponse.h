#pragma once

#include <array>

// Magnitude responses of the rack's filters, as the curve displays draw them: the same
// bilinear designs that the effect units run, evaluated on the unit circle.
namespace EffectResponse
{
// One second-order section: b0, b1, b2, a0, a1, a2 (the framework's order).
struct Biquad
{
    std::array<double, 6> c { 1.0, 0.0, 0.0, 1.0, 0.0, 0.0 };

    double magnitude (double hz, double sampleRate) const noexcept;
};

enum BandKind
{
    cut = 0,
    shelf = 1,
    bell = 2
};

// Kind 0 a high pass at the low end, else a low pass; kind 1 a low shelf at the low end, else a
// high shelf; any other kind a bell.
Biquad makeEqBandCoefficients (int kind, bool isLowEnd, double sampleRate, float frequency, float q, float gainFactor);

struct EqBands
{
    std::array<float, 8> frequencies { 20.0f, 150.0f, 300.0f, 600.0f, 1200.0f, 2500.0f, 5000.0f, 20000.0f };
    std::array<float, 8> gainsDb {};
    std::array<float, 8> qs {};
    int lowType = 0, highType = 0, lowSlope = 0, highSlope = 0;

    bool operator== (const EqBands&) const noexcept;
    bool operator!= (const EqBands& other) const noexcept { return ! (*this == other); }

    int kindOf (int band) const noexcept;
    // An end band parked as a cut at its off position does nothing.
    bool isActive (int band) const noexcept;
};

// The product of every active band's magnitude; a 24 dB cut counts its section twice unless
// singleCutSections.
double eqMagnitude (const EqBands&, double hz, double sampleRate, bool singleCutSections = false);

// The filter effect: 0 low pass, 1 high pass, 2 band pass (whose peak, like the unit's band
// output, is Q); the cutoff held below 0.49 of the rate.
double filterMagnitude (int mode, float cutoffHz, float q, double hz, double sampleRate);

// A wet path's low cut and high cut, 12 dB per octave each at Q 0.707, held below 0.45 of the
// rate; a cut at its off position (20 Hz, or the top of the range) is left out, as the units
// leave it out.
double cutMagnitude (float lowCutHz, float highCutHz, double hz, double sampleRate);
// The same without the limit, as the graphs place their handles.
double cutMagnitudeUnlimited (float lowCutHz, float highCutHz, double hz, double sampleRate);
} // namespace EffectResponse
