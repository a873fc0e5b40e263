/*
 * Checks the transforms under the stretcher against sums computed directly in double precision,
 * from the complex FFT up to the windowed analysis and synthesis. The size tests gather the
 * transform sizes that the supported sample rates lead to and add small or awkward ones. Seeded
 * noise then goes through the fast transform and through relativeError, which compares a selection
 * of bins with the plain sum. The window tests work at real sample rates and rely on frames a
 * quarter window apart. The last test resizes, copies and destroys transforms to show that they do
 * not disturb one another.
 */
#include "plugin/dsp/stretch/ComplexFft.h"
#include "plugin/dsp/stretch/HalfBinRealFft.h"
#include "plugin/dsp/stretch/SpectralFunctions.h"
#include "plugin/dsp/stretch/Stft.h"
#include "plugin/dsp/stretch/StretchCore.h"
#include "tests/dsp/stretch/StretchTestSignals.h"

#include <gtest/gtest.h>

#include <complex>
#include <memory>
#include <set>
#include <vector>

namespace
{
using Complex = std::complex<float>;
using stretch_test::Noise;

// Every real transform size the stretcher can configure: fastFftSizeAbove of the window at every
// supported sample rate.
std::set<int> stretcherFftSizes()
{
    std::set<int> sizes;
    // Walks through whole-number sample rates and truncates the window length as the window
    // fixture below does. Many rates share a size, and the set keeps one of each, so the slow
    // naive sums run once per size.
    for (int rate = (int) StretchCore::minSampleRate; rate <= (int) StretchCore::maxSampleRate; ++rate)
        sizes.insert (fastFftSizeAbove ((int) ((double) (float) rate * 0.12)));
    return sizes;
}

// Bins checked against the naive sum: all of them for sizes up to 1024, an even spread of about
// 250 above (a wrong twiddle or permutation spoils far more bins than that spread skips).
std::vector<int> binsToCheck (int size)
{
    std::vector<int> bins;
    // The naive sum costs size operations per bin, hence the thinning. For size 3072 the step is
    // 12, which gives 256 bins.
    const int step = size <= 1024 ? 1 : size / 251;
    for (int k = 0; k < size; k += step)
        bins.push_back (k);
    // The spread can stop short of the end: for 3072 it stops at bin 3060, so 3071 is added. Up to
    // size 1024 the last bin is listed twice and simply weighs double in both sums of the relative
    // error.
    bins.push_back (size - 1);
    return bins;
}

// e^{sign 2 pi i t / period} for every t < period, in double precision.
std::vector<std::complex<double>> rootsOfUnity (long long period, double sign)
{
    std::vector<std::complex<double>> roots ((size_t) period);
    for (long long t = 0; t < period; ++t)
    {
        // Each angle is computed from t itself and not by multiplying up the previous root, so
        // rounding errors do not build up over long periods.
        const double angle = sign * 2.0 * stretch_test::pi * (double) t / (double) period;
        roots[(size_t) t] = { std::cos (angle), std::sin (angle) };
    }
    return roots;
}

// Relative RMS error of the checked bins against the double-precision sum over n of
// input (n) * roots[(k * a + b) * n mod period], with the angle reduced exactly in integers.
template <typename Input>
double relativeError (const std::vector<Complex>& actual, const std::vector<int>& bins, int terms, Input input,
                      const std::vector<std::complex<double>>& roots, long long a, long long b)
{
    const auto period = (long long) roots.size();
    double error = 0.0, reference = 0.0;
    for (int k : bins)
    {
        std::complex<double> sum;
        // The step is below the period, and so is t, so their sum stays below twice the period and
        // one subtraction brings it back. With period 16, a = 2, b = 1 and k = 7 the step is 15,
        // and t runs 0, 15, 14, 13.
        const long long step = ((long long) k * a + b) % period;
        long long t = 0;
        for (int n = 0; n < terms; ++n)
        {
            sum += input (n) * roots[(size_t) t];
            t += step;
            if (t >= period)
                t -= period;
        }
        error += std::norm (std::complex<double> (actual[(size_t) k]) - sum);
        reference += std::norm (sum);
    }
    // The lower bound keeps the division defined when the reference sum is zero.
    return std::sqrt (error / std::max (reference, 1e-30));
}

std::vector<Complex> randomComplex (int size, std::uint32_t seed)
{
    Noise noise (seed);
    std::vector<Complex> values ((size_t) size);
    // Elements of a braced list are evaluated from left to right, so the real part takes the first
    // draw and a seed gives the same values with any compiler.
    for (auto& v : values)
        v = { noise.next(), noise.next() };
    return values;
}

// Transforms the same noise both ways and compares each result with a sum of the matching sign.
// The inverse is compared without a division by the size, so it must be unscaled. The seed is the
// size, which makes a failure repeatable.
void expectComplexFftMatchesDft (int size)
{
    ComplexFft fft;
    fft.setSize (size);
    const auto input = randomComplex (size, (std::uint32_t) size);
    std::vector<Complex> forward ((size_t) size), inverse ((size_t) size);
    fft.forward (input.data(), forward.data());
    fft.inverse (input.data(), inverse.data());

    const auto bins = binsToCheck (size);
    const auto value = [&input] (int n) { return std::complex<double> (input[(size_t) n]); };
    EXPECT_LT (relativeError (forward, bins, size, value, rootsOfUnity (size, -1.0), 1, 0), 2e-6) << "forward, size " << size;
    EXPECT_LT (relativeError (inverse, bins, size, value, rootsOfUnity (size, 1.0), 1, 0), 2e-6) << "inverse, size " << size;
}

// Checks three things: the forward transform, the inverse on a spectrum of its own, and both in a
// row. The separate inverse check matters because two errors that cancel would pass the round
// trip.
void expectHalfBinFftMatchesDft (int size)
{
    HalfBinRealFft fft;
    fft.setSize (size);
    const int half = size / 2;
    Noise noise ((std::uint32_t) size + 11u);
    std::vector<float> signal ((size_t) size);
    for (auto& s : signal)
        s = noise.next();
    const auto bins = binsToCheck (half);

    // Half-bin frequencies (k + 1/2) / N are whole steps of a root of unity of period 2N.
    std::vector<Complex> spectrum ((size_t) half);
    fft.forward (signal.data(), spectrum.data());
    const auto sample = [&signal] (int n) { return std::complex<double> (signal[(size_t) n]); };
    // With a = 2 and b = 1 the helper steps by 2k + 1 in a period of 2N, which is the frequency (k
    // + 1/2) / N. For N = 6 and k = 2 that is 5/12.
    EXPECT_LT (relativeError (spectrum, bins, size, sample, rootsOfUnity (2LL * size, -1.0), 2, 1), 2e-6)
        << "forward, size " << size;

    // Inverse of an arbitrary spectrum against its definition, 2 Re sum_k X[k] e^{+...}: each
    // output sample is a sum over bins, the same kind of sum with the roles of k and n swapped.
    const auto anySpectrum = randomComplex (half, (std::uint32_t) size * 3u);
    std::vector<float> back ((size_t) size);
    fft.inverse (anySpectrum.data(), back.data());
    const auto upRoots = rootsOfUnity (2LL * size, 1.0);
    double error = 0.0, reference = 0.0;
    for (int n : binsToCheck (size))
    {
        std::complex<double> sum;
        for (int k = 0; k < half; ++k)
            sum += std::complex<double> (anySpectrum[(size_t) k]) * upRoots[(size_t) (((2LL * k + 1) * n) % (2LL * size))];
        // Real input gives mirrored bins that are complex conjugates, and the half-bin offset
        // leaves no bin that is its own mirror. Half the bins therefore carry everything, and
        // doubling the real part adds the other half.
        const double expected = 2.0 * sum.real();
        error += (back[(size_t) n] - expected) * (back[(size_t) n] - expected);
        reference += expected * expected;
    }
    EXPECT_LT (std::sqrt (error / reference), 2e-6) << "inverse, size " << size;

    // inverse (forward (x)) = N x
    fft.inverse (spectrum.data(), back.data());
    float worst = 0.0f;
    for (int n = 0; n < size; ++n)
        worst = std::max (worst, std::abs (back[(size_t) n] / (float) size - signal[(size_t) n]));
    EXPECT_LT (worst, 1e-5f) << "round trip, size " << size;
}
} // namespace

TEST (SpectralTransform, FastFftSizesHaveNoPrimeAboveThree)
{
    // The results are a power of two times 1, 3 or 9, and not just any product of twos and threes:
    // 5292 goes to 6144 although 5832 = 8 * 729 lies between them.
    const std::pair<int, int> table[] = { { 1, 2 }, { 63, 64 }, { 2646, 3072 }, { 3840, 4096 },
                                          { 5292, 6144 }, { 5760, 6144 }, { 11520, 12288 } };
    for (const auto& [n, expected] : table)
        EXPECT_EQ (fastFftSizeAbove (n), expected) << n;

    for (int size : stretcherFftSizes())
    {
        // Removing the twos leaves the odd part: 6144 ends at 3. This is stricter than the test
        // name, as 27 would fail.
        int rest = size;
        while (rest % 2 == 0)
            rest /= 2;
        EXPECT_TRUE (rest == 1 || rest == 3 || rest == 9) << size;
    }
}

TEST (SpectralTransform, ComplexFftMatchesNaiveDftForEverySizeInUse)
{
    std::set<int> sizes;
    // A real transform of N samples has N / 2 complex bins, so the complex transform is tested at
    // half of each real size.
    for (int size : stretcherFftSizes())
        sizes.insert (size / 2);
    // Starts at the odd sizes 1, 3 and 9 themselves, so the trivial transform and those with no
    // factor of two are covered, and doubles up to 8192, 12288 and 9216.
    for (int multiple : { 1, 3, 9 })
        for (int size = multiple; size <= 12288; size *= 2)
            sizes.insert (size);
    ASSERT_TRUE (sizes.count (3072) && sizes.count (6144));

    for (int size : sizes)
        expectComplexFftMatchesDft (size);
}

TEST (SpectralTransform, ComplexFftHandlesOtherPrimesThroughTheGenericStep)
{
    // Covers single primes, repeated ones such as 25 and 49, two different ones in 77 = 7 * 11,
    // and a mix with twos and threes in 210 = 2 * 3 * 5 * 7.
    for (int size : { 5, 7, 10, 25, 30, 49, 60, 77, 210 })
        expectComplexFftMatchesDft (size);
}

TEST (SpectralTransform, HalfBinRealFftMatchesItsDefinitionForEverySizeInUse)
{
    auto sizes = stretcherFftSizes();
    // Size 2 is the smallest case, with a single bin; 6 and 18 have the odd halves 3 and 9.
    for (int size : { 2, 6, 18, 24, 96, 6144, 12288 })
        sizes.insert (size);
    for (int size : sizes)
        expectHalfBinFftMatchesDft (size);
}

class StftWindow : public testing::TestWithParam<float>
{
protected:
    void SetUp() override
    {
        stft.setWindow (Stft::kaiserWindow, true);
        stft.resize (1, windowSize, interval);
    }

    // Members are initialised in the order of declaration, so the sample rate has to stay ahead of
    // the two lengths derived from it. At 44100 Hz they are 5292 and 1323, four intervals per
    // window.
    const float sampleRate = GetParam();
    const int windowSize = (int) ((double) sampleRate * 0.12);
    const int interval = (int) ((double) sampleRate * 0.03);
    Stft stft;
};

TEST_P (StftWindow, SquaresOverlapToOneAndTheCentredImpulseIsFlat)
{
    const auto& window = stft.transform.getWindow();

    // The window is applied once in analysis and once in synthesis, so overlapping frames add up
    // to the input only if the squares sum to one at every offset. Each sum here has four terms.
    for (int i = 0; i < interval; ++i)
    {
        double sum = 0.0;
        for (int k = i; k < windowSize; k += interval)
            sum += (double) window[(size_t) k] * window[(size_t) k];
        ASSERT_NEAR (sum, 1.0, 1e-6) << i;
    }
    // The transform is longer than the window, 6144 against 5292 samples at 44100 Hz, and the
    // remaining 852 entries must add nothing.
    for (int i = windowSize; i < stft.fftSize; ++i)
        ASSERT_EQ (window[(size_t) i], 0.0f);

    // Time zero of the analysis is the window's centre: an impulse there has the same magnitude
    // and zero phase in every band.
    std::vector<float> frame ((size_t) stft.fftSize, 0.0f);
    frame[(size_t) windowSize / 2] = 1.0f;
    stft.analyse (0, frame.data());
    const Complex* spectrum = stft.spectrumRow (0);
    const float magnitude = std::abs (spectrum[0]);
    EXPECT_NEAR (magnitude, window[(size_t) windowSize / 2], 1e-6f);
    for (int b = 0; b < stft.fftSize / 2; ++b)
    {
        ASSERT_NEAR (std::abs (spectrum[b]), magnitude, 1e-5f) << b;
        ASSERT_NEAR (spectrum[b].imag(), 0.0f, 1e-5f) << b;
    }
}

TEST_P (StftWindow, AnalysisThenSynthesisOfAnUntouchedSpectrumReconstructsTheInput)
{

    const int length = windowSize * 4;
    const auto input = stretch_test::music (1, length, sampleRate);
    std::vector<float> output ((size_t) length + (size_t) windowSize, 0.0f);
    std::vector<float> frame ((size_t) stft.fftSize, 0.0f);
    // Starts a full window before the input so that its first samples get all their overlapping
    // frames: at 44100 Hz sample 0 is covered by the frames at -3969, -2646, -1323 and 0. Starting
    // at zero would leave the beginning too quiet.
    for (int start = -windowSize; start < length; start += interval)
    {
        for (int k = 0; k < windowSize; ++k)
        {
            const int at = start + k;
            frame[(size_t) k] = at >= 0 && at < length ? input.getSample (0, at) : 0.0f;
        }
        stft.analyse (0, frame.data());
        // The frame is added to the output without any factor, so analysis and synthesis together
        // must already undo the gain of N that the bare transforms have.
        stft.synthesise (0, frame.data());
        for (int k = 0; k < windowSize; ++k)
            if (start + k >= 0)
                output[(size_t) (start + k)] += frame[(size_t) k];
    }

    float worst = 0.0f;
    for (int i = 0; i < length - windowSize; ++i)
        worst = std::max (worst, std::abs (output[(size_t) i] - input.getSample (0, i)));
    EXPECT_LT (worst, 2e-6f);
}

INSTANTIATE_TEST_SUITE_P (SampleRates, StftWindow, testing::Values (44100.0f, 48000.0f, 96000.0f));

TEST (SpectralTransform, TransformsOfASizeShareTablesButNotTheirWork)
{
    const auto first = randomComplex (3072, 1), second = randomComplex (3072, 2);
    const auto transformed = [] (ComplexFft& fft, const std::vector<Complex>& input) {
        std::vector<Complex> out (input.size());
        fft.forward (input.data(), out.data());
        return out;
    };

    ComplexFft alone;
    alone.setSize (3072);
    // Reference results come from a transform that is neither resized nor copied. The comparisons
    // below are exact, since equal tables and equal steps must give equal bits.
    const auto expectedFirst = transformed (alone, first), expectedSecond = transformed (alone, second);

    // Sized through other sizes, copied, and outliving the transform they were copied from.
    ComplexFft a, b;
    a.setSize (3072);
    b.setSize (6144);
    b.setSize (5);
    b.setSize (3072);
    auto copied = std::make_unique<ComplexFft> (a);
    // Moving the source to another size must leave the copy at 3072. The second copy is then taken
    // from the first, which is destroyed before use, so anything fromCopy still borrowed from it
    // would be gone.
    a.setSize (12288);
    ComplexFft fromCopy (*copied);
    copied.reset();
    // The calls alternate between the two transforms and between the inputs, so work data left
    // over from one call, or shared between them, would show up in the next result.
    EXPECT_EQ (transformed (b, first), expectedFirst);
    EXPECT_EQ (transformed (fromCopy, second), expectedSecond);
    EXPECT_EQ (transformed (b, second), expectedSecond);
    EXPECT_EQ (transformed (fromCopy, first), expectedFirst);

    HalfBinRealFft real, other;
    real.setSize (6144);
    std::vector<float> signal (6144);
    for (size_t n = 0; n < signal.size(); ++n)
        signal[n] = first[n % first.size()].real();
    std::vector<Complex> before (3072), after (3072), beside (3072);
    real.forward (signal.data(), before.data());
    other.setSize (6144);
    // Leaves the size and comes back while the other transform holds the same size; neither result
    // may differ from the one before.
    real.setSize (12288);
    real.setSize (6144);
    real.forward (signal.data(), after.data());
    other.forward (signal.data(), beside.data());
    EXPECT_EQ (after, before);
    EXPECT_EQ (beside, before);
}
