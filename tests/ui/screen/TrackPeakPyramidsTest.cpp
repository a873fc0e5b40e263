#include "plugin/ui/screen/waveform/TrackPeakPyramids.h"

#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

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

TEST_F (TrackPeakPyramidsTest, ALongTrackIsCopiedASliceARefreshAndASwapMidwayStartsAgain)
{
    const auto samples = TrackPeakPyramids::samplesPerSlice * 2 + 1000;
    track.fill (samples, 0.3f);
    pyramids.refresh (2);
    pyramids.refresh (2);
    ASSERT_TRUE (pyramids.waitUntilBuilt (5000));
    EXPECT_FALSE (pyramids.isReady (2)) << "two slices of three are copied";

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
