#pragma once

#include "plugin/dsp/stretch/ComplexFft.h"

#include <complex>
#include <memory>
#include <vector>

// Real FFT of even size N whose N/2 bins sit half a bin above the usual ones:
//   forward  X[k] = sum_n x[n] e^{-2 pi i (k + 1/2) n / N},   k < N/2
//   inverse  y[n] = 2 Re sum_k X[k] e^{+2 pi i (k + 1/2) n / N}
// so inverse (forward (x)) = N x. With no bin at DC or Nyquist every bin is a full complex value,
// which keeps the spectral processing free of special cases.
class HalfBinRealFft
{
public:
    void setSize (int newSize);
    int getSize() const noexcept { return size; }

    void forward (const float* in, std::complex<float>* out) noexcept;
    void inverse (const std::complex<float>* in, float* out) noexcept;

private:
    // The rotations into and out of the half-size complex transform, shared by every transform of
    // a size.
    struct Tables
    {
        Tables (int size, const int* placement);
        std::vector<std::complex<float>> twiddles;
        std::vector<std::complex<float>> rotations;
        // For each slot of the half-size transform's work arrays, the input pair placed there
        // and that pair's rotation.
        std::vector<int> placedSource;
        std::vector<float> placedRotationRe, placedRotationIm;
    };

    int size = 0;
    int half = 0;
    std::shared_ptr<const Tables> tables;
    ComplexFft complexFft;
};
