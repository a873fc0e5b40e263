/*
 * Checks the parts the chop graphs are drawn from: the playhead and hover layers, the drawing
 * helpers and the peak cache. The layer tests feed in states and look at which areas are asked to
 * repaint or which pixels come out, without a whole graph around them. The drawing tests compare
 * gains, alphas, bars and number texts with values worked out by hand. The last two tests use the
 * chop fixture, because peaks and playhead positions come from the track's audio, the saved chops
 * and the engine's published status.
 */
#include "ui/chopgraph/ChopGraphFixture.h"

#include "plugin/ui/screen/widgets/EmbeddedFonts.h"
#include "plugin/ui/waveform/chopgraph/ChopGraphDrawing.h"
#include "plugin/ui/waveform/chopgraph/ChopGraphHoverLayer.h"
#include "plugin/ui/waveform/chopgraph/ChopGraphPlayheadLayer.h"
#include "plugin/ui/waveform/chopgraph/ChopPeakCache.h"

#include <algorithm>
#include <cmath>

using namespace korvo::test;

namespace
{
// Wraps a layer so that its repaint requests are collected instead of carried out. It depends on
// the layer sending them through the virtual repaintArea.
template <typename Layer>
struct Recording : Layer
{
    void repaintArea (juce::Rectangle<int> area) override { repaints.push_back (area); }
    std::vector<juce::Rectangle<int>> repaints;
};

// A position of -1 means no playhead. The whole array has to be filled, since 0 would be a valid
// position at the start of the plot.
ChopGraphPlayheadLayer::Positions onlyFirst (float position)
{
    ChopGraphPlayheadLayer::Positions p;
    p.fill (-1.0f);
    p[0] = position;
    return p;
}

// Expected label width: the measured text rounded up to whole pixels, plus 10 px of padding.
// Measuring with the real font keeps fixed pixel widths out of the cases.
float labelWidth (const juce::String& text)
{
    return std::ceil (EmbeddedFonts::font (EmbeddedFonts::sofiaSansRegular(), 11.0f).getStringWidthFloat (text)) + 10.0f;
}
} // namespace

TEST (ChopGraphPlayheadLayerTest, AMoveRepaintsOnlyTheOldAndNewColumnsAndAnAreaChangeEverything)
{
    Recording<ChopGraphPlayheadLayer> layer;
    layer.setBounds (0, 0, 220, 100);
    const juce::Rectangle<float> area { 10.0f, 5.0f, 200.0f, 90.0f };

    // The plot area differs from the layer's initial one, so the first call repaints the whole
    // layer.
    layer.setPlayheads (onlyFirst (0.5f), area);
    ASSERT_EQ (layer.repaints.size(), 1u);
    EXPECT_EQ (layer.repaints[0], juce::Rectangle<int> (0, 0, 220, 100));

    layer.repaints.clear();
    // From 0.5 to 0.5004 is a move of 0.08 px on the 200 px plot, too little to repaint. The
    // stored position stays at 0.5, so slow movement adds up against what was last drawn instead
    // of being lost step by step.
    layer.setPlayheads (onlyFirst (0.5004f), area);
    EXPECT_TRUE (layer.repaints.empty());
    EXPECT_EQ (layer.getPositions()[0], 0.5f);

    layer.setPlayheads (onlyFirst (0.501f), area);
    ASSERT_EQ (layer.repaints.size(), 2u);
    // The old line is at x = 10 + 100 = 110, and 3 px on both sides give 107 to 113. The new one
    // is at 110.2, so its 107.2 to 113.2 widens to the whole pixels 107 to 114.
    EXPECT_EQ (layer.repaints[0], juce::Rectangle<int> (107, 5, 6, 90));
    EXPECT_EQ (layer.repaints[1], juce::Rectangle<int> (107, 5, 7, 90));

    layer.repaints.clear();
    // The position is the same, but a narrower plot moves the line on screen, so old and new
    // columns would not be enough.
    layer.setPlayheads (onlyFirst (0.501f), area.withWidth (100.0f));
    ASSERT_EQ (layer.repaints.size(), 1u);
    EXPECT_EQ (layer.repaints[0], layer.getLocalBounds());
}

TEST (ChopGraphPlayheadLayerTest, APlayheadAtTheEndIsTwoPixelsEndingAtThePlotsRightEdge)
{
    ChopGraphPlayheadLayer layer;
    layer.setBounds (0, 0, 220, 100);
    auto positions = onlyFirst (1.0f);
    positions[4] = 0.0f;
    layer.setPlayheads (positions, { 10.0f, 5.0f, 200.0f, 90.0f });
    const auto image = renderGraph (layer);

    const auto alphaAt = [&image] (int x, int y) { return image.getPixelAt (x, y).getAlpha(); };
    // Position 1 is x = 10 + 200 = 210, and the line takes the columns on both sides of it, 209
    // and 210. In the same way position 0 at x = 10 starts at column 9.
    EXPECT_EQ (alphaAt (209, 50), 0xD9);
    EXPECT_EQ (alphaAt (210, 50), 0xD9);
    EXPECT_EQ (alphaAt (208, 50), 0);
    EXPECT_EQ (alphaAt (211, 50), 0);
    EXPECT_EQ (alphaAt (9, 50), 0xD9);
    // The plot covers rows 5 to 94, so rows 4 and 95 must stay clear.
    EXPECT_EQ (alphaAt (209, 4), 0);
    EXPECT_EQ (alphaAt (209, 95), 0);
}

TEST (ChopGraphHoverLayerTest, TheLabelSitsAboveTheMarkerAndStaysInsideTheLayer)
{
    ChopGraphHoverLayer layer;
    struct Case
    {
        bool active;
        float x, y, layerWidth;
        juce::String label;
        float left, top;
    };
    const auto w = labelWidth ("+3.0 st @ 25%");
    const auto wide = labelWidth ("a label much wider than the layer it is in");
    // The label is 15 px high. Above an active marker at y = 50 it ends 11 px higher, so its top
    // is 50 - 11 - 15 = 24; an inactive marker needs 8 px, which gives 27. At y = 10 there is no
    // room above, so the label goes below, to 10 + 11 = 21. Sideways it is centred and then pushed
    // inside the layer.
    const Case cases[] = {
        { true, 100.0f, 50.0f, 200.0f, "+3.0 st @ 25%", 100.0f - w / 2.0f, 24.0f },
        { false, 100.0f, 50.0f, 200.0f, "+3.0 st @ 25%", 100.0f - w / 2.0f, 27.0f },
        { true, 100.0f, 10.0f, 200.0f, "+3.0 st @ 25%", 100.0f - w / 2.0f, 21.0f },
        { true, 195.0f, 50.0f, 200.0f, "+3.0 st @ 25%", 200.0f - w, 24.0f },
        { true, 2.0f, 50.0f, 200.0f, "+3.0 st @ 25%", 0.0f, 24.0f },
        { true, 15.0f, 50.0f, 30.0f, "a label much wider than the layer it is in", 0.0f, 24.0f },
        { true, 100.0f, 95.0f, 200.0f, "+3.0 st @ 25%", 100.0f - w / 2.0f, 69.0f },
    };
    for (const auto& c : cases)
    {
        ChopGraphHoverState state { true, c.active, c.x, c.y, juce::Colour (0xFF3888F7), c.label };
        const auto box = layer.labelBox (state, c.layerWidth, 100.0f);
        EXPECT_FLOAT_EQ (box.getX(), c.left) << c.label << " at " << c.x << "," << c.y;
        EXPECT_FLOAT_EQ (box.getY(), c.top) << c.label << " at " << c.x << "," << c.y;
        EXPECT_FLOAT_EQ (box.getHeight(), 15.0f);
        // The width is never cut to the layer: the long label keeps its full size in the 30 px
        // layer and starts at 0, so the beginning of the text stays readable.
        EXPECT_FLOAT_EQ (box.getWidth(), c.label.length() > 20 ? wide : w);
    }
}

TEST (ChopGraphHoverLayerTest, AChangeRepaintsTheUnionOfOldAndNewMarkersAndTheSameStateNothing)
{
    Recording<ChopGraphHoverLayer> layer;
    layer.setBounds (0, 0, 200, 100);
    const ChopGraphHoverState ghost { true, false, 50.0f, 50.0f, juce::Colour (0xFF22C55E), {} };

    layer.setHoverState (ghost);
    ASSERT_EQ (layer.repaints.size(), 1u);
    // Side 9.5 around (50, 50) in whole pixels, grown by 2.
    EXPECT_EQ (layer.repaints[0], juce::Rectangle<int> (43, 43, 14, 14));

    layer.setHoverState (ghost);
    EXPECT_EQ (layer.repaints.size(), 1u);

    auto moved = ghost;
    moved.x = 150.0f;
    layer.setHoverState (moved);
    ASSERT_EQ (layer.repaints.size(), 2u);
    // One rectangle spans the old marker from 43 and the new one up to 157, so the old is erased
    // and the new drawn in a single repaint.
    EXPECT_EQ (layer.repaints[1], juce::Rectangle<int> (43, 43, 114, 14));

    // A default state is invisible and adds no area of its own, so just the old marker's area is
    // repainted. Hiding it a second time changes nothing and requests nothing.
    layer.setHoverState ({});
    ASSERT_EQ (layer.repaints.size(), 3u);
    EXPECT_EQ (layer.repaints[2], juce::Rectangle<int> (143, 43, 14, 14));
    layer.setHoverState ({});
    EXPECT_EQ (layer.repaints.size(), 3u);

    auto labelled = moved;
    labelled.label = "-4.5 dB @ 60%";
    // The dirty area must include the label as well as the marker, or parts of an old label would
    // stay on screen.
    EXPECT_TRUE (layer.dirtyArea (labelled).contains (layer.labelBox (labelled, 200.0f, 100.0f).getSmallestIntegerContainer()));
}

TEST (ChopGraphDrawingTest, EnvelopeGainOnTheMillisecondGrid)
{
    struct Case
    {
        SavedChopEnvelope envelope;
        float length, globalFade, time, gain;
    };
    const SavedChopEnvelope neutral;
    // A global fade of 1 s on a 0.3 s chop is cut to half the chop, so it runs from 0.15 s to 0.3
    // s and is halfway down at 0.225 s. A release of 0.2 s starts at 0.8 s, so at 0.9 s half of
    // the sustain 0.5 is left, 0.25. Attack and decay of 1 s each shrink to 0.5 s in a 1 s chop,
    // which makes the gain 0.5 at 0.25 s.
    const Case cases[] = {
        { { 0.1f, 0.0f, 1.0f, 0.0f, -1.0f, -1.0f }, 0.0f, 1.0f, 0.0f, 1.0f },     // no length
        { neutral, 1.0f, -1.0f, 0.999f, 1.0f },                                  // neutral, no fade
        { neutral, 0.3f, 1.0f, 0.15f, 1.0f },                                    // fade over the last half only
        { neutral, 0.3f, 1.0f, 0.225f, 0.5f },
        { neutral, 0.3f, 1.0f, 0.3f, 0.0f },
        { { 0.1f, 0.0f, 1.0f, 0.0f, -1.0f, -1.0f }, 1.0f, -1.0f, 0.0f, 0.0f },   // attack from silence
        { { 0.1f, 0.0f, 1.0f, 0.0f, -1.0f, -1.0f }, 1.0f, -1.0f, 0.05f, 0.5f },
        { { 0.1f, 0.0f, 1.0f, 0.0f, -1.0f, -1.0f }, 1.0f, -1.0f, 0.0504f, 0.5f }, // same millisecond
        { { 0.1f, 0.1f, 0.5f, 0.0f, -1.0f, -1.0f }, 1.0f, -1.0f, 0.15f, 0.75f },  // decay halfway
        { { 0.1f, 0.1f, 0.5f, 0.0f, -1.0f, -1.0f }, 1.0f, -1.0f, 0.5f, 0.5f },    // sustain
        { { 0.0f, 0.0f, 0.5f, 0.2f, -1.0f, -1.0f }, 1.0f, -1.0f, 0.9f, 0.25f },   // release
        { { 0.0f, 0.0f, 1.0f, 0.0f, -1.0f, 0.1f }, 1.0f, 0.5f, 0.95f, 0.5f },     // own fade wins
        { { 0.0f, 0.0f, 1.0f, 0.0f, -1.0f, 0.0f }, 1.0f, 0.5f, 0.95f, 1.0f },     // own fade of 0
        { { 1.0f, 1.0f, 1.0f, 0.0f, -1.0f, -1.0f }, 1.0f, -1.0f, 0.25f, 0.5f },   // stages shrink to fit
    };
    for (const auto& c : cases)
        EXPECT_NEAR (ChopGraphDrawing::chopEnvelopeGainAt (c.envelope, c.length, c.globalFade, c.time), c.gain, 1.0e-4f)
            << "length " << c.length << " at " << c.time;
}

TEST (ChopGraphDrawingTest, AlphasBecomeBytesWithHalvesToEven)
{
    // 0.3 * 255 = 76.5 and 0.7 * 255 = 178.5 go to the even neighbours 76 and 178; ordinary
    // rounding up would give 77 and 179. Values outside 0 to 1 are clamped.
    const std::pair<float, int> cases[] = { { 0.3f, 76 }, { 0.7f, 178 }, { 0.16f, 41 }, { 0.75f, 191 }, { 0.08f, 20 },
                                            { 0.22f, 56 }, { 0.0f, 0 }, { -1.0f, 0 }, { 1.0f, 255 }, { 2.0f, 255 } };
    for (const auto& [alpha, byte] : cases)
        EXPECT_EQ ((int) ChopGraphDrawing::alphaByte (alpha), byte) << alpha;
}

TEST (ChopGraphDrawingTest, BarsArePlainAndShapedByTheEnvelope)
{
    juce::Image image (juce::Image::ARGB, 100, 100, true);
    {
        juce::Graphics g (image);
        // Four full-height peaks on 100 px make bars 25 px wide, so the first bar's middle is at
        // 12.5 px or 0.125 s. With an attack of 0.5 s its gain is 0.25, and the shaped bar reaches
        // from y = 37.5 to 62.5.
        const std::vector<WaveformPeak> peaks (4, WaveformPeak { -1.0f, 1.0f });
        // Attack over the first half: the first bar's middle is a quarter of the way up.
        ChopGraphDrawing::drawEnvelopedChopWaveform (g, { 0.0f, 0.0f, 100.0f, 100.0f }, peaks, 1.0f,
                                                     { 0.5f, 0.0f, 1.0f, 0.0f, -1.0f, -1.0f }, -1.0f, 0xF8CA96, 0.16f, 0.75f);
    }
    // Only the plain bar at the top of the first bar; both where the shaped one reaches.
    EXPECT_EQ (image.getPixelAt (10, 5).getAlpha(), 41);
    EXPECT_GT (image.getPixelAt (10, 45).getAlpha(), 191);
    // The third bar's middle lies at 0.625 s, after the attack. Its shaped bar has full height, so
    // the alpha near the top equals that in the centre.
    EXPECT_EQ (image.getPixelAt (60, 5).getAlpha(), image.getPixelAt (60, 50).getAlpha());
    EXPECT_GT (image.getPixelAt (60, 5).getAlpha(), 191);

    juce::Image empty (juce::Image::ARGB, 10, 10, true);
    juce::Graphics g (empty);
    // Without peaks there are no bars to divide the width by, and the call must draw nothing.
    ChopGraphDrawing::drawEnvelopedChopWaveform (g, { 0.0f, 0.0f, 10.0f, 10.0f }, {}, 1.0f, {}, -1.0f, 0xF8CA96, 0.5f, 0.5f);
    EXPECT_EQ (empty.getPixelAt (5, 5).getAlpha(), 0);
}

TEST (ChopGraphDrawingTest, GeneralNumbersKeepSixSignificantDigitsWithoutTrailingZeros)
{
    // The precision counts digits, not decimals: 1234.5678 keeps two decimals, while 50.0000001
    // loses its fraction. The values 0.00012 and 999999.4 must come out without an exponent.
    const std::pair<double, const char*> cases[] = { { 0.0, "0" },        { 10.0, "10" },       { 12.5, "12.5" },
                                                     { 100.0, "100" },    { 1234.5678, "1234.57" }, { 50.0000001, "50" },
                                                     { 0.00012, "0.00012" }, { 999999.4, "999999" } };
    for (const auto& [value, text] : cases)
        EXPECT_EQ (ChopGraphDrawing::generalNumber (value), juce::String (text)) << value;
}

using ChopGraphSharedTest = ChopGraphFixture;

TEST_F (ChopGraphSharedTest, PeaksAreReadAgainOnlyWhenTheirKeysChangeAndNeverDuringADrag)
{
    givePool ({ { 0.0, 50.0 } });
    ChopPeakCache cache;
    // The result tells whether the peaks were replaced. The first call fills the empty cache, and
    // repeating it with the same arguments finds nothing to do.
    ASSERT_TRUE (refreshChopPeakCache (cache, editor(), 0, 0, 0.0f, 50.0f, false, 100, false));
    ASSERT_EQ (cache.peaks.size(), 100u);
    EXPECT_NEAR (cache.peaks[50].max, 0.5f, 0.01f);
    EXPECT_NEAR (cache.peaks[50].min, -0.5f, 0.01f);
    EXPECT_FALSE (refreshChopPeakCache (cache, editor(), 0, 0, 0.0f, 50.0f, false, 100, false));

    // The bar count differs, but the last argument says a drag is running, so the old 100 bars
    // stay.
    EXPECT_FALSE (refreshChopPeakCache (cache, editor(), 0, 0, 0.0f, 50.0f, false, 60, true));
    EXPECT_EQ (cache.peaks.size(), 100u);
    // Neither a missing chop index nor a width of zero bars starts a read.
    EXPECT_FALSE (refreshChopPeakCache (cache, editor(), 0, -1, 0.0f, 50.0f, false, 60, false));
    EXPECT_FALSE (refreshChopPeakCache (cache, editor(), 0, 0, 0.0f, 50.0f, false, 0, false));

    model().runtimeStatus.trackDuplicateActive.store (true);
    EXPECT_FALSE (refreshChopPeakCache (cache, editor(), 0, 0, 0.0f, 50.0f, false, 60, false));
    model().runtimeStatus.trackDuplicateActive.store (false);
    // This succeeds with the arguments that were just refused, so a refused call must not have
    // recorded them as the cache's keys. Otherwise the cache would look current while still
    // holding 100 bars.
    EXPECT_TRUE (refreshChopPeakCache (cache, editor(), 0, 0, 0.0f, 50.0f, false, 60, false));
    EXPECT_EQ (cache.peaks.size(), 60u);

    const auto forward = cache.peaks;
    changeChop (0, [] (SavedChop& c) { c.isReversed = true; });
    EXPECT_TRUE (refreshChopPeakCache (cache, editor(), 0, 0, 0.0f, 50.0f, true, 60, false));
    // A reversed chop has the same bars in the opposite order, compared exactly and not within a
    // tolerance.
    EXPECT_TRUE (std::equal (forward.rbegin(), forward.rend(), cache.peaks.begin(),
                             [] (const WaveformPeak& a, const WaveformPeak& b) { return a.min == b.min && a.max == b.max; }));

    // A track without audio has no bars.
    EXPECT_TRUE (refreshChopPeakCache (cache, editor(), 1, 0, 0.0f, 50.0f, false, 60, false));
    EXPECT_TRUE (cache.peaks.empty());
}

TEST_F (ChopGraphSharedTest, PlayheadsFollowTheVoicesOfTheChopOrElseTheMainPath)
{
    publishVoice (2, 0, 1, 15.0f);
    publishVoice (3, 0, 0, 15.0f);  // another saved chop
    publishVoice (4, 1, 1, 15.0f);  // another track
    publishVoice (5, 0, 1, 40.0f);  // past the end
    auto p = ChopGraphDrawing::chopPlayheads (model(), 0, 1, 10.0f, 30.0f, false);
    // A voice in slot v is reported at index v + 1. At 15 percent in a chop from 10 to 30 it is
    // (15 - 10) / 20 = 0.25 of the way through. The voice at 40 percent is held at the end, 1.
    EXPECT_FLOAT_EQ (p[3], 0.25f);
    EXPECT_FLOAT_EQ (p[6], 1.0f);
    for (const auto i : { 0, 1, 2, 4, 5, 7, 8 })
        EXPECT_EQ (p[(size_t) i], -1.0f) << i;

    // Reversing mirrors the position to 1 - p, so 0.25 becomes 0.75 and the voice held at the end
    // moves to 0.
    p = ChopGraphDrawing::chopPlayheads (model(), 0, 1, 10.0f, 30.0f, true);
    EXPECT_FLOAT_EQ (p[3], 0.75f);
    EXPECT_FLOAT_EQ (p[6], 0.0f);
    // A chop of no length has no position to show, and dividing by its span has to be avoided.
    EXPECT_EQ (ChopGraphDrawing::chopPlayheads (model(), 0, 1, 30.0f, 30.0f, false)[3], -1.0f);

    // With no voice on it, the main path's progress through the active track.
    auto& status = model().runtimeStatus;
    status.clearNowPlaying();
    // The voices have to be cleared first, because the main path counts only when no voice plays
    // this chop.
    for (size_t v = 0; v < 8; ++v)
        status.voiceTrack[v].store (-1);
    status.nowPlaying.store (true);
    status.nowPlayingTrack.store (0);
    status.nowPlayingSaved.store (1);
    status.nowPlayingSavedIndex.store (1);
    status.activeTrackLength.store (48000);
    engine->getTrackEngineState (0).playhead.store (9600);
    // 9600 of 48000 samples are 20 percent of the track, the middle of 10 to 30, so reversing
    // gives 0.5 as well.
    p = ChopGraphDrawing::chopPlayheads (model(), 0, 1, 10.0f, 30.0f, true);
    EXPECT_FLOAT_EQ (p[0], 0.5f);
    // 24000 samples are 50 percent, outside the chop. Unlike a voice, the main path is not held at
    // the end but shows no playhead.
    engine->getTrackEngineState (0).playhead.store (24000);
    EXPECT_EQ (ChopGraphDrawing::chopPlayheads (model(), 0, 1, 10.0f, 30.0f, false)[0], -1.0f);
    status.nowPlayingSavedIndex.store (0);
    // Back inside the chop, so the other saved index is the one reason left for showing no
    // playhead.
    engine->getTrackEngineState (0).playhead.store (9600);
    EXPECT_EQ (ChopGraphDrawing::chopPlayheads (model(), 0, 1, 10.0f, 30.0f, false)[0], -1.0f);
}
