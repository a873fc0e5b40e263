#pragma once

#include "plugin/dsp/stretch/HalfBinRealFft.h"

#include <complex>
#include <vector>

// A HalfBinRealFft with an analysis/synthesis window and a rotation of the frame by half a
// window, so that phase is measured from the window's centre. Frames are fftSize floats of which
// only the first windowSize carry signal; the window is zero beyond that.
class WindowedFft
{
public:
    void setSize (int fftSize, int windowSize, int rotation);

    int getFftSize() const noexcept { return fftSize; }
    std::vector<float>& getWindow() noexcept { return window; }
    const std::vector<float>& getWindow() const noexcept { return window; }

    // spectrum gets fftSize / 2 bins.
    void forward (const float* frame, std::complex<float>* spectrum) noexcept;
    // Writes the first windowSize samples of the windowed inverse, scaled by 1 / fftSize.
    void inverse (const std::complex<float>* spectrum, float* frame) noexcept;

private:
    HalfBinRealFft fft;
    std::vector<float> window;
    std::vector<float> scratch;
    int fftSize = 0;
    int windowSize = 0;
    int rotation = 0;
};
