/*
 * Computes filter magnitudes in three steps: inputs are forced into a range the designs can take,
 * the framework designs a second-order section, and Biquad::magnitude evaluates it at one
 * frequency. Sections in series multiply, so the EQ and the cut pair start from 1 and multiply in
 * the sections that are in effect. The results are linear factors, not decibels; CurveGeometry
 * converts them for drawing. The functions keep no state and design their filters anew on each
 * call.
 */
#include "plugin/ui/effects/displays/EffectResponse.h"

#include "plugin/ui/effects/displays/CurveGeometry.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <complex>

namespace EffectResponse
{
namespace
{
using Designs = juce::dsp::IIR::ArrayCoefficients<double>;

// The units keep Q within these bounds so that every design stays finite.
double safeQ (float q) { return std::isfinite (q) ? std::clamp ((double) q, 0.025, 100.0) : 0.707; }

// A frequency that is not finite becomes the limit. The callers pass a limit just under half the
// sample rate, above which the designs do not hold; it must be at least 1 for std::clamp.
double safeFrequency (float hz, double limit) { return std::isfinite (hz) ? std::clamp ((double) hz, 1.0, limit) : limit; }

Biquad from (const std::array<double, 6>& c) { return Biquad { c }; }

// One over the square root of two: the Butterworth Q, which puts a section at -3 dB at its cutoff.
constexpr double cutQ = 0.7071067811865476;
} // namespace

double Biquad::magnitude (double hz, double sampleRate) const noexcept
{
    const auto w = 2.0 * juce::MathConstants<double>::pi * hz / sampleRate;
    // z1 is a delay of one sample at this frequency: at a quarter of the rate w is pi / 2, so z1
    // is -i and z2 is -1.
    const std::complex<double> z1 = std::polar (1.0, -w), z2 = z1 * z1;
    const auto numerator = c[0] + c[1] * z1 + c[2] * z2;
    const auto denominator = c[3] + c[4] * z1 + c[5] * z2;
    const auto d = std::abs (denominator);
    // Written as a negation so that NaN is caught along with zero; a section that cannot be
    // evaluated then counts as 0 dB.
    if (! (d > 0.0))
        return 1.0;
    const auto m = std::abs (numerator) / d;
    return std::isfinite (m) ? m : 1.0;
}

Biquad makeEqBandCoefficients (int kind, bool isLowEnd, double sampleRate, float frequency, float q, float gainFactor)
{
    const auto fs = CurveGeometry::usableSampleRate (sampleRate);
    const auto f = safeFrequency (frequency, 0.49 * fs);
    const auto qq = safeQ (q);
    const auto gain = std::isfinite (gainFactor) ? std::max ((double) gainFactor, 0.0) : 1.0;

    if (kind == cut)
        return from (isLowEnd ? Designs::makeHighPass (fs, f, qq) : Designs::makeLowPass (fs, f, qq));
    if (kind == shelf)
        return from (isLowEnd ? Designs::makeLowShelf (fs, f, qq, gain) : Designs::makeHighShelf (fs, f, qq, gain));
    // The peak design divides by the square root of the gain, so the gain is kept above zero here;
    // the shelves take zero as it is.
    return from (Designs::makePeakFilter (fs, f, qq, std::max (gain, 1.0e-9)));
}

bool EqBands::operator== (const EqBands& o) const noexcept
{
    return frequencies == o.frequencies && gainsDb == o.gainsDb && qs == o.qs && lowType == o.lowType
           && highType == o.highType && lowSlope == o.lowSlope && highSlope == o.highSlope;
}

int EqBands::kindOf (int band) const noexcept
{
    // Inner bands are bells whatever the end types say. An end type other than shelf or bell
    // counts as a cut, whereas makeEqBandCoefficients treats an unknown kind as a bell.
    const auto type = band == 0 ? lowType : (band == 7 ? highType : bell);
    return type == shelf ? shelf : (type == bell ? bell : cut);
}

bool EqBands::isActive (int band) const noexcept
{
    // The off position has a margin of half a hertz: a low cut at 20.4 Hz is skipped, one at 21 Hz
    // is not. The negated comparisons leave a NaN frequency active, and safeFrequency then
    // replaces it.
    if (band == 0 && kindOf (0) == cut)
        return ! (frequencies[0] <= 20.5f);
    if (band == 7 && kindOf (7) == cut)
        return ! (frequencies[7] >= 19999.5f);
    return true;
}

double eqMagnitude (const EqBands& bands, double hz, double sampleRate, bool singleCutSections)
{
    const auto fs = CurveGeometry::usableSampleRate (sampleRate);
    double product = 1.0;
    for (int band = 0; band < 8; ++band)
    {
        if (! bands.isActive (band))
            continue;
        const auto kind = bands.kindOf (band);
        const auto gainDb = bands.gainsDb[(size_t) band];
        // Gains of -100 dB or less become a factor of exactly 0; -6 dB gives about 0.5.
        const auto gainFactor = gainDb > -100.0f ? (float) std::pow (10.0, gainDb / 20.0) : 0.0f;
        const auto m = makeEqBandCoefficients (kind, band == 0, fs, bands.frequencies[(size_t) band],
                                               bands.qs[(size_t) band], gainFactor)
                           .magnitude (hz, fs);
        const auto slope = band == 0 ? bands.lowSlope : (band == 7 ? bands.highSlope : 0);
        // Squaring stands for two equal sections in series, so a cut that is 3 dB down at its
        // cutoff becomes 6 dB down.
        product *= (kind == cut && slope == 1 && ! singleCutSections) ? m * m : m;
    }
    return product;
}

double filterMagnitude (int mode, float cutoffHz, float q, double hz, double sampleRate)
{
    const auto fs = CurveGeometry::usableSampleRate (sampleRate);
    const auto f = safeFrequency (cutoffHz, 0.49 * fs);
    const auto qq = safeQ (q);
    // The framework's band pass peaks at 1, so multiplying by Q gives the intended height: Q 2
    // peaks at 2, about +6 dB.
    if (mode == 2)
        return qq * from (Designs::makeBandPass (fs, f, qq)).magnitude (hz, fs);
    if (mode == 1)
        return from (Designs::makeHighPass (fs, f, qq)).magnitude (hz, fs);
    return from (Designs::makeLowPass (fs, f, qq)).magnitude (hz, fs);
}

double cutMagnitudeUnlimited (float lowCutHz, float highCutHz, double hz, double sampleRate)
{
    const auto fs = CurveGeometry::usableSampleRate (sampleRate);
    const auto nyquistGuard = 0.4999 * fs;
    // At their off positions the units leave a cut out altogether, so it draws flat there too.
    const auto highOff = std::min (0.45 * fs, 20000.0) * 0.999;
    double m = 1.0;
    if (! (lowCutHz <= 20.01f))
        m *= from (Designs::makeHighPass (fs, safeFrequency (lowCutHz, nyquistGuard), cutQ)).magnitude (hz, fs);
    if (! (highCutHz >= highOff))
        m *= from (Designs::makeLowPass (fs, safeFrequency (highCutHz, nyquistGuard), cutQ)).magnitude (hz, fs);
    return m;
}

double cutMagnitude (float lowCutHz, float highCutHz, double hz, double sampleRate)
{
    // At 44100 Hz the limit is 19845 Hz, while a high cut counts as off from about 19825 Hz. The
    // 0.999 margin in that threshold lets a cut at 20 kHz still count as off after being lowered
    // to the limit.
    const auto limit = (float) (0.45 * CurveGeometry::usableSampleRate (sampleRate));
    return cutMagnitudeUnlimited (std::min (lowCutHz, limit), std::min (highCutHz, limit), hz, sampleRate);
}
} // namespace EffectResponse
