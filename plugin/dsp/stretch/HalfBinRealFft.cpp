#include "plugin/dsp/stretch/HalfBinRealFft.h"

#include "plugin/dsp/stretch/SharedTables.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double twoPi = 6.283185307179586476925286766559;
}

void HalfBinRealFft::setSize (int newSize)
{
    const int even = std::max (2, newSize + (newSize & 1));
    if (even == size)
        return;

    size = even;
    half = size / 2;
    tables = SharedTables<Tables>::get (size, [this] { return Tables (size); });
    complexFft.setSize (half);
}

HalfBinRealFft::Tables::Tables (int size)
{
    const int half = size / 2;
    twiddles.resize ((size_t) (size / 4 + 1));
    for (size_t i = 0; i < twiddles.size(); ++i)
    {
        const auto theta = (float) (-twoPi * ((double) i + 0.5) / (double) size);
        twiddles[i] = { std::sin (theta), -std::cos (theta) };
    }

    rotations.resize ((size_t) half);
    for (size_t j = 0; j < rotations.size(); ++j)
    {
        const auto phi = (float) (-twoPi * (double) j / (double) size);
        rotations[j] = { std::cos (phi), std::sin (phi) };
    }
}

void HalfBinRealFft::forward (const float* in, std::complex<float>* out) noexcept
{
    float* __restrict re = complexFft.workReal();
    float* __restrict im = complexFft.workImag();
    const int* place = complexFft.placementTable();
    const auto* rotations = tables->rotations.data();
    const auto* twiddles = tables->twiddles.data();

    for (int j = 0; j < half; ++j)
    {
        const float xr = in[2 * j], xi = in[2 * j + 1];
        const float rr = rotations[(size_t) j].real(), ri = rotations[(size_t) j].imag();
        const int d = place[j];
        re[d] = xr * rr - xi * ri;
        im[d] = xr * ri + xi * rr;
    }

    complexFft.runForwardInPlace();

    for (int j = 0; j <= (half - 1) / 2; ++j)
    {
        const int c = half - 1 - j;
        const float zjr = re[j], zji = im[j];
        const float zcr = re[c], zci = -im[c];
        const float oddR = (zjr + zcr) * 0.5f, oddI = (zji + zci) * 0.5f;
        const float dr = (zjr - zcr) * 0.5f, di = (zji - zci) * 0.5f;
        const float tr = twiddles[(size_t) j].real(), ti = twiddles[(size_t) j].imag();
        const float evenR = dr * tr - di * ti, evenI = dr * ti + di * tr;
        out[j] = { oddR + evenR, oddI + evenI };
        out[c] = { oddR - evenR, -(oddI - evenI) };
    }
}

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

    for (int i = 0; i < half; ++i)
    {
        const float zr = re[i], zi = im[i];
        const float rr = rotations[(size_t) i].real(), ri = -rotations[(size_t) i].imag();
        out[2 * i] = zr * rr - zi * ri;
        out[2 * i + 1] = zr * ri + zi * rr;
    }
}
