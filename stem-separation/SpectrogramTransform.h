#pragma once

#include <vector>

namespace StemSeparation
{
// The network's spectrogram of one channel of a segment and its inverse: a centred short-time
// transform of 4096 samples with a hop of 1024 and a periodic Hann window, normalised by
// 1/sqrt(4096), without the Nyquist bin and with only the frames that cover the segment. The
// complex values lie in two planes (real, imaginary), bin-major: bin b, frame f at b * F + f.
// Plain FFTW, so the stand-in runtime reckons with exactly the same transform.
class SpectrogramTransform
{
public:
    static constexpr int fftSize = 4096;
    static constexpr int hop = 1024;
    static constexpr int bins = 2048;

    SpectrogramTransform();
    ~SpectrogramTransform();

    SpectrogramTransform (const SpectrogramTransform&) = delete;
    SpectrogramTransform& operator= (const SpectrogramTransform&) = delete;

    static int framesFor (int samples) noexcept { return (samples + hop - 1) / hop; }

    // x of n samples into the planes re and im of bins * framesFor (n) floats each.
    void forward (const float* x, int n, float* re, float* im);

    // The planes of frames frames back into length samples.
    void inverse (const float* re, const float* im, int frames, int length, float* out);

    // x of n samples padded by reflection (the edge sample is not repeated) with left samples
    // before and right samples after; a signal shorter than the padding is first extended with
    // zeros, so the result always has n + left + right samples with x at left.
    static std::vector<float> reflectPad (const float* x, int n, int left, int right);

private:
    struct Plans;
    Plans* plans = nullptr;
    std::vector<float> window;
    std::vector<float> overlap;
    std::vector<float> windowSquares;
};
} // namespace StemSeparation
