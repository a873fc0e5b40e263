/*
 * Renders waveform layers into images and checks single pixels, whose places follow from the
 * geometry: a pad of 5 px, then the bars. The bar and highlight layers are first tested alone,
 * then inside the stack that passes markers, saved chops, hover, play range and lanes on to them.
 * The last test goes through the whole component, where a posted playhead takes effect when it is
 * refreshed. Rendering again after a change shows whether the new state reached the layer.
 */
#include "WaveformFixture.h"

#include "plugin/core/TrackColours.h"

#include <gtest/gtest.h>

using korvo::test::render;
using korvo::test::WaveformFixture;

namespace
{
WaveformPeakList peakList (const std::vector<WaveformPeak>& peaks) { return { peaks.begin(), peaks.end() }; }

// The first and last rows of a column with any paint in it; (-1, -1) when it is empty.
std::pair<int, int> paintedRows (const juce::Image& image, int x)
{
    int first = -1, last = -1;
    for (int y = 0; y < image.getHeight(); ++y)
        if (image.getPixelAt (x, y).getAlpha() > 0)
        {
            // Keeps the first hit, while last is overwritten by each later one, so gaps inside a
            // column go unnoticed.
            first = first < 0 ? y : first;
            last = y;
        }
    return { first, last };
}
} // namespace

TEST (WaveformBarLayerTest, BarsFollowThePeaksAndDimOutsideHighlights)
{
    // Levels 0.25, 0.5, 0.75, 1 repeating; each bar runs from mid - mid * max to mid - mid * min.
    const auto peaks = korvo::test::rampPeaks (40);
    WaveformDisplayComponent layer (peakList (peaks), 40, 1.0f, 0.0f);
    // 45 px less the pad of 5 leaves 40 px for 40 bars, so bar i is exactly column 5 + i.
    layer.setBounds (0, 0, 45, 100);
    const auto image = render (layer);
    for (int i = 0; i < 40; ++i)
    {
        const auto [top, bottom] = paintedRows (image, 5 + i);
        EXPECT_NEAR (top, 50.0f - 50.0f * peaks[static_cast<std::size_t> (i)].max, 1.0f) << i;
        // paintedRows returns the last painted row itself, whereas the formula gives the edge
        // below it, hence the + 1.
        EXPECT_NEAR (bottom + 1, 50.0f - 50.0f * peaks[static_cast<std::size_t> (i)].min, 1.0f) << i;
    }
    EXPECT_EQ (paintedRows (image, 3).first, -1) << "the pad stays empty";
    // At 200 % every bar is two physical columns of twice the height.
    const auto doubled = render (layer, 2.0f);
    for (int i = 0; i < 40; ++i)
        for (const auto column : { 2 * (5 + i), 2 * (5 + i) + 1 })
            EXPECT_NEAR (paintedRows (doubled, column).first, 100.0f - 100.0f * peaks[static_cast<std::size_t> (i)].max, 1.0f) << i;
    // Column 8 is bar 3, which has the full level; 0.6 * 255 = 153.
    EXPECT_EQ (image.getPixelAt (8, 50).getAlpha(), 153) << "centre colour at the dim alpha 0.6";

    // Fewer peaks than bars: only the bars with peaks.
    WaveformDisplayComponent shortLayer (peakList (korvo::test::rampPeaks (10)), 40, 1.0f, 0.0f);
    shortLayer.setBounds (0, 0, 45, 100);
    const auto shortImage = render (shortLayer);
    // Ten peaks fill bars 0 to 9, so x = 14 is the last painted column and x = 15 the first empty
    // one.
    EXPECT_NE (paintedRows (shortImage, 14).first, -1);
    EXPECT_EQ (paintedRows (shortImage, 15).first, -1);

    // A lane in row 1 of 2 brightens only its band; the rest of its bars stays dim.
    const auto lower = WaveformGeometry::rowBand (100.0f, 1, 2);
    layer.setLaneHighlights ({ { 10, 19, lower.top, lower.bottom }, { 30, 33, -1.0f, -1.0f } });
    const auto lit = render (layer);
    // Bars 11 and 31 have level 1 and reach from the top to y = 75, so rows 30 and 60 both hit
    // paint and can show the band's limit.
    EXPECT_GT (lit.getPixelAt (5 + 11, 60).getAlpha(), image.getPixelAt (5 + 11, 60).getAlpha() + 50) << "inside the band";
    EXPECT_EQ (lit.getPixelAt (5 + 11, 30).getAlpha(), image.getPixelAt (5 + 11, 30).getAlpha()) << "above the band";
    EXPECT_GT (lit.getPixelAt (5 + 31, 30).getAlpha(), image.getPixelAt (5 + 31, 30).getAlpha() + 50)
        << "a lane without band lights the whole bar";
    // Bar 25 lies in neither lane, 10 to 19 or 30 to 33, so it must look as it did before.
    EXPECT_EQ (lit.getPixelAt (5 + 25, 60).getAlpha(), image.getPixelAt (5 + 25, 60).getAlpha());
}

TEST (WaveformBarLayerTest, TheHighlightLayerDrawsSharedBarsOnceInTheTracksColours)
{
    const auto peaks = peakList (korvo::test::rampPeaks (40));
    HighlightOverlayComponent one (peaks, 40, 1.0f, 0.0f, 3), two (peaks, 40, 1.0f, 0.0f, 3);
    for (auto* layer : { &one, &two })
        layer->setBounds (0, 0, 45, 100);
    HighlightOverlayComponent::LaneBars single, shared;
    single[0] = { 5, 20 };
    shared[0] = { 5, 20 };
    // Overlaps the first lane in bars 10 to 20. If those bars were painted once per lane,
    // translucent colours would add up and differ from the single lane's image.
    shared[3] = { 10, 25 };
    one.setLaneBars (single);
    two.setLaneBars (shared);
    const auto a = render (one);
    const auto b = render (two);
    for (int x = 10; x <= 25; ++x)
        EXPECT_EQ (a.getPixelAt (x, 52).getARGB(), b.getPixelAt (x, 52).getARGB()) << x << ": bars 5..20 once each";
    // x = 30 is bar 25, which only the second lane of the shared set covers.
    EXPECT_EQ (a.getPixelAt (30, 52).getAlpha(), 0);
    EXPECT_GT (b.getPixelAt (30, 52).getAlpha(), 0);
    // The bars take the track's own colours.
    HighlightOverlayComponent otherTrack (peaks, 40, 1.0f, 0.0f, 0);
    otherTrack.setBounds (0, 0, 45, 100);
    otherTrack.setLaneBars (single);
    EXPECT_NE (render (otherTrack).getPixelAt (15, 40).getARGB(), a.getPixelAt (15, 40).getARGB());

    // A track number outside the table is brought back into it: -1 reads row 0 and 9 reads row 8.
    EXPECT_EQ (HighlightOverlayComponent (peaks, 40, 1.0f, 0.0f, -1).getTrackColour (3).getARGB(), TrackColours::trackColourTable[0][3]);
    EXPECT_EQ (HighlightOverlayComponent (peaks, 40, 1.0f, 0.0f, 9).getTrackColour (3).getARGB(), TrackColours::trackColourTable[8][3]);

    // Moving the played region's end repaints only the bars between the old and the new end.
    std::vector<juce::Rectangle<int>> areas;
    one.repaintObserver = [&areas] (juce::Rectangle<int> r) { areas.push_back (r); };
    one.setLaneBars ({});
    // Drops whatever clearing the lanes reported, so that the count below covers the two
    // setPlayedBars calls alone.
    areas.clear();
    one.setPlayedBars (0, 10);
    one.setPlayedBars (0, 12);
    ASSERT_EQ (areas.size(), 2u);
    EXPECT_EQ (areas[1], one.getBarRepaintArea (10).getUnion (one.getBarRepaintArea (12)));
}

TEST (WaveformRenderStackTest, MarkersSitAtTheirPositionsAtEveryScale)
{
    WaveformRenderStack stack (peakList (korvo::test::rampPeaks (400)), 400, 0);
    stack.setBounds (0, 0, 405, 100);
    // With 400 bars in 400 px a marker sits at x = 5 + 400 * position: 105, 205 and 305. The two
    // flags select the locked and the frozen colour.
    stack.setChopMarkers ({ { 0.25f, false, false }, { 0.5f, true, false }, { 0.75f, false, true } });
    for (const auto scale : { 1.0f, 2.0f })
    {
        const auto image = render (stack, scale);
        const auto s = static_cast<int> (scale);
        // Bars reach down to y = 75 at most, so row 80 shows the markers without bar paint.
        const auto y = 80 * s;
        for (const auto& [x, colour] : { std::pair { 105, ChopOverlayComponent::unlockedColour },
                                         std::pair { 205, ChopOverlayComponent::lockedColour },
                                         std::pair { 305, ChopOverlayComponent::frozenColour } })
        {
            // One logical pixel is s physical columns, and each must have the pure colour; a
            // marker blurred across columns would fail here.
            for (int k = 0; k < s; ++k)
                EXPECT_EQ (image.getPixelAt (x * s + k, y).getARGB(), colour) << "scale " << scale << " x " << x;
            EXPECT_NE (image.getPixelAt ((x + 2) * s, y).getARGB(), colour) << "scale " << scale << " x " << x;
        }
    }

    // Inside a saved chop a point is hidden; while that chop is edited, a frozen point shows red.
    stack.setSavedChops ({ { 0.7f, 0.9f, 0, 0, 1 } }, 1);
    // The frozen marker at 0.75 falls inside the chop from 0.7 to 0.9.
    EXPECT_NE (render (stack).getPixelAt (305, 80).getARGB(), ChopOverlayComponent::frozenColour);
    stack.setEditedSavedChop (0);
    EXPECT_EQ (render (stack).getPixelAt (305, 80).getARGB(), ChopOverlayComponent::frozenColour);
}

TEST (WaveformRenderStackTest, SavedChopsGlowStronglyWhenHoveredAndSplitPreviewsLeaveAGap)
{
    // No peaks are given, so no bars add to the alpha values measured below.
    WaveformRenderStack stack ({}, 0, 0);
    stack.setBounds (0, 0, 405, 100);
    stack.setSavedChops ({ { 0.2f, 0.4f, 0, 0, 1 }, { 0.6f, 0.8f, 1, 0, 1 } }, 1);
    HoverSpan hover;
    hover.start = 0.6f;
    hover.end = 0.8f;
    hover.visible = true;
    stack.setHoverSpan (hover, 1);
    auto image = render (stack);
    // Just inside the top edge of each chop, away from the outline.
    const auto faint = image.getPixelAt (125, 4).getAlpha();
    // x = 125 and x = 285 are the middles of the two chops, 85 to 165 and 245 to 325, and only the
    // second is hovered.
    const auto strong = image.getPixelAt (285, 4).getAlpha();
    EXPECT_GT (faint, 0);
    EXPECT_GT (strong, faint + 20);

    stack.setSplitPreview (true, 0, 0.3f);
    image = render (stack);
    // The split at x = 125 leaves 123..127 unlit between the two parts.
    EXPECT_EQ (image.getPixelAt (125, 50).getAlpha(), 0);
    // Two pixels beyond the gap on either side the chop's fill is back.
    EXPECT_GT (image.getPixelAt (121, 50).getAlpha(), 0);
    EXPECT_GT (image.getPixelAt (129, 50).getAlpha(), 0);

    // An empty or inverted window changes nothing.
    stack.setVisibleRange (0.5f, 0.5f);
    stack.setVisibleRange (0.6f, 0.2f);
    // Both rejected calls must leave the full view in place; a zero or negative width could not be
    // mapped to pixels.
    EXPECT_FLOAT_EQ (stack.getViewStart(), 0.0f);
    EXPECT_FLOAT_EQ (stack.getViewEnd(), 1.0f);
}

TEST (WaveformRenderStackTest, PlayedRegionAndVoiceLanes)
{
    WaveformRenderStack stack (peakList (korvo::test::rampPeaks (400)), 400, 0);
    stack.setBounds (0, 0, 405, 100);
    auto& highlight = stack.getHighlightLayer();

    stack.setPlayRange (0.5f, 0.75f, true);
    stack.setPlayhead (0.25f, true);
    // The bar for a fraction is 400 * fraction - 1 here: 0.5 gives 199 and 0.6 gives 239. The
    // playhead at 0.25 is raised to the start of the range, which leaves one bar instead of an
    // inverted range.
    EXPECT_EQ (highlight.getPlayedBars(), (BarRange { 199, 199 })) << "a playhead before the range is the range's first bar";
    stack.setPlayhead (0.6f, true);
    EXPECT_EQ (highlight.getPlayedBars(), (BarRange { 199, 239 }));
    stack.setPlayhead (0.6f, false);
    // Hiding the playhead clears the played region even though the range is still set.
    EXPECT_FALSE (highlight.getPlayedBars().isValid());

    // The second and third chops overlap and are given rows 1 and 0 of two; the first stands alone
    // in a single row.
    stack.setSavedChops ({ { 0.1f, 0.3f, 0, 0, 1 }, { 0.5f, 0.7f, 1, 1, 2 }, { 0.55f, 0.65f, 2, 0, 2 } }, 1);
    WaveformRenderStack::Lanes lanes;
    lanes[0].start = 0.1f;
    lanes[0].end = 0.3f;
    lanes[0].savedChopIndex = 0;
    lanes[0].visible = true;
    lanes[1].start = 0.5f;
    lanes[1].end = 0.7f;
    lanes[1].savedChopIndex = 1;
    lanes[1].visible = true;
    // A lane finds its band through savedChopIndex, so the chops have to be set before the lanes.
    stack.setHighlightLanes (lanes);
    EXPECT_FALSE (highlight.getLaneBands()[0].isValid()) << "a chop in a single row lights the whole height";
    const auto lower = WaveformGeometry::rowBand (100.0f, 1, 2);
    EXPECT_FLOAT_EQ (highlight.getLaneBands()[1].top, lower.top);
    EXPECT_FLOAT_EQ (highlight.getLaneBands()[1].bottom, lower.bottom);
}

TEST (WaveformRenderStackTest, AHoveredSavedChopInAnOverlapRowBrightensItsOwnBandAtOnce)
{
    WaveformRenderStack stack (peakList (korvo::test::rampPeaks (400)), 400, 0);
    stack.setBounds (0, 0, 405, 100);
    stack.setSavedChops ({ { 0.1f, 0.3f, 0, 0, 2 }, { 0.2f, 0.4f, 1, 1, 2 } }, 1);
    const auto before = render (stack.getBarLayer());
    HoverSpan hover;
    hover.start = 0.1f;
    hover.end = 0.3f;
    hover.visible = true;
    // Nothing else is called before the next render, so the hover alone must update the bar layer.
    stack.setHoverSpan (hover, 0);
    const auto hovered = render (stack.getBarLayer());
    // Bar 59 reaches from the top to y = 75; chop 0 holds the upper row (y 2 to 48.5).
    EXPECT_GT (hovered.getPixelAt (64, 25).getAlpha(), before.getPixelAt (64, 25).getAlpha() + 50) << "its own row lights up";
    EXPECT_EQ (hovered.getPixelAt (64, 60).getAlpha(), before.getPixelAt (64, 60).getAlpha()) << "the other row stays dim";
}

TEST (WaveformComponentRenderTest, ThePlayheadMovesWithPlayback)
{
    WaveformFixture f;
    f.waveform->setBounds (0, 0, 1408, 100);
    auto& layer = f.waveform->getStack().getHighlightLayer();
    const auto litAt = [&layer] (float fraction) {
        const auto image = render (layer);
        // Samples the middle row, after the pad, at the column that matches the fraction.
        return image.getPixelAt (5 + static_cast<int> (fraction * 1402.0f), 50).getAlpha() > 0;
    };

    f.source.postPlayhead (25.0, 100.0);
    // Posting only changes the source; the layer is expected to follow once the component has been
    // refreshed. 25 of 100 puts the playhead at 0.25, between the two samples.
    f.waveform->refreshPlayhead();
    EXPECT_TRUE (litAt (0.2f));
    EXPECT_FALSE (litAt (0.3f));

    f.source.postPlayhead (50.0, 100.0);
    f.waveform->refreshPlayhead();
    EXPECT_TRUE (litAt (0.3f));
    EXPECT_TRUE (litAt (0.49f));
    EXPECT_FALSE (litAt (0.52f));

    // Even bars well before the old playhead must go dark.
    f.waveform->clearPlayhead();
    EXPECT_FALSE (litAt (0.2f));
}
