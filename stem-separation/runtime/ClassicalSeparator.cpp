#include "stem-separation/runtime/ClassicalSeparator.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace StemSeparation
{
namespace
{
constexpr int harmonicSpan = 6;     // frames before and after: about 140 ms at a hop of 1024
// A sound counts as sustained where it is present in most of its neighbourhood in time: a low
// quantile keeps a decaying kick that recurs every few hundred milliseconds out of it.
constexpr float harmonicQuantile = 0.5f;
constexpr int percussiveSpan = 8;   // bins on each side: about 90 Hz
constexpr int coherenceSpan = 3;    // frames on each side for the panning estimate
constexpr float tiny = 1e-12f;

// Rises from 0 at low to 1 at high with a raised-cosine step.
float rampUp (double value, double low, double high)
{
    if (value <= low)
        return 0.0f;
    if (value >= high)
        return 1.0f;
    return static_cast<float> (0.5 - 0.5 * std::cos (3.14159265358979323846 * (value - low) / (high - low)));
}

// The value below which the given share of the values lie.
float quantileOf (std::vector<float>& values, float share)
{
    const auto at = values.begin() + static_cast<std::ptrdiff_t> (share * static_cast<float> (values.size() - 1) + 0.5f);
    std::nth_element (values.begin(), at, values.end());
    return *at;
}
} // namespace

void ClassicalSeparator::computeMasks (const float* planes, int bins, int frames, int fftSize, double sampleRate,
                                       std::vector<float> (&masks)[sourceCount])
{
    const size_t cells = static_cast<size_t> (bins) * static_cast<size_t> (frames);
    const float* leftRe = planes;
    const float* leftIm = planes + cells;
    const float* rightRe = planes + 2 * cells;
    const float* rightIm = planes + 3 * cells;

    std::vector<float> magnitude (cells);
    for (size_t i = 0; i < cells; ++i)
        magnitude[i] = 0.5f * (std::hypot (leftRe[i], leftIm[i]) + std::hypot (rightRe[i], rightIm[i]));

    std::vector<float> harmonic (cells), percussive (cells), window;
    window.reserve (static_cast<size_t> (2 * std::max (harmonicSpan, percussiveSpan) + 1));
    for (int b = 0; b < bins; ++b)
        for (int f = 0; f < frames; ++f)
        {
            // Sustained means present before and after: a decaying hit has a loud past and a
            // quiet future.
            window.clear();
            for (int g = std::max (0, f - harmonicSpan); g <= f; ++g)
                window.push_back (magnitude[static_cast<size_t> (b * frames + g)]);
            const float past = quantileOf (window, harmonicQuantile);
            window.clear();
            for (int g = f; g <= std::min (frames - 1, f + harmonicSpan); ++g)
                window.push_back (magnitude[static_cast<size_t> (b * frames + g)]);
            harmonic[static_cast<size_t> (b * frames + f)] = std::min (past, quantileOf (window, harmonicQuantile));

            window.clear();
            for (int c = std::max (0, b - percussiveSpan); c <= std::min (bins - 1, b + percussiveSpan); ++c)
                window.push_back (magnitude[static_cast<size_t> (c * frames + f)]);
            percussive[static_cast<size_t> (b * frames + f)] = quantileOf (window, 0.5f);
        }

    for (auto& mask : masks)
        mask.assign (cells, 0.0f);

    for (int b = 0; b < bins; ++b)
    {
        const double frequency = b * sampleRate / fftSize;
        const float bassWeight = 1.0f - rampUp (frequency, 120.0, 250.0);
        const float voiceBand = rampUp (frequency, 150.0, 260.0) * (1.0f - rampUp (frequency, 6000.0, 10000.0));

        for (int f = 0; f < frames; ++f)
        {
            const size_t i = static_cast<size_t> (b * frames + f);
            const float h = harmonic[i] * harmonic[i];
            const float p = percussive[i] * percussive[i];
            const float harmonicShare = h + p > tiny ? h / (h + p) : 0.5f;

            // Centre-panned content has equal, in-phase channels: the real cross product over a
            // few frames then matches the mean power.
            double cross = 0.0, power = 0.0;
            for (int g = std::max (0, f - coherenceSpan); g <= std::min (frames - 1, f + coherenceSpan); ++g)
            {
                const size_t k = static_cast<size_t> (b * frames + g);
                cross += static_cast<double> (leftRe[k]) * rightRe[k] + static_cast<double> (leftIm[k]) * rightIm[k];
                power += 0.5 * (static_cast<double> (leftRe[k]) * leftRe[k] + static_cast<double> (leftIm[k]) * leftIm[k]
                                + static_cast<double> (rightRe[k]) * rightRe[k] + static_cast<double> (rightIm[k]) * rightIm[k]);
            }
            const float centre = power > tiny ? static_cast<float> (std::clamp (cross / power, 0.0, 1.0)) : 0.0f;
            const float vocalShare = voiceBand * centre * centre * centre * centre;

            const float upperHarmonic = harmonicShare * (1.0f - bassWeight);
            masks[drums][i] = 1.0f - harmonicShare;
            masks[bass][i] = harmonicShare * bassWeight;
            masks[vocals][i] = upperHarmonic * vocalShare;
            masks[other][i] = upperHarmonic * (1.0f - vocalShare);
        }
    }
}
} // namespace StemSeparation
