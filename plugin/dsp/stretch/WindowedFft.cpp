/*
 * Windows a frame into a spectrum and back, moving its first rotation samples to the end of
 * scratch and undoing that on return. Both directions overwrite scratch, so calls on one object
 * must not overlap.
 */
#include "plugin/dsp/stretch/WindowedFft.h"

#include <algorithm>

void WindowedFft::setSize (int newFftSize, int newWindowSize, int newRotation)
{
    fftSize = std::max (2, newFftSize);
    // This clamping order keeps rotation <= windowSize <= fftSize, which the scratch indices rely
    // on.
    windowSize = std::clamp (newWindowSize, 0, fftSize);
    rotation = std::clamp (newRotation, 0, windowSize);
    fft.setSize (fftSize);
    // Discards any earlier window, so callers fill theirs afterwards.
    window.assign ((size_t) fftSize, 1.0f);
    scratch.assign ((size_t) fftSize, 0.0f);
}

void WindowedFft::forward (const float* frame, std::complex<float>* spectrum) noexcept
{
    const float* w = window.data();
    float* s = scratch.data();
    const int wrap = fftSize - rotation;

    // The sign flip keeps the rotated frame consistent with the half-bin basis, whose period is
    // two transform lengths.
    for (int i = 0; i < rotation; ++i)
        s[i + wrap] = -frame[i] * w[i];
    for (int i = rotation; i < windowSize; ++i)
        s[i - rotation] = frame[i] * w[i];
    // With fftSize 8, windowSize 6 and rotation 3, samples 0-2 land in 5-7, 3-5 in 0-2, and stale
    // slots 3-4 are zeroed.
    std::fill (s + windowSize - rotation, s + wrap, 0.0f);

    fft.forward (s, spectrum);
}

void WindowedFft::inverse (const std::complex<float>* spectrum, float* frame) noexcept
{
    fft.inverse (spectrum, scratch.data());

    const float* w = window.data();
    const float* s = scratch.data();
    const float gain = (float) (1.0 / (double) fftSize);
    const int wrap = fftSize - rotation;

    // The window applies again here, so a round trip weights by its square.
    for (int i = 0; i < rotation; ++i)
        frame[i] = -s[i + wrap] * gain * w[i];
    for (int i = rotation; i < windowSize; ++i)
        frame[i] = s[i - rotation] * gain * w[i];
}
