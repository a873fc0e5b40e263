/*
 * Transforms a real signal to and from its spectrum at the half-odd frequencies 0.5, 1.5, 2.5 and
 * so on, using a complex transform of half the length. Forward packs sample pairs into complex
 * values, rotates them by half a bin, transforms them, and separates the two interleaved sample
 * sets while joining them into bins. Inverse takes the same steps backwards with conjugated
 * factors. Both work directly in the complex transform's work arrays, in its permuted order, so
 * the tables depend on its placement.
 */
#include "plugin/dsp/stretch/HalfBinRealFft.h"

#include "plugin/dsp/stretch/FloatLanes.h"
#include "plugin/dsp/stretch/SharedTables.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double twoPi = 6.283185307179586476925286766559;

inline FloatLanes reversed (FloatLanes v) noexcept { return __builtin_shufflevector (v, v, 3, 2, 1, 0); }

// Real and imaginary lanes written as four interleaved complex values.
inline void storeInterleaved (float* p, FloatLanes re, FloatLanes im) noexcept
{
    const FloatLanes low = __builtin_shufflevector (re, im, 0, 4, 1, 5);
    const FloatLanes high = __builtin_shufflevector (re, im, 2, 6, 3, 7);
    storeLanes (p, low);
    storeLanes (p + 4, high);
}
} // namespace

void HalfBinRealFft::setSize (int newSize)
{
    // Odd sizes are rounded up and the smallest size is 2: 7 becomes 8, and 0 becomes 2.
    const int even = std::max (2, newSize + (newSize & 1));
    if (even == size)
        return;

    size = even;
    half = size / 2;
    // Has to come before the tables, which are built from this transform's placement.
    complexFft.setSize (half);
    tables = SharedTables<Tables>::get (size, [this] { return Tables (size, complexFft.placementTable()); });
}

HalfBinRealFft::Tables::Tables (int size, const int* placement)
{
    const int half = size / 2;
    twiddles.resize ((size_t) (size / 4 + 1));
    for (size_t i = 0; i < twiddles.size(); ++i)
    {
        // The entry equals -i times e^(i theta), with theta taken at the bin centre i + 0.5. The
        // -i cancels the i that packing put on the odd-numbered samples.
        const auto theta = (float) (-twoPi * ((double) i + 0.5) / (double) size);
        twiddles[i] = { std::sin (theta), -std::cos (theta) };
    }

    rotations.resize ((size_t) half);
    for (size_t j = 0; j < rotations.size(); ++j)
    {
        // A turn of j / size of a circle moves the half-length spectrum by half a bin.
        const auto phi = (float) (-twoPi * (double) j / (double) size);
        rotations[j] = { std::cos (phi), std::sin (phi) };
    }

    // The inverse of placement, with the rotations stored in the same order for forward. The
    // inverse transform rotates after its steps, in natural order, and uses rotations itself.
    placedSource.resize ((size_t) half);
    placedRotationRe.resize ((size_t) half);
    placedRotationIm.resize ((size_t) half);
    for (int j = 0; j < half; ++j)
    {
        const auto d = (size_t) placement[j];
        placedSource[d] = j;
        placedRotationRe[d] = rotations[(size_t) j].real();
        placedRotationIm[d] = rotations[(size_t) j].imag();
    }
}

void HalfBinRealFft::forward (const float* in, std::complex<float>* out) noexcept
{
    float* __restrict re = complexFft.workReal();
    float* __restrict im = complexFft.workImag();
    const int* __restrict source = tables->placedSource.data();
    const float* __restrict rotationRe = tables->placedRotationRe.data();
    const float* __restrict rotationIm = tables->placedRotationIm.data();
    const auto* twiddles = tables->twiddles.data();

    // Written in the transform's order, each pair read from where it sits in the input: the work
    // arrays fill front to back.
    for (int d = 0; d < half; ++d)
    {
        const int j = source[d];
        // Samples 2j and 2j + 1 become the real and imaginary part of one value.
        const float xr = in[2 * j], xi = in[2 * j + 1];
        const float rr = rotationRe[d], ri = rotationIm[d];
        re[d] = xr * rr - xi * ri;
        im[d] = xr * ri + xi * rr;
    }

    complexFft.runForwardInPlace();

    float* __restrict bins = reinterpret_cast<float*> (out);
    int j = 0;
    // Four bins from the bottom and their four mirrors from the top at a time, while the two sets
    // stay apart.
    for (; 2 * j + 7 < half; j += 4)
    {
        // Mirror of bin j is half - 1 - j, so the mirrors of j to j + 3 start here. For half = 16
        // the passes pair 0-3 with 12-15 and 4-7 with 8-11, leaving the scalar loop nothing.
        const int c = half - 4 - j;
        const FloatLanes zjr = loadLanes (re + j), zji = loadLanes (im + j);
        const FloatLanes zcr = reversed (loadLanes (re + c)), zci = -reversed (loadLanes (im + c));
        // Half the sum of a bin and its conjugated mirror is the spectrum of samples 0, 2, 4 and
        // so on. Half the difference, once turned by the twiddle, is the share of samples 1, 3, 5.
        const FloatLanes oddR = (zjr + zcr) * 0.5f, oddI = (zji + zci) * 0.5f;
        const FloatLanes dr = (zjr - zcr) * 0.5f, di = (zji - zci) * 0.5f;
        const float* t = reinterpret_cast<const float*> (twiddles + j);
        const FloatLanes t01 = loadLanes (t), t23 = loadLanes (t + 4);
        const FloatLanes tr = __builtin_shufflevector (t01, t23, 0, 2, 4, 6);
        const FloatLanes ti = __builtin_shufflevector (t01, t23, 1, 3, 5, 7);
        const FloatLanes evenR = dr * tr - di * ti, evenI = dr * ti + di * tr;
        storeInterleaved (bins + 2 * j, oddR + evenR, oddI + evenI);
        storeInterleaved (bins + 2 * c, reversed (oddR - evenR), reversed (-(oddI - evenI)));
    }
    // Finishes the middle bins. When half is odd the last j is its own mirror, and both writes
    // give the same value.
    for (; j <= (half - 1) / 2; ++j)
    {
        const int c = half - 1 - j;
        const float zjr = re[j], zji = im[j];
        const float zcr = re[c], zci = -im[c];
        const float oddR = (zjr + zcr) * 0.5f, oddI = (zji + zci) * 0.5f;
        const float dr = (zjr - zcr) * 0.5f, di = (zji - zci) * 0.5f;
        const float tr = twiddles[(size_t) j].real(), ti = twiddles[(size_t) j].imag();
        const float evenR = dr * tr - di * ti, evenI = dr * ti + di * tr;
        bins[2 * j] = oddR + evenR;
        bins[2 * j + 1] = oddI + evenI;
        bins[2 * c] = oddR - evenR;
        bins[2 * c + 1] = -(oddI - evenI);
    }
}

// Rebuilds the packed spectrum at its permuted places, transforms it, and undoes the half-bin
// rotation.
void HalfBinRealFft::inverse (const std::complex<float>* in, float* out) noexcept
{
    float* __restrict re = complexFft.workReal();
    float* __restrict im = complexFft.workImag();
    const int* place = complexFft.placementTable();
    const auto* rotations = tables->rotations.data();
    const auto* twiddles = tables->twiddles.data();

    for (int j = 0; j <= (half - 1) / 2; ++j)
    {
        const int c = half - 1 - j;
        const float xjr = in[j].real(), xji = in[j].imag();
        const float xcr = in[c].real(), xci = -in[c].imag();
        // Without the factor 0.5 of forward, the packed values come out doubled. With the unscaled
        // transform of length half, a round trip multiplies the signal by size.
        const float oddR = xjr + xcr, oddI = xji + xci;
        const float dr = xjr - xcr, di = xji - xci;
        const float tr = twiddles[(size_t) j].real(), ti = -twiddles[(size_t) j].imag();
        const float evenR = dr * tr - di * ti, evenI = dr * ti + di * tr;
        const int pj = place[j], pc = place[c];
        re[pj] = oddR + evenR;
        im[pj] = oddI + evenI;
        re[pc] = oddR - evenR;
        im[pc] = -(oddI - evenI);
    }

    complexFft.runInverseInPlace();

    // The steps leave natural order, so real and imaginary parts unpack straight into samples 2i
    // and 2i + 1.
    for (int i = 0; i < half; ++i)
    {
        const float zr = re[i], zi = im[i];
        const float rr = rotations[(size_t) i].real(), ri = -rotations[(size_t) i].imag();
        out[2 * i] = zr * rr - zi * ri;
        out[2 * i + 1] = zr * ri + zi * rr;
    }
}
