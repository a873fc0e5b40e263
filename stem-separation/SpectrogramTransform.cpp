/*
 * Computes the spectrogram and its inverse with two FFTW plans that work on one pair of scratch
 * arrays. forward pads the signal through reflectPad and keeps the inner frames; inverse puts
 * those frames back at the same places, adds them up and divides by the summed squared window.
 * Since scratch arrays and sums belong to the object, two threads must not use one instance at
 * once.
 */
#include "stem-separation/SpectrogramTransform.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <mutex>

namespace StemSeparation
{
namespace
{
// Planning is not thread-safe in FFTW; executing a plan on new arrays is.
std::mutex& planningMutex()
{
    // One mutex for all instances, since FFTW's planner state is common to the whole process.
    static std::mutex mutex;
    return mutex;
}
} // namespace

// Both plans are tied to these arrays: forward reads real and writes spectrum, inverse goes the
// other way.
struct SpectrogramTransform::Plans
{
    float* real = nullptr;
    fftwf_complex* spectrum = nullptr;
    fftwf_plan forward = nullptr;
    fftwf_plan inverse = nullptr;
};

SpectrogramTransform::SpectrogramTransform()
    : plans (new Plans), window (fftSize)
{
    // Dividing by fftSize and not fftSize - 1 makes the window periodic: it is 0 at index 0 and 1
    // at 2048, with no second zero at the end.
    for (int i = 0; i < fftSize; ++i)
        window[static_cast<size_t> (i)] = static_cast<float> (0.5 * (1.0 - std::cos (2.0 * 3.14159265358979323846 * i / fftSize)));

    const std::lock_guard<std::mutex> hold (planningMutex());
    plans->real = fftwf_alloc_real (fftSize);
    plans->spectrum = fftwf_alloc_complex (fftSize / 2 + 1);
    plans->forward = fftwf_plan_dft_r2c_1d (fftSize, plans->real, plans->spectrum, FFTW_ESTIMATE);
    plans->inverse = fftwf_plan_dft_c2r_1d (fftSize, plans->spectrum, plans->real, FFTW_ESTIMATE);
}

SpectrogramTransform::~SpectrogramTransform()
{
    // Destroying plans touches the same planner state as making them, so it takes the same lock.
    const std::lock_guard<std::mutex> hold (planningMutex());
    fftwf_destroy_plan (plans->forward);
    fftwf_destroy_plan (plans->inverse);
    fftwf_free (plans->real);
    fftwf_free (plans->spectrum);
    delete plans;
}

std::vector<float> SpectrogramTransform::reflectPad (const float* x, int n, int left, int right)
{
    std::vector<float> source (x, x + n);
    const int widest = std::max (left, right);
    // Reflection can reach only n - 1 samples, so a shorter signal first grows to widest + 1, on
    // the right as far as possible. For 1, 2 with left 1 and right 3, two zeros go to the right
    // and the result is 2, 1, 2, 0, 0, 0.
    if (n <= widest)
    {
        const int zeros = widest - n + 1;
        const int toRight = std::min (right, zeros);
        const int toLeft = zeros - toRight;
        source.insert (source.begin(), static_cast<size_t> (toLeft), 0.0f);
        source.insert (source.end(), static_cast<size_t> (toRight), 0.0f);
        left -= toLeft;
        right -= toRight;
    }

    const int extended = static_cast<int> (source.size());
    std::vector<float> result (static_cast<size_t> (extended + left + right));
    for (int i = -left; i < extended + right; ++i)
    {
        // Mirrors around the edge samples: 1, 2, 3 with 2 on each side becomes 3, 2, 1, 2, 3, 2,
        // 1.
        const int index = i < 0 ? -i : (i >= extended ? 2 * (extended - 1) - i : i);
        result[static_cast<size_t> (i + left)] = source[static_cast<size_t> (index)];
    }
    return result;
}

void SpectrogramTransform::forward (const float* x, int n, float* re, float* im)
{
    const int frames = framesFor (n);
    // Rounds the length up to whole hops: 2500 samples give 3 frames. Together both paddings put x
    // at index 3584 and make room for frames + 4 windows.
    const auto firstPad = reflectPad (x, n, 3 * hop / 2, 3 * hop / 2 + frames * hop - n);
    const auto padded = reflectPad (firstPad.data(), static_cast<int> (firstPad.size()), fftSize / 2, fftSize / 2);
    constexpr float scale = 1.0f / 64.0f;

    for (int f = 0; f < frames; ++f)
    {
        // Skips the first two windows, so frame f is centred on sample 1024 * f + 512 of x.
        const float* frame = padded.data() + static_cast<size_t> (hop * (f + 2));
        for (int j = 0; j < fftSize; ++j)
            plans->real[j] = frame[j] * window[static_cast<size_t> (j)];
        fftwf_execute (plans->forward);
        for (int b = 0; b < bins; ++b)
        {
            re[b * frames + f] = plans->spectrum[b][0] * scale;
            im[b * frames + f] = plans->spectrum[b][1] * scale;
        }
    }
}

void SpectrogramTransform::inverse (const float* re, const float* im, int frames, int length, float* out)
{
    const size_t total = static_cast<size_t> (fftSize + hop * (frames + 3));
    overlap.assign (total, 0.0f);
    windowSquares.assign (total, 0.0f);
    // FFTW's inverse is unnormalised and returns values 4096 times too large; 64 / 4096 undoes
    // that and the forward scale of 1/64 together.
    constexpr float unscale = 64.0f / static_cast<float> (fftSize);

    for (int i = 0; i < frames + 4; ++i)
    {
        const size_t start = static_cast<size_t> (hop * i);
        // The two windows dropped at each end still count here, as if they were frames of zeros,
        // so this runs before the skip.
        for (int j = 0; j < fftSize; ++j)
            windowSquares[start + static_cast<size_t> (j)] += window[static_cast<size_t> (j)] * window[static_cast<size_t> (j)];

        if (i < 2 || i > frames + 1)
            continue;

        // Bins 0 to 2047 from the planes and a zero Nyquist bin; the real inverse supplies the
        // conjugate upper half and keeps only the real part.
        const int f = i - 2;
        // The spectrum is refilled for each frame because FFTW's complex-to-real transform may
        // overwrite its input.
        for (int b = 0; b < bins; ++b)
        {
            plans->spectrum[b][0] = re[b * frames + f];
            plans->spectrum[b][1] = im[b * frames + f];
        }
        plans->spectrum[bins][0] = 0.0f;
        plans->spectrum[bins][1] = 0.0f;
        fftwf_execute (plans->inverse);
        for (int j = 0; j < fftSize; ++j)
            overlap[start + static_cast<size_t> (j)] += plans->real[j] * unscale * window[static_cast<size_t> (j)];
    }

    for (size_t k = 0; k < total; ++k)
        if (windowSquares[k] > 1e-11f)
            overlap[k] /= windowSquares[k];

    // 2048 + 1536 = 3584, the index where forward's paddings placed the first sample.
    const auto first = static_cast<std::ptrdiff_t> (fftSize / 2 + 3 * hop / 2);
    std::copy (overlap.begin() + first, overlap.begin() + first + length, out);
}
} // namespace StemSeparation
