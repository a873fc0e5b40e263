#include "stem-separation/DemucsOpenVinoBackend.h"
#include "stem-separation/StandInTools.h"
#include "stem-separation/SyntheticMix.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace StemSeparation;

namespace
{
StemBackendSettings settingsFor (const StandInTools& tools)
{
    StemBackendSettings settings;
    settings.runtimeDir = tools.programFolder;
    settings.modelXml = tools.modelXml;
    settings.modelBin = tools.modelBin;
    return settings;
}

// Random tones well below the top of the band: the network's spectrogram has no Nyquist bin, so
// only such a signal passes through it unchanged.
juce::AudioBuffer<float> tones (int channels, int samples, int seed)
{
    juce::Random random (seed);
    juce::AudioBuffer<float> buffer (channels, samples);
    buffer.clear();
    for (int c = 0; c < channels; ++c)
        for (int k = 0; k < 24; ++k)
        {
            const double frequency = 40.0 + random.nextDouble() * 12000.0;
            const double phase = random.nextDouble() * 6.28;
            const float amplitude = 0.04f * random.nextFloat();
            for (int t = 0; t < samples; ++t)
                buffer.addSample (c, t, amplitude * static_cast<float> (std::sin (2.0 * M_PI * frequency * t / 44100.0 + phase)));
        }
    return buffer;
}

// Uniform noise from dc - 0.5 to dc + 0.5, the same for the same seed. Its deviation is about
// 0.29, well away from zero, which matters because the mix is divided by it.
juce::AudioBuffer<float> noise (int channels, int samples, float dc = 0.0f, int seed = 3)
{
    juce::Random random (seed);
    juce::AudioBuffer<float> buffer (channels, samples);
    for (int c = 0; c < channels; ++c)
        for (int t = 0; t < samples; ++t)
            buffer.setSample (c, t, dc + 0.5f * (random.nextFloat() * 2.0f - 1.0f));
    return buffer;
}

struct Run
{
    bool ok = false;
    StemSeparationResult result;
    // Holds the reports in the order they came, so a test can compare the whole sequence.
    std::vector<int> progress;
    juce::String error;
};

// The source is not const because separateAndRelease empties it; with release false it must come
// back unchanged. The backend lives for this one call, so no engine or error carries over between
// runs, and the last error is copied out before the backend is destroyed. The default cancel
// callback never asks to stop.
Run separate (const StandInTools& tools, juce::AudioBuffer<float>& source, double rate, bool release = false,
              std::function<bool()> cancel = [] { return false; })
{
    DemucsOpenVinoBackend backend (settingsFor (tools));
    Run run;
    const auto progress = [&run] (int p) { run.progress.push_back (p); };
    run.ok = release ? backend.separateAndRelease (source, rate, run.result, progress, cancel)
                     : backend.separate (source, rate, run.result, progress, cancel);
    run.error = backend.getLastError();
    return run;
}

// Mean and unbiased deviation of the mono mix, as the separation takes them.
std::pair<float, float> monoStatistics (const juce::AudioBuffer<float>& mix)
{
    double sum = 0.0, squares = 0.0;
    const int n = mix.getNumSamples();
    // A mono buffer supplies channel 0 for both terms, and 0.5 * (a + a) gives a back.
    const auto mono = [&] (int t) { return 0.5 * (mix.getSample (0, t) + mix.getSample (mix.getNumChannels() > 1 ? 1 : 0, t)); };
    for (int t = 0; t < n; ++t)
        sum += mono (t);
    const double mean = sum / n;
    for (int t = 0; t < n; ++t)
        squares += (mono (t) - mean) * (mono (t) - mean);
    // Division by n - 1 needs at least two samples. The sums are kept in double so that rounding
    // over a long mix stays far below the 2e-6 bound the results are used for.
    return { static_cast<float> (mean), static_cast<float> (std::sqrt (squares / (n - 1))) };
}

// Maps the network's source index, 0 to 3, to the stem: drums, bass, other, vocals. The reference
// points into r, so r must outlive it.
const juce::AudioBuffer<float>& stemOf (const StemSeparationResult& r, int networkSource)
{
    const juce::AudioBuffer<float>* order[] = { &r.drums, &r.bass, &r.other, &r.vocals };
    return *order[networkSource];
}
} // namespace

TEST (DemucsSeparation, OracleStemsEqualTheFormulaAcrossManySegmentJoins)
{
    // Source k of the network is 0.1 (k + 1) times the normalised input, so with the level
    // restored each stem is g (x - mean) + mean, whatever the blending of the segments.
    StandInTools tools ("segment=\"4096\" mode=\"oracle\"");
    struct Case
    {
        const char* name;
        int channels;
        int samples;
        double rate;
    };
    // With 4096 samples per segment and a stride of 3072, these mixes take 10, 3 and 2 segments,
    // so each crosses at least one join.
    const Case cases[] = { { "stereo", 2, 30000, 44100.0 }, { "mono", 1, 9000, 44100.0 }, { "offset stereo", 2, 4096, 44100.0 } };
    for (const auto& c : cases)
    {
        auto source = noise (c.channels, c.samples, 0.25f);
        const auto [mean, deviation] = monoStatistics (source);
        // The normalised input is divided by the deviation, so a nearly flat mix would magnify
        // rounding and make the tight bound below meaningless.
        ASSERT_GT (deviation, 0.1f);
        const auto run = separate (tools, source, c.rate);
        ASSERT_TRUE (run.ok) << c.name << ": " << run.error;
        EXPECT_EQ (run.result.sampleRate, 44100.0);

        for (int s = 0; s < 4; ++s)
        {
            const auto& stem = stemOf (run.result, s);
            ASSERT_EQ (stem.getNumChannels(), 2);
            ASSERT_EQ (stem.getNumSamples(), c.samples);
            const float gain = 0.1f * static_cast<float> (s + 1);
            float worst = 0.0f;
            for (int ch = 0; ch < 2; ++ch)
                for (int t = 0; t < c.samples; ++t)
                {
                    // Stems are stereo even for a mono source, so both stem channels are compared
                    // with its single channel.
                    const float x = source.getSample (std::min (ch, c.channels - 1), t);
                    // For x = 0.75 and a mean of 0.25, source 0 gives 0.1 * 0.5 + 0.25 = 0.30 and
                    // source 3 gives 0.4 * 0.5 + 0.25 = 0.45. The gain acts on the part around the
                    // mean, and the mean is added back in full.
                    worst = std::max (worst, std::abs (stem.getSample (ch, t) - (gain * (x - mean) + mean)));
                }
            EXPECT_LT (worst, 2e-6f) << c.name << " source " << s;
        }
    }
}

TEST (DemucsSeparation, IdentitySpectrumRebuildsTheInputAwayFromSegmentEdges)
{
    // A mix shorter than a segment sits centred in zero padding wider than the edge frames, so
    // the round trip through the network's spectrogram is exact over the whole mix; in a longer
    // mix, exact wherever no segment starts or ends within the edge frames.
    struct Case
    {
        int segment;
        int samples;
    };
    // The short mix leaves (16384 - 8000) / 2 = 4192 zeros on each side, more than the 1536
    // samples of an edge. The long one takes five segments, at 0, 12288, 24576, 36864 and 49152.
    for (const auto c : { Case { 16384, 8000 }, Case { 16384, 60000 } })
    {
        StandInTools tools ("segment=\"" + juce::String (c.segment) + "\" mode=\"identity\"");
        auto source = tones (2, c.samples, 11);
        const auto [mean, deviation] = monoStatistics (source);
        juce::ignoreUnused (deviation);
        const auto run = separate (tools, source, 44100.0);
        ASSERT_TRUE (run.ok) << run.error;

        const auto offsets = DemucsOpenVinoBackend::segmentOffsets (c.samples, c.segment);
        const auto nearAnEdge = [&] (int t)
        {
            // Without this, the start and end of the short mix would count as edges, though its
            // padding keeps them clear of the edge frames.
            if (c.samples <= c.segment)
                return false;
            for (const int o : offsets)
            {
                // The last segment reaches past the mix, 49152 + 16384 = 65536 against 60000
                // samples, so its end is taken as the end of the mix.
                const int end = std::min (o + c.segment, c.samples);
                if (std::abs (t - o) < 1536 + 8 || std::abs (t - end) < 1536 + 8)
                    return true;
            }
            return false;
        };
        float worst = 0.0f, worstOther = 0.0f;
        int checked = 0;
        for (int ch = 0; ch < 2; ++ch)
            for (int t = 0; t < c.samples; ++t)
            {
                // In this mode the drums carry the input and the bass gets nothing, so only the
                // restored mean is left in it. That holds near the edges too, hence the check
                // before the skip.
                worstOther = std::max (worstOther, std::abs (run.result.bass.getSample (ch, t) - mean));
                if (nearAnEdge (t))
                    continue;
                ++checked;
                worst = std::max (worst, std::abs (run.result.drums.getSample (ch, t) - source.getSample (ch, t)));
            }
        // Guards against an exclusion so wide that worst is taken over few samples or none. The
        // count covers both channels: about 64000 for the long mix, against a bound of 30000.
        EXPECT_GT (checked, c.samples / 2);
        EXPECT_LT (worst, 1e-4f) << c.samples;
        EXPECT_LT (worstOther, 1e-6f);
    }
}

TEST (DemucsSeparation, SegmentCountAndProgressFollowTheOffsetRule)
{
    // Offsets run 0, stride, 2 stride ... while below the mix's length, stride = 0.75 L: a mix of
    // exactly one segment's length gets a second, short segment.
    constexpr int L = 4096, stride = 3072;
    StandInTools tools ("segment=\"4096\" mode=\"oracle\"");
    struct Case
    {
        int samples;
        std::vector<int> progress;
    };
    // The first reports, 1, 4 and 8, and the last, 98 and 100, do not depend on the length. Those
    // between fit 10 + 85 k / n rounded down after segment k of n: 95 for one segment, 52 and 95
    // for two, 38, 66 and 95 for three. The lengths sit on both sides of the step from one segment
    // to two, 3072 and 3073.
    const Case cases[] = {
        { 100, { 1, 4, 8, 95, 98, 100 } },
        { stride, { 1, 4, 8, 95, 98, 100 } },
        { stride + 1, { 1, 4, 8, 52, 95, 98, 100 } },
        { L, { 1, 4, 8, 52, 95, 98, 100 } },
        { 2 * L, { 1, 4, 8, 38, 66, 95, 98, 100 } },
    };
    for (const auto& c : cases)
    {
        // The right side is samples / stride rounded up in integers: 3073 gives 6144 / 3072 = 2,
        // and 8192 gives 11263 / 3072 = 3.
        EXPECT_EQ (static_cast<int> (DemucsOpenVinoBackend::segmentOffsets (c.samples, L).size()), (c.samples + stride - 1) / stride);
        auto source = noise (2, c.samples);
        const auto run = separate (tools, source, 44100.0);
        ASSERT_TRUE (run.ok) << run.error;
        EXPECT_EQ (run.progress, c.progress) << c.samples;
        EXPECT_EQ (run.result.vocals.getNumSamples(), c.samples);
    }
}

TEST (DemucsSeparation, ConvertsRatesChecksSourcesAndReleasesWhenAsked)
{
    StandInTools tools ("segment=\"4096\" mode=\"oracle\"");

    auto at48k = noise (2, 4800);
    auto run = separate (tools, at48k, 48000.0);
    ASSERT_TRUE (run.ok) << run.error;
    // 4800 samples at 48000 Hz last 0.1 s, which is 4410 samples at 44100 Hz. The stems keep the
    // network's rate and are not converted back.
    EXPECT_EQ (run.result.drums.getNumSamples(), 4410);
    EXPECT_EQ (at48k.getNumSamples(), 4800) << "separate leaves the source alone";

    juce::AudioBuffer<float> silent (2, 5000);
    silent.clear();
    run = separate (tools, silent, 44100.0, true);
    ASSERT_TRUE (run.ok) << run.error;
    EXPECT_EQ (run.result.other.getMagnitude (0, 5000), 0.0f) << "a silent mix stays silent, without a division by zero";
    EXPECT_EQ (silent.getNumChannels(), 0);

    struct Failure
    {
        int channels, samples;
        double rate;
        juce::String error;
    };
    // The first three rows fail on the source as given: no channels, a single sample, no rate. The
    // last passes that check, but 2 samples at 1 MHz shrink to 2 * 44100 / 1000000 = 0.09 samples
    // at the network's rate, so it gets its own message.
    const Failure failures[] = {
        { 0, 100, 44100.0, "empty separation source" },
        { 2, 1, 44100.0, "empty separation source" },
        { 2, 100, 0.0, "empty separation source" },
        { 1, 2, 1.0e6, "separation source too short" },
    };
    for (const auto& f : failures)
    {
        juce::AudioBuffer<float> source (f.channels, f.samples);
        source.clear();
        run = separate (tools, source, f.rate, true);
        EXPECT_FALSE (run.ok);
        EXPECT_EQ (run.error, f.error);
        EXPECT_EQ (source.getNumChannels(), 0) << "released even after a failure";
        EXPECT_EQ (source.getNumSamples(), 0);
    }

    auto cancelled = noise (2, 9000);
    run = separate (tools, cancelled, 44100.0, false, [] { return true; });
    EXPECT_FALSE (run.ok);
    // An empty error with a false result is how a caller tells a cancelled run from a failed one.
    // The empty progress list shows that the callback is asked before the first report.
    EXPECT_TRUE (run.error.isEmpty());
    EXPECT_TRUE (run.progress.empty());

    StandInTools broken ("segment=\"4096\"", StandInTools::Runtime::version2025);
    auto source = noise (2, 9000);
    run = separate (broken, source, 44100.0);
    EXPECT_FALSE (run.ok);
    EXPECT_EQ (run.error, "unexpected OpenVINO runtime version: 2025.0.0");
    // The first report comes before the engine is loaded, the next one only after that succeeds.
    // The braces matter: they make a list holding the value 1, where parentheses would make one
    // element of value 0.
    EXPECT_EQ (run.progress, std::vector<int> { 1 });
}

TEST (DemucsSeparation, ClassicalStemsBeatTheTrivialSplitAndAlwaysSumToTheMix)
{
    // Six seconds against segments of two seconds: 264600 samples with a stride of 66150 give four
    // segments.
    SyntheticMix sources (6 * 44100);
    StandInTools tools ("segment=\"88200\" mode=\"classical\"");
    // The helper takes a source it may change, so it gets a copy and sources.mix stays as the
    // reference for the checks below.
    auto mix = sources.mix;
    const auto run = separate (tools, mix, 44100.0);
    ASSERT_TRUE (run.ok) << run.error;

    // The trivial split gives each stem a quarter of the mix, which also sums to the mix.
    // Measuring the gain over it shows separation rather than mere level.
    juce::AudioBuffer<float> quarter (sources.mix);
    quarter.applyGain (0.25f);
    // Each pair holds the true source first and the separated stem second, the order in which sdr
    // is called. The gain indices below follow this table, so moving a row means changing them.
    const std::pair<const char*, std::pair<const juce::AudioBuffer<float>*, const juce::AudioBuffer<float>*>> stems[] = {
        { "drums", { &sources.drums, &run.result.drums } },
        { "bass", { &sources.bass, &run.result.bass } },
        { "vocals", { &sources.voice, &run.result.vocals } },
        { "other", { &sources.pad, &run.result.other } },
    };
    double gain[4] = {};
    for (int i = 0; i < 4; ++i)
    {
        const auto& [name, pair] = stems[i];
        const double sdr = SyntheticMix::sdr (*pair.first, *pair.second);
        const double trivial = SyntheticMix::sdr (*pair.first, quarter);
        gain[i] = sdr - trivial;
        std::printf ("%-7s SDR %6.2f dB, trivial split %6.2f dB, gain %+6.2f dB\n", name, sdr, trivial, gain[i]);
    }
    EXPECT_GE (gain[0], 3.0) << "drums";
    EXPECT_GE (gain[1], 3.0) << "bass";

    float worst = 0.0f;
    for (int c = 0; c < 2; ++c)
        for (int t = 0; t < sources.mix.getNumSamples(); ++t)
        {
            const float sum = run.result.vocals.getSample (c, t) + run.result.drums.getSample (c, t)
                              + run.result.bass.getSample (c, t) + run.result.other.getSample (c, t);
            worst = std::max (worst, std::abs (sum - sources.mix.getSample (c, t)));
        }
    EXPECT_LT (worst, 1e-4f);
}

TEST (DemucsSeparation, SegmentJoinsLeaveNoStepInAnyStem)
{
    // A steady two-tone mix: every stem is then smooth, and a step where one segment hands over
    // to the next would stand out in the second difference.
    constexpr int L = 16384, T = 80000;
    StandInTools tools ("segment=\"16384\" mode=\"classical\"");
    juce::AudioBuffer<float> source (2, T);
    for (int t = 0; t < T; ++t)
    {
        // The 80 Hz tone is equal in both channels, while the 1000 Hz tone is a quarter period
        // apart between them, so the two channels are not copies of each other.
        source.setSample (0, t, static_cast<float> (0.4 * std::sin (2.0 * M_PI * 80.0 * t / 44100.0) + 0.2 * std::sin (2.0 * M_PI * 1000.0 * t / 44100.0)));
        source.setSample (1, t, static_cast<float> (0.4 * std::sin (2.0 * M_PI * 80.0 * t / 44100.0) + 0.2 * std::cos (2.0 * M_PI * 1000.0 * t / 44100.0)));
    }
    const auto run = separate (tools, source, 44100.0);
    ASSERT_TRUE (run.ok) << run.error;

    const auto offsets = DemucsOpenVinoBackend::segmentOffsets (T, L);
    std::vector<int> joins;
    for (const int o : offsets)
    {
        joins.push_back (o);
        // A segment can leave a step where it begins and where it ends, so both places count as
        // joins. The last end lies beyond the mix and matches no sample.
        joins.push_back (o + L);
    }
    for (const auto* stem : { &run.result.vocals, &run.result.drums, &run.result.bass, &run.result.other })
        for (int c = 0; c < 2; ++c)
        {
            const float* y = stem->getReadPointer (c);
            float atJoins = 0.0f, elsewhere = 0.0f;
            // The margin leaves out the start and end of the mix, where the signal itself breaks
            // off, and keeps t - 1 and t + 1 inside the buffer.
            for (int t = 4000; t < T - 4000; ++t)
            {
                // For a smooth tone this is about amplitude times the squared phase step: 0.2 at
                // 1000 Hz gives 0.2 * 0.1425 * 0.1425 = 0.004. A step of height h adds about h, so
                // even 0.01 at a join would stand out.
                const float curvature = std::abs (y[t + 1] - 2.0f * y[t] + y[t - 1]);
                const bool nearJoin = std::any_of (joins.begin(), joins.end(), [t] (int j) { return std::abs (t - j) <= 2; });
                (nearJoin ? atJoins : elsewhere) = std::max (nearJoin ? atJoins : elsewhere, curvature);
            }
            // The small constant covers a stem that is nearly silent, where both maxima are
            // rounding noise and their ratio says nothing.
            EXPECT_LE (atJoins, 1.5f * elsewhere + 1e-6f);
        }
}
