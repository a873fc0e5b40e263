/*
 * Checks the spectrogram on its own, without network or backend: the padding at the signal's ends,
 * the scaling of a known tone, and the way back from spectrum to samples. The tests share one
 * layout, in which real and imaginary parts are separate arrays with all frames of a bin side by
 * side.
 */
#include "stem-separation/SpectrogramTransform.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cmath>
#include <complex>

using StemSeparation::SpectrogramTransform;

TEST (SpectrogramTransform, ReflectionPadsWithoutRepeatingTheEdgeAndExtendsShortSignalsWithZeros)
{
    struct Case
    {
        std::vector<float> x;
        int left, right;
        std::vector<float> expected;
    };
    // A reflection needs more samples than it pads, since the edge sample is not repeated. In the
    // third row {1, 2} becomes {0, 1, 2, 0}, which uses up the right padding, and reflecting the
    // two samples still due on the left gives 2, 1 in front. The last row fits {7, 0, 0} reflected
    // about the 7.
    const Case cases[] = {
        { { 1, 2, 3, 4, 5 }, 2, 2, { 3, 2, 1, 2, 3, 4, 5, 4, 3 } },
        { { 1, 2, 3, 4, 5 }, 0, 3, { 1, 2, 3, 4, 5, 4, 3, 2 } },
        { { 1, 2 }, 3, 1, { 2, 1, 0, 1, 2, 0 } },   // one zero each side, then the reflection
        { { 7 }, 2, 2, { 0, 0, 7, 0, 0 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (SpectrogramTransform::reflectPad (c.x.data(), static_cast<int> (c.x.size()), c.left, c.right), c.expected);
}

TEST (SpectrogramTransform, ABinCentredToneLandsInItsBinWithTheNetworksScaling)
{
    constexpr int n = 16384;
    constexpr int bin = 100;
    std::vector<float> x (n);
    // Exactly 100 periods fit in one transform of 4096 samples. A tone between two bins would
    // spread into its neighbours and miss the narrow limits below.
    for (int t = 0; t < n; ++t)
        x[static_cast<size_t> (t)] = static_cast<float> (std::cos (2.0 * M_PI * bin * t / SpectrogramTransform::fftSize));

    SpectrogramTransform transform;
    const int frames = SpectrogramTransform::framesFor (n);
    ASSERT_EQ (frames, 16);
    std::vector<float> re (static_cast<size_t> (SpectrogramTransform::bins * frames)), im (re.size());
    transform.forward (x.data(), n, re.data(), im.data());

    // A frame from the middle lies wholly inside the signal, so no reflected padding disturbs the
    // tone.
    const int f = frames / 2;
    const auto at = [&] (int b) { return std::abs (std::complex<float> (re[static_cast<size_t> (b * frames + f)], im[static_cast<size_t> (b * frames + f)])); };
    // A Hann-windowed cosine of amplitude 1 peaks at N / 4, scaled by 1 / sqrt (N).
    EXPECT_NEAR (at (bin), 4096.0f / 4.0f / 64.0f, 1e-3f);
    // The Hann window gives each direct neighbour half the peak, here 8 against 16, and nothing
    // further out for a bin-centred tone.
    EXPECT_NEAR (at (bin + 1), 4096.0f / 8.0f / 64.0f, 1e-3f);
    EXPECT_LT (at (bin + 3), 1e-3f);
    EXPECT_LT (at (1000), 1e-3f);
}

TEST (SpectrogramTransform, RoundTripIsExactWhereEveryFrameExists)
{
    constexpr int n = 16384;
    // Tones below the top of the band: the spectrogram keeps no Nyquist bin.
    juce::Random random (7);
    std::vector<float> x (n, 0.0f);
    for (int k = 0; k < 16; ++k)
    {
        const double frequency = 30.0 + random.nextDouble() * 15000.0;
        for (int t = 0; t < n; ++t)
            x[static_cast<size_t> (t)] += 0.05f * static_cast<float> (std::sin (2.0 * M_PI * frequency * t / 44100.0 + k));
    }

    SpectrogramTransform transform;
    const int frames = SpectrogramTransform::framesFor (n);
    std::vector<float> re (static_cast<size_t> (SpectrogramTransform::bins * frames)), im (re.size()), y (n);
    transform.forward (x.data(), n, re.data(), im.data());
    transform.inverse (re.data(), im.data(), frames, n, y.data());

    float interior = 0.0f, edge = 0.0f;
    for (int t = 0; t < n; ++t)
    {
        const float error = std::abs (y[static_cast<size_t> (t)] - x[static_cast<size_t> (t)]);
        (t >= 1536 && t < n - 1536 ? interior : edge) = std::max (t >= 1536 && t < n - 1536 ? interior : edge, error);
    }
    EXPECT_LT (interior, 1e-4f);
    // A lower bound, so a change that rebuilt the edges would fail here too.
    EXPECT_GT (edge, 1e-2f) << "the frames before the first are left out by design";
}
