#pragma once

#include "plugin/dsp/stretch/MultiChannelRing.h"
#include "plugin/dsp/stretch/WindowedFft.h"

#include <complex>
#include <vector>

// Short-time Fourier transform: a Kaiser window forced to perfect reconstruction at the hop, one
// spectrum row per channel, and the overlap-add output ring (windowSize + interval per channel).
class Stft
{
public:
    static constexpr int kaiserWindow = 0;

    void setWindow (int kind, bool rotate);
    // Works the window and the transform out again only when the sizes change: a new channel
    // count alone takes no lock, and no allocation within the room reserveChannels kept.
    void resize (int channels, int windowSize, int interval);
    // Room for the output ring and spectra of channels channels at the present sizes.
    void reserveChannels (int channels);
    // Zeroes the output ring and the spectra; the window, the plans and validUntil stay.
    void clear() noexcept;

    // Analyses frame (fftSize floats) into the channel's spectrum row.
    void analyse (int channel, const float* frame) noexcept;
    // Windowed inverse of the channel's spectrum row into the first windowSize floats of frame.
    void synthesise (int channel, float* frame) noexcept;

    std::complex<float>* spectrumRow (int channel) noexcept
    {
        return spectrum.data() + (size_t) channel * (size_t) (fftSize / 2);
    }

    MultiChannelRing outputRing;
    int channels = 0;
    int windowSize = 0;
    int fftSize = 0;
    int interval = 0;
    int validUntil = -1;
    bool rotateHalfWindow = false;
    int windowKind = kaiserWindow;
    std::vector<std::complex<float>> spectrum;
    WindowedFft transform;

private:
    void buildWindow();
};
