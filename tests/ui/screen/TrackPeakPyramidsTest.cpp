#include "plugin/ui/screen/waveform/TrackPeakPyramids.h"

#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

#include <malloc.h>

#include <cmath>
#include <random>
#include <tuple>

namespace
{
// A track's playing audio as the engine would publish it: the test swaps it between refreshes
// and frees the old buffer at once, which a reader holding only the view would trip over.
struct FakeTrack
{
    std::unique_ptr<juce::AudioBuffer<float>> audio;
    int generation = 0;

    void fill (int samples, float level)
    {
        audio = std::make_unique<juce::AudioBuffer<float>> (2, samples);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < samples; ++i)
                audio->setSample (c, i, (i % 2 == 0 ? level : -level));
        ++generation;
    }

    bool view (TrackPeakPyramids::AudioView& v) const
    {
        if (audio == nullptr)
            return false;
        v.channels = audio->getNumChannels();
        v.samples = audio->getNumSamples();
        for (int c = 0; c < v.channels; ++c)
            v.data[(size_t) c] = audio->getReadPointer (c);
        v.generation = generation;
        return true;
    }
};

class TrackPeakPyramidsTest : public testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI gui;
    FakeTrack track;
    TrackPeakPyramids pyramids { [this] (int t, TrackPeakPyramids::AudioView& v) { return t == 2 && track.view (v); } };
};
} // namespace

TEST_F (TrackPeakPyramidsTest, BarsComeOnlyFromAPyramidOfTheAudioThatPlaysNow)
{
    EXPECT_TRUE (pyramids.peaksForRange (2, 0.0f, 100.0f, 10).empty()) << "no audio, no bars";
    track.fill (200000, 0.25f);
    pyramids.refresh (2);
    ASSERT_TRUE (pyramids.waitUntilBuilt (5000));
    auto bars = pyramids.peaksForRange (2, 10.0f, 60.0f, 50);
    ASSERT_EQ (bars.size(), 50u);
    EXPECT_FLOAT_EQ (bars[7].max, 0.25f);
    EXPECT_FLOAT_EQ (bars[7].min, -0.25f);

    // New audio replaces the old one and the old memory is gone: until the new pyramid is built
    // the answer is empty, never bars of the old audio.
    for (int round = 0; round < 20; ++round)
    {
        const auto level = 0.1f + 0.04f * (float) round;
        track.fill (150000 + 1000 * round, level);
        EXPECT_FALSE (pyramids.isReady (2));
        EXPECT_TRUE (pyramids.peaksForRange (2, 10.0f, 60.0f, 50).empty());
        pyramids.refresh (2);
        if (round % 3 == 0)
            continue; // swapped again before the build came back
        ASSERT_TRUE (pyramids.waitUntilBuilt (5000));
        bars = pyramids.peaksForRange (2, 10.0f, 60.0f, 50);
        ASSERT_EQ (bars.size(), 50u);
        EXPECT_FLOAT_EQ (bars[3].max, level) << round;
    }

    track.audio.reset();
    pyramids.refresh (2);
    EXPECT_FALSE (pyramids.isReady (2));
    EXPECT_TRUE (pyramids.peaksForRange (2, 0.0f, 100.0f, 10).empty());
    EXPECT_TRUE (pyramids.peaksForRange (9, 0.0f, 100.0f, 10).empty()) << "no such track";
}

TEST_F (TrackPeakPyramidsTest, ALongTrackIsReadASliceARefreshAndASwapMidwayStartsAgain)
{
    const auto samples = TrackPeakPyramids::samplesPerSlice * 2 + 1000;
    track.fill (samples, 0.3f);
    pyramids.refresh (2);
    pyramids.refresh (2);
    ASSERT_TRUE (pyramids.waitUntilBuilt (5000));
    EXPECT_FALSE (pyramids.isReady (2)) << "two slices of three are read";

    track.fill (samples, 0.6f);
    for (int slice = 0; slice < 3; ++slice)
    {
        ASSERT_TRUE (pyramids.waitUntilBuilt (5000));
        EXPECT_FALSE (pyramids.isReady (2)) << slice;
        pyramids.refresh (2);
    }
    ASSERT_TRUE (pyramids.waitUntilBuilt (5000));
    ASSERT_TRUE (pyramids.isReady (2));
    const auto bars = pyramids.peaksForRange (2, 0.0f, 100.0f, 30);
    ASSERT_EQ (bars.size(), 30u);
    for (const auto& bar : bars)
        EXPECT_FLOAT_EQ (bar.max, 0.6f) << "only the new audio, whole";
}

// The pyramid is all a track's zoom keeps: no copy of the audio (a stereo track's pyramid is about
// a sixty-fourth of it), and bars exact to the sample, as a plain scan of the window gives them.
TEST_F (TrackPeakPyramidsTest, APyramidKeepsNoCopyOfTheAudioAndItsBarsAreThoseOfAPlainScan)
{
    const auto samples = TrackPeakPyramids::samplesPerSlice * 3 + 777;
    track.fill (samples, 0.0f);
    std::mt19937 random (11);
    std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < samples; ++i)
            track.audio->setSample (c, i, noise (random));
    track.audio->setSample (1, samples / 3 + 5, 0.97f);
    const auto audioBytes = (double) samples * 2.0 * sizeof (float);

    const auto heap = [] { const auto info = mallinfo2(); return (double) (info.uordblks + info.hblkhd); };
    const auto before = heap();
    for (int slice = 0; slice < 4; ++slice)
        pyramids.refresh (2);
    ASSERT_TRUE (pyramids.waitUntilBuilt (5000));
    ASSERT_TRUE (pyramids.isReady (2));
    const auto grown = heap() - before;
    EXPECT_LT (pyramids.getBytesHeld (2), audioBytes / 30.0);
    // The sanitizers' allocators keep their own counts; the framework's and the test's are glibc's.
    if (before > 0.0)
    {
        EXPECT_LT (grown, audioBytes / 20.0) << "the heap grew by " << grown << " bytes for " << audioBytes << " of audio";
    }

    for (const auto& [start, end, bars] : { std::tuple { 0.0f, 100.0f, 1479 }, std::tuple { 33.2f, 33.5f, 1479 },
                                            std::tuple { 10.0f, 90.0f, 333 }, std::tuple { 99.9f, 100.0f, 50 } })
    {
        const auto peaks = pyramids.peaksForRange (2, start, end, bars);
        ASSERT_EQ (peaks.size(), (size_t) bars);
        const auto first = (juce::int64) std::floor ((double) start / 100.0 * samples);
        const auto span = std::min<juce::int64> ((juce::int64) std::ceil ((double) end / 100.0 * samples), samples) - first;
        for (int b = 0; b < bars; ++b)
        {
            const auto from = first + span * b / bars;
            const auto to = std::min<juce::int64> (std::max (first + span * (b + 1) / bars, from + 1), samples);
            float lo = 0.0f, hi = 0.0f;
            for (int c = 0; c < 2; ++c)
                for (auto i = from; i < to; ++i)
                {
                    lo = std::min (lo, track.audio->getSample (c, (int) i));
                    hi = std::max (hi, track.audio->getSample (c, (int) i));
                }
            ASSERT_EQ (peaks[(size_t) b].min, lo) << start << " bar " << b;
            ASSERT_EQ (peaks[(size_t) b].max, hi) << start << " bar " << b;
        }
    }
}
