/*
 * Checks the arithmetic beneath the waveform without building a component: stacking of overlapping
 * chops, pixel and bar mappings, frame captions and the peaks of a zoomed window. Most tests feed
 * small literal inputs to free functions and compare with values worked out by hand. The pyramid
 * test instead fills a buffer with noise and compares the result with a plain scan over the same
 * samples. Values outside the range, reversed, empty or not a number appear beside the ordinary
 * ones, because the mappings have to answer them with a clamped or an empty result.
 */
#include "plugin/ui/waveform/MusicalLength.h"
#include "plugin/ui/waveform/PeakPyramid.h"
#include "plugin/ui/waveform/WaveformGeometry.h"

#include <gtest/gtest.h>

#include <random>

namespace wg = WaveformGeometry;

namespace
{
// The trailing -1 values leave row and row count unset, so a case passes only if
// assignSavedChopRows fills in both.
SavedChopSpan span (float a, float b, int id) { return { a, b, id, -1, -1 }; }
} // namespace

// Spans are taken by start, then longer first, then smaller id, and each gets the lowest row that
// is free at its start. The row count belongs to the whole chain of overlapping spans, so a span
// can report two rows although it meets only one neighbour.
TEST (SavedChopRowsTest, OverlapsStackIntoRowsPerCluster)
{
    struct Case
    {
        const char* name;
        std::vector<SavedChopSpan> spans;
        // Listed in the order of the input spans, not in the order in which rows are handed out;
        // the function must leave the spans where they are.
        std::vector<std::pair<int, int>> expected; // row, row count
    };
    // In "third overlaps only the second", the span from 0.4 starts after the first has ended at
    // 0.3, so it reuses row 0, yet the second span links all three into one cluster of two rows.
    // In "nearly touching" the spans cross by only 0.000005, which counts as touching.
    const std::vector<Case> cases {
        { "none", {}, {} },
        { "one", { span (0.2f, 0.4f, 0) }, { { 0, 1 } } },
        { "touching", { span (0.1f, 0.3f, 0), span (0.3f, 0.5f, 1) }, { { 0, 1 }, { 0, 1 } } },
        { "nearly touching", { span (0.1f, 0.3f, 0), span (0.299995f, 0.5f, 1) }, { { 0, 1 }, { 0, 1 } } },
        { "third overlaps only the second", { span (0.1f, 0.3f, 0), span (0.25f, 0.5f, 1), span (0.4f, 0.6f, 2) },
          { { 0, 2 }, { 1, 2 }, { 0, 2 } } },
        { "equal starts: longer first", { span (0.1f, 0.2f, 0), span (0.1f, 0.4f, 1) }, { { 1, 2 }, { 0, 2 } } },
        { "equal starts and lengths: smaller id first", { span (0.1f, 0.2f, 7), span (0.1f, 0.2f, 3) }, { { 1, 2 }, { 0, 2 } } },
        { "separate clusters keep their own counts",
          { span (0.0f, 0.2f, 0), span (0.1f, 0.3f, 1), span (0.05f, 0.25f, 2), span (0.5f, 0.6f, 3) },
          { { 0, 3 }, { 2, 3 }, { 1, 3 }, { 0, 1 } } },
    };
    // Taken by value because the rows are written into the spans, while the table is const.
    for (auto c : cases)
    {
        wg::assignSavedChopRows (c.spans);
        // Has to stop the test on a mismatch, since the loop below indexes both lists with the
        // same i.
        ASSERT_EQ (c.spans.size(), c.expected.size()) << c.name;
        for (std::size_t i = 0; i < c.spans.size(); ++i)
        {
            EXPECT_EQ (c.spans[i].overlapRow, c.expected[i].first) << c.name << " span " << i;
            EXPECT_EQ (c.spans[i].overlapRowCount, c.expected[i].second) << c.name << " span " << i;
        }
        // Drawing order puts later rows on top.
        const auto order = wg::sortedSavedChopOrder (c.spans);
        for (std::size_t i = 1; i < order.size(); ++i)
            EXPECT_LE (c.spans[static_cast<std::size_t> (order[i - 1])].overlapRow, c.spans[static_cast<std::size_t> (order[i])].overlapRow);
    }
}

TEST (WaveformGeometryTest, RowBandsKeepSixteenPixelsAndOverlapWhenTheyDoNotFit)
{
    // A single row keeps 2 px free above and 3 px below, leaving 95 of 100 px.
    const auto single = wg::rowBand (100.0f, 0, 1);
    EXPECT_FLOAT_EQ (single.top, 2.0f);
    EXPECT_FLOAT_EQ (single.bottom, 97.0f);

    // Two rows share the 95 px with a 2 px gap between them: (95 - 2) / 2 = 46.5 px each, so the
    // lower one starts at 2 + 46.5 + 2 = 50.5.
    const auto lower = wg::rowBand (100.0f, 1, 2);
    EXPECT_FLOAT_EQ (lower.bottom - lower.top, 46.5f);
    EXPECT_FLOAT_EQ (lower.top, 50.5f);

    // Five rows in a 40 px view: 16 px rows on a stride of 4.75 px.
    const auto r0 = wg::rowBand (40.0f, 0, 5);
    // Of 40 px, 35 are usable, far too few for five rows of 16 px. The rows keep their height and
    // spread over what is left: (35 - 16) / 4 = 4.75 px apart. The last one starts at 2 + 4 * 4.75
    // = 21 and ends at 37, still 3 px above the bottom.
    const auto r1 = wg::rowBand (40.0f, 1, 5);
    EXPECT_FLOAT_EQ (r0.bottom - r0.top, 16.0f);
    EXPECT_FLOAT_EQ (r1.top - r0.top, 4.75f);
    EXPECT_LT (r1.top, r0.bottom);
    EXPECT_FLOAT_EQ (wg::rowBand (40.0f, 4, 5).bottom, 37.0f);
}

TEST (WaveformGeometryTest, MappingsRoundTripAndBarsStayInRange)
{
    // The third window covers only a ten-thousandth of the track, where float precision is
    // tightest.
    for (const auto& [vs, ve] : { std::pair { 0.0f, 1.0f }, std::pair { 0.25f, 0.5f }, std::pair { 0.9f, 0.9001f } })
        for (const auto g : { 0.0f, 0.1f, 0.5f, 0.99f })
        {
            const auto f = vs + (ve - vs) * g;
            EXPECT_NEAR (wg::xToFraction (wg::fractionToX (f, vs, ve, 805.0f), vs, ve, 805.0f), f, 1.0e-5f);
        }
    EXPECT_FLOAT_EQ (wg::fractionToX (0.5f, 0.0f, 1.0f, 405.0f), 205.0f);
    // A pointer left of the view maps to the window's start, 0.2, and not to a fraction before it.
    EXPECT_FLOAT_EQ (wg::xToFraction (-40.0f, 0.2f, 0.4f, 405.0f), 0.2f);
    EXPECT_FLOAT_EQ (wg::minimapFractionToX (2.0f, 105.0f), 105.0f);

    // The large values would land on bar numbers far beyond the range of int, and such a
    // conversion is undefined in C++, so clamping has to come before the cast.
    for (const auto f : { -1.0e9f, -0.5f, 0.0f, 0.3f, 1.0f, 7.0f, 1.0e9f })
    {
        const auto bar = wg::fractionToBar (f, 0.2f, 0.4f, 300);
        EXPECT_GE (bar, 0) << f;
        EXPECT_LE (bar, 299) << f;
    }
    // Spans entirely before or after the window give an invalid range. Clamping their ends alone
    // would wrongly mark the first or last bar.
    EXPECT_FALSE (wg::barsOfSpan (0.0f, 0.1f, 0.2f, 0.4f, 300).isValid());
    EXPECT_FALSE (wg::barsOfSpan (0.5f, 0.6f, 0.2f, 0.4f, 300).isValid());
    // Reversed ends are put in order first; 0.1 to 0.5 then covers the whole window.
    EXPECT_EQ (wg::barsOfSpan (0.5f, 0.1f, 0.2f, 0.4f, 300), (BarRange { 0, 299 }));
    // 301 bars make 300 steps: 0.3125 is a quarter of the way through the window, bar 75, and
    // 0.375 is half way, bar 150.
    EXPECT_EQ (wg::barsOfSpan (0.3125f, 0.375f, 0.25f, 0.5f, 301), (BarRange { 75, 150 }));
    // A fraction is index / (count - 1), which would divide by zero for a single bar, so that case
    // answers 0 whatever the index.
    EXPECT_FLOAT_EQ (wg::barToFraction (5, 1), 0.0f);
    EXPECT_FLOAT_EQ (wg::barToFraction (99, 100), 1.0f);

    // A bar is at least 2 px high, centred on its midpoint.
    const auto flat = wg::barVerticalSpan ({ 0.0f, 0.0f }, 100.0f);
    EXPECT_FLOAT_EQ (flat.getStart(), 49.0f);
    EXPECT_FLOAT_EQ (flat.getEnd(), 51.0f);
    // Y grows downwards, so the maximum sets the start: 50 - 1.0 * 50 = 0, and the minimum sets
    // the end: 50 + 0.5 * 50 = 75.
    const auto tall = wg::barVerticalSpan ({ -0.5f, 1.0f }, 100.0f);
    EXPECT_FLOAT_EQ (tall.getStart(), 0.0f);
    EXPECT_FLOAT_EQ (tall.getEnd(), 75.0f);
}

TEST (WaveformGeometryTest, OverlapNeedsTwoSpansCrossingByMoreThanTheTolerance)
{
    const std::vector<SavedChopSpan> spans { span (0.1f, 0.3f, 0), span (0.2f, 0.4f, 1), span (0.4f, 0.5f, 2) };
    // 0.15 lies in the first span only, yet it counts: a span that crosses another one is in
    // overlap over its full length. 0.45 does not, because the third span merely touches the
    // second at 0.4.
    EXPECT_TRUE (wg::isInSavedChopOverlap (spans, 0.15f));
    EXPECT_TRUE (wg::isInSavedChopOverlap (spans, 0.35f));
    EXPECT_FALSE (wg::isInSavedChopOverlap (spans, 0.45f));
    EXPECT_FALSE (wg::isInSavedChopOverlap (spans, 0.7f));
}

TEST (MusicalLengthTest, CaptionsNameTheLengthAndTheTempo)
{
    // A tempo within 0.05 of a whole number is shown as that number, otherwise with one decimal:
    // 119.96 gives 120 and 119.94 gives 119.9. The unlisted id 42 falls back to one bar, a
    // negative id means no caption, and a tempo that is not a number shows as 0.
    const std::vector<std::tuple<int, float, const char*>> cases {
        { 5, 119.96f, "1 Bar @ 120 BPM" },
        { 0, 119.94f, "1/16 Note @ 119.9 BPM" },
        { 1, 97.53f, "1/8 Triplet @ 97.5 BPM" },
        { 8, 90.0f, "8 Bars @ 90 BPM" },
        // 119.95f is stored as 119.9499969..., just outside the whole-number bound.
        { 3, 119.95f, "1 Beat @ 119.9 BPM" },
        { 42, 120.0f, "1 Bar @ 120 BPM" },
        { -1, 120.0f, "" },
        { 2, std::numeric_limits<float>::quiet_NaN(), "1/8 Note @ 0 BPM" },
    };
    for (const auto& [id, bpm, expected] : cases)
        EXPECT_EQ (formatFrameLabel (id, bpm), juce::String (expected)) << id << " " << bpm;

    EXPECT_EQ (findMusicalLength (42).id, 5);
    EXPECT_DOUBLE_EQ (findMusicalLength (1).beats, 1.0 / 3.0);
    EXPECT_STREQ (findMusicalLength (4).menuLabel, "2 Beats (Half a Bar)");
}

TEST (PeakPyramidTest, ZoomedBarsHoldEveryExtremeOfTheirPartOfTheWindow)
{
    auto audio = std::make_shared<juce::AudioBuffer<float>> (2, 200000);
    // The fixed seed repeats the engine's sequence on each run, so a failure can be reproduced.
    std::mt19937 random (7);
    std::uniform_real_distribution<float> noise (-0.3f, 0.3f);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < audio->getNumSamples(); ++i)
            audio->setSample (c, i, noise (random));
    // Both spikes stand clear of the 0.3 noise and sit in different channels, so reading one
    // channel alone would miss one of them.
    audio->setSample (1, 123457, 0.95f);
    audio->setSample (0, 150001, -0.9f);
    const auto samples = PeakPyramid::Audio::of (*audio);
    const PeakPyramid pyramid (samples);

    // The windows range from about 135 samples per bar, through 86 and 1.4, down to 20 samples
    // spread over 100 bars, where several bars have to share a sample.
    for (const auto& [start, end, bars] : { std::tuple { 0.0f, 100.0f, 1479 }, std::tuple { 50.0f, 80.0f, 700 },
                                            std::tuple { 61.0f, 62.0f, 1479 }, std::tuple { 61.7f, 61.71f, 100 } })
    {
        const auto peaks = pyramid.peaksForRange (samples, start, end, bars);
        ASSERT_EQ (peaks.size(), static_cast<std::size_t> (bars));
        // Start and end are percentages. Rounding outwards includes samples that the window only
        // partly covers, as the bars are expected to do.
        const auto first = static_cast<int> (std::floor (start / 100.0 * 200000));
        const auto last = static_cast<int> (std::ceil (end / 100.0 * 200000));
        // Starting from zero matches the bars, which include the zero line: their minimum never
        // rises above it and their maximum never falls below it.
        auto maxSeen = 0.0f, minSeen = 0.0f;
        for (const auto& p : peaks)
        {
            EXPECT_LE (p.min, 0.0f);
            EXPECT_GE (p.max, 0.0f);
            maxSeen = std::max (maxSeen, p.max);
            minSeen = std::min (minSeen, p.min);
        }
        auto expectedMax = 0.0f, expectedMin = 0.0f;
        for (int c = 0; c < 2; ++c)
            for (int i = first; i < last; ++i)
            {
                expectedMax = std::max (expectedMax, audio->getSample (c, i));
                expectedMin = std::min (expectedMin, audio->getSample (c, i));
            }
        EXPECT_FLOAT_EQ (maxSeen, expectedMax) << start;
        EXPECT_FLOAT_EQ (minSeen, expectedMin) << start;
    }

    // The spike lands in the bar that covers its sample.
    const auto whole = pyramid.peaksForRange (samples, 0.0f, 100.0f, 200);
    // With 200 bars each covers 1000 samples, so sample 123457 belongs to bar 123 and sample
    // 150001 to bar 150.
    EXPECT_FLOAT_EQ (whole[123].max, 0.95f);
    EXPECT_FLOAT_EQ (whole[150].min, -0.9f);

    // A request without bars, with a bound that is not a number, or without audio on either side
    // yields an empty list, not bars of silence.
    EXPECT_TRUE (pyramid.peaksForRange (samples, 0.0f, 100.0f, 0).empty());
    EXPECT_TRUE (pyramid.peaksForRange (samples, std::numeric_limits<float>::quiet_NaN(), 10.0f, 10).empty());
    EXPECT_TRUE (PeakPyramid (PeakPyramid::Audio {}).peaksForRange (samples, 0.0f, 100.0f, 10).empty());
    EXPECT_TRUE (pyramid.peaksForRange (PeakPyramid::Audio {}, 0.0f, 100.0f, 10).empty()) << "bars need the audio";
}
