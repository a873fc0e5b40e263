// The waveform's caches must give exactly the pixels of drawing without them, and never show
// pixels of a state that has since changed.
#include "WaveformFixture.h"

#include "plugin/ui/waveform/WaveformRenderStack.h"
#include "plugin/ui/waveform/cache/GradientBarRows.h"
#include "plugin/ui/waveform/cache/GradientStackFill.h"
#include "plugin/ui/waveform/cache/SparseCachedComponentImage.h"
#include "plugin/ui/waveform/cache/SoftwareImageBlend.h"
#include "plugin/ui/waveform/cache/SoftwarePathFill.h"
#include "plugin/ui/waveform/cache/SparseLayerImage.h"

#include <gtest/gtest.h>

#include <functional>

using korvo::test::render;

namespace
{
// Where two images differ, for a readable failure; "" when every pixel is equal.
std::string firstDifference (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return "sizes differ";
    const juce::Image::BitmapData pa (a, juce::Image::BitmapData::readOnly), pb (b, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < pa.height; ++y)
        for (int x = 0; x < pa.width; ++x)
            if (pa.getPixelColour (x, y) != pb.getPixelColour (x, y))
                return "(" + std::to_string (x) + "," + std::to_string (y) + "): " + pa.getPixelColour (x, y).toDisplayString (true).toStdString()
                       + " vs " + pb.getPixelColour (x, y).toDisplayString (true).toStdString();
    return {};
}

// The largest difference of one channel between two images of the same size.
int largestDifference (const juce::Image& a, const juce::Image& b)
{
    const juce::Image::BitmapData pa (a, juce::Image::BitmapData::readOnly), pb (b, juce::Image::BitmapData::readOnly);
    int largest = 0;
    for (int y = 0; y < pa.height; ++y)
        for (int x = 0; x < pa.width; ++x)
        {
            const auto p = pa.getPixelColour (x, y), q = pb.getPixelColour (x, y);
            for (const auto d : { p.getAlpha() - q.getAlpha(), p.getRed() - q.getRed(), p.getGreen() - q.getGreen(), p.getBlue() - q.getBlue() })
                largest = std::max (largest, std::abs (d));
        }
    return largest;
}

// A background with something in every pixel, so blending over it is exercised, not only copying.
juce::Image background (int width, int height)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelAt (x, y, juce::Colour (static_cast<juce::uint8> (x * 7), static_cast<juce::uint8> (y * 5),
                                                  static_cast<juce::uint8> ((x + y) * 3), static_cast<juce::uint8> (128 + (x * y) % 127)));
    return image;
}

// Scales and moves a context, and clips it as the fast paths' cases do: 0 not at all, 1 to the
// area with a hole in it, 2 to an ellipse within the area (a clip they leave to the framework).
void prepareContext (juce::Graphics& g, float scale, float offset, int clip, juce::Rectangle<int> area)
{
    g.addTransform (juce::AffineTransform::scale (scale));
    g.addTransform (juce::AffineTransform::translation (offset, offset));
    if (clip == 1)
    {
        g.reduceClipRegion (area);
        g.excludeClipRegion ({ 20, 10, 9, 9 });
    }
    else if (clip == 2)
    {
        juce::Path ellipse;
        ellipse.addEllipse (0.0f, 0.0f, static_cast<float> (area.getWidth()), static_cast<float> (area.getHeight() - 4));
        g.reduceClipRegion (ellipse);
    }
}

// Paints a 70 x 40 component over the background at this scale, clipped as prepareContext clips.
juce::Image paintOverBackground (juce::Component& component, float scale, int clip)
{
    auto target = background (juce::roundToInt (70.0f * scale), juce::roundToInt (40.0f * scale));
    juce::Graphics g (target);
    prepareContext (g, scale, 0.0f, clip, { 2, 2, 50, 34 });
    component.paintEntireComponent (g, true);
    return target;
}

// Paints a layer as its parent would, over an opaque background.
struct Backdrop : juce::Component
{
    explicit Backdrop (juce::Component& child)
    {
        addAndMakeVisible (child);
        setBounds (child.getBounds().withPosition (0, 0).expanded (3).withPosition (0, 0));
        child.setTopLeftPosition (3, 3);
    }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xFF203040)); }
};
} // namespace

TEST (GradientStackFillTest, GivesThePixelsOfOneFillPerGradient)
{
    struct Case
    {
        juce::Rectangle<float> shape;
        float scale;
        juce::Rectangle<int> clip;
    };
    const std::vector<Case> cases {
        { { 10.3f, 2.0f, 57.6f, 41.0f }, 1.0f, { 0, 0, 120, 60 } },
        { { 10.3f, 2.0f, 57.6f, 41.0f }, 2.0f, { 0, 0, 240, 120 } },
        { { 3.7f, 5.25f, 20.1f, 16.0f }, 1.5f, { 0, 0, 180, 90 } },
        { { 0.4f, 1.0f, 80.2f, 50.5f }, 4.0f, { 40, 30, 150, 120 } },
        { { 5.0f, 2.0f, 1.3f, 44.0f }, 3.0f, { 0, 0, 360, 180 } },
        { { 100.5f, 2.0f, 30.0f, 40.0f }, 1.0f, { 0, 0, 120, 60 } },
    };
    const juce::Colour red (0x8CFA3E2Du), mid (0x1FFA3E2Du), far (0x0AFA3E2Du);
    for (const auto& c : cases)
    {
        const auto r = c.shape;
        std::array<juce::ColourGradient, 4> gradients {
            juce::ColourGradient (red, r.getTopLeft(), far, r.getBottomLeft(), false),
            juce::ColourGradient (red, r.getBottomLeft(), far, r.getTopLeft(), false),
            juce::ColourGradient (red, r.getTopLeft(), far, r.getTopRight(), false),
            // A slanted one takes the renderer's general path.
            juce::ColourGradient (red, r.getTopRight(), far, r.getBottomLeft(), false),
        };
        for (auto& gradient : gradients)
            gradient.addColour (0.35, mid);
        juce::Path path;
        path.addRoundedRectangle (r, 3.0f);

        const auto size = juce::roundToInt (120.0f * c.scale);
        // Over paint everywhere, and over clear pixels with a patch of paint among them.
        for (const auto overClear : { false, true })
        {
            auto expected = background (size, juce::roundToInt (60.0f * c.scale));
            if (overClear)
                expected.clear (expected.getBounds().withTrimmedTop (juce::roundToInt (5.0f * c.scale)));
            auto actual = expected.createCopy();
            {
                juce::Graphics g (expected);
                g.reduceClipRegion (c.clip);
                g.addTransform (juce::AffineTransform::scale (c.scale));
                for (const auto& gradient : gradients)
                {
                    g.setGradientFill (gradient);
                    g.fillPath (path);
                }
            }
            GradientStackFill::fill (actual, c.clip, juce::AffineTransform::scale (c.scale), path, gradients);
            EXPECT_EQ (firstDifference (actual, expected), "") << r.toString() << " at " << c.scale << (overClear ? " over clear pixels" : "");
        }
    }
}

TEST (SparseLayerImageTest, DrawsThePixelsOfTheWholeImageAndFollowsRepaints)
{
    for (const auto scale : { 1.0f, 1.5f, 2.0f })
        for (const auto offset : { 0.0f, 0.5f, 3.0f })
            for (const auto dense : { false, true })
            {
                const auto width = juce::roundToInt (100.0f * scale), height = juce::roundToInt (70.0f * scale);
                SparseLayerImage layer;
                ASSERT_TRUE (layer.prepare (width, height));
                {
                    juce::Graphics g (layer.getImage());
                    g.setColour (juce::Colour (0xC0FF8000));
                    if (dense)
                        g.fillRect (0, 0, width, height - 3);
                    g.fillEllipse (3.3f, 40.7f, 9.0f, 7.0f);
                    g.drawLine (60.5f, 0.0f, 61.5f, static_cast<float> (height), 1.3f);
                }
                layer.rescanAll();
                EXPECT_EQ (layer.isTileOccupied (0, 0), dense);

                const auto compose = [&] (const std::function<void (juce::Graphics&, juce::AffineTransform)>& draw) {
                    auto target = background (juce::roundToInt (110.0f * scale), juce::roundToInt (80.0f * scale));
                    juce::Graphics g (target);
                    g.addTransform (juce::AffineTransform::scale (scale));
                    g.addTransform (juce::AffineTransform::translation (offset, offset));
                    draw (g, juce::AffineTransform::scale (1.0f / scale));
                    return target;
                };
                const auto whole = [&] (juce::Graphics& g, juce::AffineTransform t) { g.drawImageTransformed (layer.getImage(), t, false); };
                const auto sparse = [&] (juce::Graphics& g, juce::AffineTransform t) { layer.draw (g, t); };
                EXPECT_EQ (firstDifference (compose (sparse), compose (whole)), "") << scale << " " << offset << " " << dense;

                // Paint added into an empty tile shows once that area is looked at again.
                layer.getImage().setPixelAt (width - 2, 1, juce::Colour (0xFF00FF00));
                layer.rescan ({ width - 2, 1, 1, 1 });
                EXPECT_TRUE (layer.isTileOccupied ((width - 2) / SparseLayerImage::tileWidth, 0));
                EXPECT_EQ (firstDifference (compose (sparse), compose (whole)), "") << scale << " " << offset << " after paint";
                layer.getImage().clear (layer.getImage().getBounds());
                layer.rescanAll();
                EXPECT_FALSE (layer.hasPaint());
            }
}

namespace
{
// Everything a stack shows, applied through its setters.
struct StackState
{
    int width = 405, height = 100;
    float viewStart = 0.0f, viewEnd = 1.0f;
    int barCount = 400;
    std::vector<SavedChopSpan> chops { { 0.1f, 0.3f, 0, 0, 1 }, { 0.5f, 0.7f, 1, 1, 2 }, { 0.55f, 0.65f, 2, 0, 2 } };
    int revision = 1;
    std::vector<ChopMarker> markers { { 0.1f, false, false }, { 0.42f, true, false }, { 0.8f, false, true } };
    int hovered = -1;
    WaveformRenderStack::Lanes lanes {};
    MovePreview move;
    EdgeDragPreview edge;
    SplitPreview split;
    SavePreview save;

    void applyTo (WaveformRenderStack& stack) const
    {
        stack.setBounds (0, 0, width, height);
        stack.setVisibleRange (viewStart, viewEnd);
        const auto peaks = korvo::test::rampPeaks (barCount);
        stack.setPeaks (WaveformPeakList (peaks.begin(), peaks.end()), barCount);
        stack.setChopMarkers (markers);
        stack.setSavedChops (chops, revision);
        HoverSpan span;
        if (hovered >= 0)
        {
            span.start = chops[static_cast<std::size_t> (hovered)].startFraction;
            span.end = chops[static_cast<std::size_t> (hovered)].endFraction;
            span.visible = true;
        }
        stack.setHoverSpan (span, hovered);
        stack.setHighlightLanes (lanes);
        stack.setMovePreview (move.active ? move.savedChopIndex : -1, move.start, move.end);
        if (! move.active)
            stack.setSavedChopEdgeDrag (edge.active ? edge.savedChopIndex : -1, edge.isStartEdge, edge.position);
        stack.setSplitPreview (split.active, split.savedChopIndex, split.position);
        stack.setSavePreview (save);
    }
};
} // namespace

TEST (WaveformRenderStackTest, CachedGlowsAreThePixelsOfDrawingThemDirectly)
{
    // Only the glows and the save fill: no bars, the chop layer hidden.
    WaveformRenderStack stack ({}, 0, 0);
    stack.getChopLayer().setVisible (false);
    stack.setBounds (0, 0, 405, 100);
    stack.setSavedChops ({ { 0.1f, 0.3f, 0, 0, 1 }, { 0.3f, 0.55f, 1, 0, 1 }, { 0.7f, 0.9f, 2, 0, 1 } }, 1);
    HoverSpan hover;
    hover.visible = true;
    stack.setHoverSpan (hover, 1);
    stack.setSplitPreview (true, 2, 0.8f);
    SavePreview save;
    save.visible = true;
    save.start = 0.6f;
    save.end = 0.65f;
    stack.setSavePreview (save);

    const auto x = [] (float f) { return 5.0f + 400.0f * f; };
    const auto band = WaveformGeometry::rowBand (100.0f, 0, 1);
    const auto rect = [&] (float a, float b) { return juce::Rectangle<float> (a, band.top, b - a, band.bottom - band.top); };
    for (const auto scale : { 1.0f, 2.0f, 4.0f, 1.5f })
    {
        juce::Image expected (juce::Image::ARGB, juce::roundToInt (405.0f * scale), juce::roundToInt (100.0f * scale), true);
        {
            juce::Graphics g (expected);
            g.addTransform (juce::AffineTransform::scale (scale));
            WaveformRenderStack::paintGlow (g, rect (x (0.1f), x (0.3f)), false);
            WaveformRenderStack::paintGlow (g, rect (x (0.3f), x (0.55f)), true);
            WaveformRenderStack::paintGlow (g, rect (x (0.7f), x (0.8f) - 2.0f), false);
            WaveformRenderStack::paintGlow (g, rect (x (0.8f) + 2.0f, x (0.9f)), false);
            g.setColour (juce::Colour (0x30FA3E2Du));
            g.fillRect (juce::Rectangle<float> (x (0.6f), 0.0f, x (0.65f) - x (0.6f), 100.0f));
        }
        // A new picture and one that holds are both drawn from the kept pixels.
        EXPECT_EQ (firstDifference (render (stack, scale), expected), "") << "first paint at " << scale;
        EXPECT_EQ (firstDifference (render (stack, scale), expected), "") << "second paint at " << scale;
        EXPECT_EQ (firstDifference (render (stack, scale), expected), "") << "third paint at " << scale;
    }
}

TEST (WaveformRenderStackTest, OverAPaintedParentKeptGlowsDifferOnlyByRounding)
{
    // Kept glows are blended onto the parent in one step instead of four fills straight onto it,
    // which rounds differently by up to three levels of 255; on the stack's own transparent pixels
    // they are exact.
    WaveformRenderStack stack ({}, 0, 0);
    stack.getChopLayer().setVisible (false);
    stack.setBounds (0, 0, 405, 100);
    const std::vector<SavedChopSpan> chops { { 0.1f, 0.3f, 0, 0, 1 }, { 0.25f, 0.55f, 1, 1, 2 }, { 0.7f, 0.9f, 2, 0, 1 } };
    stack.setSavedChops (chops, 1);
    stack.setHoverSpan ({}, 1);
    Backdrop parent (stack);
    for (const auto scale : { 1.0f, 2.0f, 4.0f })
    {
        juce::Image fourFills (juce::Image::ARGB, juce::roundToInt (411.0f * scale), juce::roundToInt (106.0f * scale), true);
        {
            juce::Graphics g (fourFills);
            g.addTransform (juce::AffineTransform::scale (scale));
            g.fillAll (juce::Colour (0xFF203040));
            g.addTransform (juce::AffineTransform::translation (3.0f, 3.0f));
            for (const auto index : WaveformGeometry::sortedSavedChopOrder (chops))
            {
                const auto& chop = chops[static_cast<std::size_t> (index)];
                const auto band = WaveformGeometry::rowBand (100.0f, chop.overlapRow, chop.overlapRowCount);
                const auto left = 5.0f + 400.0f * chop.startFraction, right = 5.0f + 400.0f * chop.endFraction;
                WaveformRenderStack::paintGlow (g, { left, band.top, right - left, band.bottom - band.top }, index == 1);
            }
        }
        for (const auto* paint : { "first", "second" })
        {
            const auto kept = render (parent, scale);
            EXPECT_LE (largestDifference (fourFills, kept), 3) << paint << " paint at " << scale;
            EXPECT_NE (kept.getPixelAt (juce::roundToInt (90.0f * scale), juce::roundToInt (30.0f * scale)), juce::Colour (0xFF203040));
        }
    }
}

TEST (SoftwareImageBlendTest, GivesTheRenderersPixelsOrLeavesTheDrawToIt)
{
    auto layer = background (60, 40);
    layer.clear ({ 10, 5, 30, 20 }); // clear pixels, which the blend skips
    layer.multiplyAllAlphas (0.7f);
    struct Case
    {
        const char* name;
        float scale, offset, alpha;
        int clip; // 0 none, 1 a rectangle with a hole, 2 a path
        std::vector<juce::Rectangle<int>> areas;
        bool blends;
    };
    const std::vector<Case> cases {
        { "plain", 1.0f, 0.0f, 1.0f, 0, {}, true },
        { "moved and at 200 %", 2.0f, 3.0f, 1.0f, 0, {}, true },
        { "at 150 %", 1.5f, 0.0f, 1.0f, 0, {}, true },
        { "clipped with a hole", 2.0f, 1.0f, 1.0f, 1, {}, true },
        { "only some areas", 1.0f, 2.0f, 1.0f, 1, { { 0, 0, 16, 32 }, { 32, 0, 16, 40 } }, true },
        { "half a pixel off", 1.0f, 0.5f, 1.0f, 0, {}, false },
        { "faded", 1.0f, 0.0f, 0.5f, 0, {}, false },
        { "clipped to a path", 1.0f, 0.0f, 1.0f, 2, {}, false },
    };
    for (const auto& c : cases)
    {
        const auto draw = [&] (bool fast) {
            auto target = background (juce::roundToInt (70.0f * c.scale), juce::roundToInt (50.0f * c.scale));
            juce::Graphics g (target);
            prepareContext (g, c.scale, c.offset, c.clip, { 2, 2, 50, 34 });
            g.setOpacity (c.alpha);
            const auto toScreen = juce::AffineTransform::scale (1.0f / c.scale);
            if (fast)
            {
                EXPECT_EQ (SoftwareImageBlend::draw (g, layer, toScreen, c.areas), c.blends) << c.name;
                return target;
            }
            if (! c.areas.empty())
            {
                juce::RectangleList<int> only;
                for (const auto& a : c.areas)
                    only.add (a.toFloat().transformedBy (toScreen).getSmallestIntegerContainer());
                g.reduceClipRegion (only);
            }
            g.drawImageTransformed (layer, toScreen, false);
            return target;
        };
        const auto fast = draw (true);
        if (c.blends)
            EXPECT_EQ (firstDifference (fast, draw (false)), "") << c.name;
        else
            EXPECT_EQ (firstDifference (fast, background (fast.getWidth(), fast.getHeight())), "") << c.name << " drew something";
    }
}

TEST (SoftwarePathFillTest, GivesTheRenderersPixelsOrLeavesTheFillToIt)
{
    // The chop layer's outlines (tall, short, narrower than their corners, on half pixels), a
    // triangle and a thick stroke, over a painted image.
    const std::vector<juce::Rectangle<float>> outlines { { 10.3f, 2.0f, 23.4f, 44.0f }, { 40.0f, 5.5f, 60.0f, 8.0f },
                                                         { 104.7f, 3.0f, 2.2f, 40.0f }, { 1.5f, 30.5f, 113.0f, 16.0f } };
    juce::Path triangle;
    triangle.addTriangle (60.5f, 20.0f, 67.5f, 20.0f, 64.0f, 25.0f);
    struct Case
    {
        const char* name;
        float scale, offset;
        int clip; // 0 none, 1 a rectangle with a hole, 2 a path
        bool gradient, fills;
    };
    const std::vector<Case> cases {
        { "plain", 1.0f, 0.0f, 0, false, true },
        { "at 150 %", 1.5f, 0.0f, 0, false, true },
        { "moved and at 200 %", 2.0f, 0.3f, 0, false, true },
        { "at 400 %", 4.0f, 0.0f, 0, false, true },
        { "clipped with a hole at 400 %", 4.0f, 1.0f, 1, false, true },
        { "clipped to a path", 1.0f, 0.0f, 2, false, false },
        { "a gradient", 2.0f, 0.0f, 0, true, false },
    };
    for (const auto& c : cases)
    {
        const auto draw = [&] (bool fast) {
            auto target = background (juce::roundToInt (120.0f * c.scale), juce::roundToInt (50.0f * c.scale));
            juce::Graphics g (target);
            prepareContext (g, c.scale, c.offset, c.clip, { 2, 2, 100, 40 });
            if (c.gradient)
                g.setGradientFill (juce::ColourGradient (juce::Colour (0x80FA3E2D), 0.0f, 0.0f, juce::Colour (0x20FFFFFF), 100.0f, 0.0f, false));
            for (std::size_t i = 0; i < outlines.size(); ++i)
            {
                if (! c.gradient)
                    g.setColour (juce::Colour (i % 2 == 0 ? 0x80FA3E2Du : 0xFFFA3E2Du));
                const auto corner = std::min ({ 0.4f * outlines[i].getWidth(), 0.4f * outlines[i].getHeight(), 3.0f });
                if (fast)
                {
                    juce::Path path;
                    path.addRoundedRectangle (outlines[i], corner);
                    if (c.fills)
                        SoftwarePathFill::stroke (g, path, juce::PathStrokeType (i == 3 ? 2.5f : 1.0f));
                    else
                    {
                        juce::Path stroke;
                        juce::PathStrokeType (1.0f).createStrokedPath (stroke, path);
                        EXPECT_FALSE (SoftwarePathFill::fill (g, stroke)) << c.name;
                    }
                }
                else if (c.fills)
                    g.drawRoundedRectangle (outlines[i], corner, i == 3 ? 2.5f : 1.0f);
            }
            if (fast)
                EXPECT_EQ (SoftwarePathFill::fill (g, triangle), c.fills) << c.name;
            else if (c.fills)
                g.fillPath (triangle);
            return target;
        };
        const auto fast = draw (true);
        if (c.fills)
            EXPECT_EQ (firstDifference (fast, draw (false)), "") << c.name;
        else
            EXPECT_EQ (firstDifference (fast, background (fast.getWidth(), fast.getHeight())), "") << c.name << " drew something";
    }
}

TEST (GradientBarRowsTest, PaintsTheFrameworksGradientBarsRowByRow)
{
    // Bars noted under the context's clip and transform and painted row by row must be the
    // framework's fills exactly: edges within a row, a bar within one row, bars cut by the clip,
    // a dimmed gradient and two fills over the same pixels in order. Edges between pixels and a
    // path clip are refused, for the framework to paint.
    struct Bar
    {
        juce::Rectangle<float> area;
        float alpha;
    };
    const std::vector<Bar> bars { { { 3.0f, 3.3f, 1.0f, 27.4f }, 1.0f },   { { 4.0f, 0.1f, 1.0f, 0.1f }, 1.0f },
                                  { { 6.0f, 10.05f, 2.0f, 28.85f }, 0.6f }, { { 9.0f, -2.0f, 1.0f, 47.0f }, 1.0f },
                                  { { 21.0f, 5.5f, 3.0f, 14.75f }, 1.0f },  { { 22.0f, 12.0f, 1.0f, 13.6f }, 0.6f },
                                  { { 40.0f, 30.5f, 1.0f, 0.25f }, 1.0f } };
    const auto gradientOf = [] (const Bar& bar) {
        juce::ColourGradient gradient (juce::Colour (0xE62A2723).withMultipliedAlpha (bar.alpha), 0.0f, bar.area.getY(),
                                       juce::Colour (0xC0FA3E2D).withMultipliedAlpha (bar.alpha), 0.0f, bar.area.getBottom(), false);
        gradient.point1.x = gradient.point2.x = bar.area.getX();
        gradient.addColour (0.5, juce::Colour (0xFFEADFD2).withMultipliedAlpha (bar.alpha));
        return gradient;
    };
    struct Case
    {
        const char* name;
        float scale, offset;
        int clip;
        bool painted;
    };
    const std::vector<Case> cases {
        { "plain", 1.0f, 0.0f, 0, true },
        { "moved a pixel at 200 %", 2.0f, 0.5f, 0, true },
        { "clipped with a hole at 400 %", 4.0f, 0.0f, 1, true },
        { "clipped with a hole at 100 %", 1.0f, 1.0f, 1, true },
        { "edges between pixels at 150 %", 1.5f, 0.0f, 0, false },
        { "clipped to a path", 1.0f, 0.0f, 2, false },
    };
    GradientBarRows rows;
    for (const auto& c : cases)
    {
        const auto draw = [&] (bool byRows) {
            auto target = background (juce::roundToInt (50.0f * c.scale), juce::roundToInt (40.0f * c.scale));
            juce::Graphics g (target);
            prepareContext (g, c.scale, c.offset, c.clip, { 2, 2, 30, 30 });
            rows.clear();
            auto added = true;
            for (const auto& bar : bars)
            {
                if (byRows)
                    added = rows.add (g, bar.area, gradientOf (bar)) && added;
                else
                {
                    g.setGradientFill (gradientOf (bar));
                    g.fillRect (bar.area);
                }
            }
            EXPECT_EQ (added, ! byRows || c.painted) << c.name;
            const juce::Image::BitmapData pixels (target, juce::Image::BitmapData::readWrite);
            for (int y = 0; byRows && y < pixels.height; ++y)
                rows.paintRow (reinterpret_cast<juce::uint32*> (pixels.getLinePointer (y)), 0, y, pixels.width);
            return target;
        };
        const auto byRows = draw (true);
        if (c.painted)
        {
            EXPECT_EQ (firstDifference (byRows, draw (false)), "") << c.name;
        }
    }
}

TEST (WaveformBarLayerTest, BarsBlendedAsTheyAreMadeAreThePixelsOfTheKeptImage)
{
    // A bar layer drawn anew blends its rows as it makes them; the paints after it blend the image
    // it keeps. Both must give the same pixels, whole or through a clip with a hole.
    const auto peaks = korvo::test::rampPeaks (60);
    WaveformDisplayComponent layer ({ peaks.begin(), peaks.end() }, 60, 1.0f, 0.0f);
    layer.setBounds (0, 0, 70, 40);
    const auto band = WaveformGeometry::rowBand (40.0f, 1, 2);
    layer.setLaneHighlights ({ { 10, 19, band.top, band.bottom }, { 30, 33, -1.0f, -1.0f } });
    for (const auto scale : { 1.0f, 1.5f, 2.0f, 4.0f })
        for (const auto clip : { 0, 1 })
        {
            const auto paint = [&] { return paintOverBackground (layer, scale, clip); };
            layer.setPeaks ({ peaks.begin(), peaks.end() }, 60);
            const auto made = paint();
            const auto kept = paint();
            EXPECT_EQ (firstDifference (made, kept), "") << "at " << scale << ", clip " << clip;
            EXPECT_EQ (firstDifference (paint(), kept), "") << "at " << scale << ", clip " << clip;
            EXPECT_NE (firstDifference (made, background (made.getWidth(), made.getHeight())), "") << "bars were drawn";
        }
}

TEST (WaveformRenderStackTest, GlowsBlendedAsTheyAreMadeAreThePixelsOfTheKeptImage)
{
    // A picture drawn anew in full blends its glows as they are made, in the bar layer's own pass
    // when the bars are drawn anew too, with the chop layer's marks when it is drawn anew as well;
    // the paints after it blend the kept images. Both must give the same pixels, whole or through
    // a clip with a hole, a glow cut by the edge included; the pass on the calling thread alone and
    // split over four lanes in bands of rows, which the kept images never are.
    const auto peaks = korvo::test::rampPeaks (60);
    for (const auto lanes : { 1, 4 })
    {
    WaveformRenderStack stack ({ peaks.begin(), peaks.end() }, 60, 0);
    stack.setBounds (0, 0, 70, 40);
    stack.getBarLayer().setBandWorkers (std::make_shared<BandWorkers> (lanes));
    ASSERT_EQ (stack.getBarLayer().getBandLanes(), lanes);
    std::vector<SavedChopSpan> chops { { 0.05f, 0.3f, 0 }, { 0.2f, 0.5f, 1 }, { 0.45f, 0.7f, 2 }, { 0.75f, 0.95f, 3 } };
    WaveformGeometry::assignSavedChopRows (chops);
    stack.setHoverSpan ({}, 1);
    for (const auto scale : { 1.0f, 1.5f, 2.0f, 4.0f })
        for (const auto clip : { 0, 1 })
            for (const auto* change : { "zoom", "glows alone", "zoom while playing", "zoom while lanes play" })
            {
                const auto paint = [&] { return paintOverBackground (stack, scale, clip); };
                const auto zoom = std::string (change) != "glows alone";
                // The played bars lie between the bars and the chop layer: painted onto the rows of
                // the pass where the bars' edges fall on whole pixels, by the framework otherwise.
                stack.setPlayhead (0.6f, std::string (change) == "zoom while playing");
                // Two lanes in rows of their own over each other's bars, and an export sweep.
                const auto lanesPlay = std::string (change) == "zoom while lanes play";
                WaveformRenderStack::Spans spans;
                WaveformRenderStack::Lanes playing;
                if (lanesPlay)
                {
                    spans[0] = { 0.2f, 0.5f, true };
                    spans[1] = { 0.4f, 0.8f, true };
                    playing[0] = { 0.2f, 0.5f, -1, false, -1, true, 0, 2, true };
                    playing[1] = { 0.4f, 0.8f, -1, false, -1, true, 1, 2, true };
                }
                stack.setHighlightSpans (spans);
                stack.setHighlightLanes (playing);
                stack.setSweep (0.1f, 0.3f, lanesPlay);
                for (auto& chop : chops)
                    chop.startFraction += 0.01f, chop.endFraction += 0.01f;
                stack.setSavedChops (chops, zoom ? 1 : 2);
                if (zoom)
                {
                    stack.setVisibleRange (0.1f, 0.9f);
                    stack.setPeaks ({ peaks.begin(), peaks.end() }, 60);
                }
                const auto made = paint();
                const auto kept = paint();
                EXPECT_EQ (firstDifference (made, kept), "") << change << " at " << scale << ", clip " << clip << ", " << lanes << " lanes";
                EXPECT_EQ (firstDifference (paint(), kept), "") << change << " at " << scale << ", clip " << clip << ", " << lanes << " lanes";
                EXPECT_NE (firstDifference (made, background (made.getWidth(), made.getHeight())), "") << "the stack drew";
                stack.setVisibleRange (0.0f, 1.0f);
            }
    }
}

namespace
{
// Marks like the chop layer's: thin lines, an outline and a label, moved by `step`.
struct Marks : juce::Component
{
    int step = 0, label = 0;
    int paints = 0;
    void paint (juce::Graphics& g) override
    {
        ++paints;
        g.setColour (juce::Colour (0xC0FA3E2D));
        for (int i = 0; i < 5; ++i)
            g.drawLine (10.3f + 37.0f * static_cast<float> (i) + static_cast<float> (step) * 3.7f, 0.0f, 11.0f + 37.0f * static_cast<float> (i), 90.0f, 1.2f);
        g.drawRoundedRectangle (40.5f + static_cast<float> (step), 20.0f, 60.0f, 50.0f, 3.0f, 1.0f);
        g.setColour (juce::Colours::white.withAlpha (0.8f));
        g.drawText (juce::String (step + label + 1), juce::Rectangle<int> (120, 70, 30, 14), juce::Justification::centred);
    }
};

// The same marks buffered by the framework and by a SparseCachedComponentImage, each over a
// backdrop that paints it as a parent does.
struct MarksPair
{
    static Marks& placed (Marks& marks)
    {
        marks.setBounds (0, 0, 200, 90);
        marks.setVisible (true);
        return marks;
    }
    static Marks& buffered (Marks& marks)
    {
        marks.setBufferedToImage (true);
        return placed (marks);
    }
    static Marks& sparselyBuffered (Marks& marks)
    {
        marks.setCachedComponentImage (new SparseCachedComponentImage (marks));
        return placed (marks);
    }
    Marks framework, sparse;
    Backdrop frameworkParent { buffered (framework) }, sparseParent { sparselyBuffered (sparse) };
};
} // namespace

TEST (SparseCachedComponentImageTest, PaintsAsTheFrameworksBufferThroughRepaints)
{
    MarksPair marks;
    auto& [framework, sparse, frameworkParent, sparseParent] = marks;
    const std::vector<std::pair<const char*, std::function<void (Marks&)>>> steps {
        { "first paint", [] (Marks&) {} },
        { "the marks move, all repainted", [] (Marks& m) { ++m.step; m.repaint(); } },
        { "the label changes, its area repainted", [] (Marks& m) { ++m.label; m.repaint (110, 60, 60, 30); } },
        { "nothing changes", [] (Marks&) {} },
    };
    for (const auto scale : { 1.0f, 2.0f, 1.5f })
        for (const auto& [name, change] : steps)
        {
            change (framework);
            change (sparse);
            EXPECT_EQ (firstDifference (render (sparseParent, scale), render (frameworkParent, scale)), "") << name << " at " << scale;
        }
}

TEST (SparseCachedComponentImageTest, LayerPaintedAnewInFullGoesToTheScreenInBandsWithTheFrameworksPixels)
{
    // A layer painted anew in full is painted and blended a band of rows at a time, without its
    // image; the paint after it makes the image. Both must give the framework buffer's pixels,
    // with marks, an outline and a label cut by the bands' edges, whole or through a clip with a
    // hole, and at a fractional scale (left to the image).
    MarksPair marks;
    auto& [framework, sparse, frameworkParent, sparseParent] = marks;
    const auto renderClipped = [] (juce::Component& c, float scale, bool hole) {
        juce::Image image (juce::Image::ARGB, juce::roundToInt (static_cast<float> (c.getWidth()) * scale),
                           juce::roundToInt (static_cast<float> (c.getHeight()) * scale), true);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        if (hole)
            g.excludeClipRegion ({ 30, 5, 40, 60 });
        c.paintEntireComponent (g, true);
        return image;
    };
    for (const auto scale : { 1.0f, 2.0f, 4.0f, 1.5f })
        for (const auto hole : { false, true })
            for (const auto* step : { "moved, all repainted", "unchanged: the image is made", "moved again" })
            {
                if (std::string (step) != "unchanged: the image is made")
                    for (auto* moved : { &framework, &sparse })
                    {
                        ++moved->step;
                        moved->repaint();
                    }
                sparse.paints = 0;
                const auto painted = renderClipped (sparseParent, scale, hole);
                EXPECT_EQ (firstDifference (painted, renderClipped (frameworkParent, scale, hole)), "") << step << " at " << scale << (hole ? ", hole" : "");
                const auto bands = (juce::roundToInt (90.0f * scale) + SparseCachedComponentImage::bandRows - 1) / SparseCachedComponentImage::bandRows;
                const auto unchanged = std::string (step) == "unchanged: the image is made";
                if (scale == 1.5f)
                    EXPECT_EQ (sparse.paints, unchanged ? 0 : 1) << "painted into the image at " << scale;
                else
                    EXPECT_EQ (sparse.paints, unchanged ? 1 : bands) << (unchanged ? "the image made at " : "painted band by band at ") << scale;
            }
}

TEST (WaveformRenderStackTest, NoCacheShowsPixelsOfAnEarlierState)
{
    // One stack lives through every change; after each, it must paint exactly what a new stack
    // given the same state paints.
    // The stack's own glows and the bar layers match exactly. The chop layer is buffered as the
    // framework buffers, whose partial repaints sample slanted edges differently where the
    // repainted area cuts them, by a few levels; anything stale would differ far more.
    StackState state;
    WaveformRenderStack lasting ({}, 0, 3), lastingWithoutChopLayer ({}, 0, 3);
    lastingWithoutChopLayer.getChopLayer().setVisible (false);
    auto scale = 1.0f;
    const std::vector<std::pair<std::string, std::function<void()>>> steps {
        { "first paint", [] {} },
        { "hovered saved chop glows strongly", [&] { state.hovered = 0; } },
        { "hover moves to another", [&] { state.hovered = 2; } },
        { "a voice plays a saved chop", [&] {
             state.lanes[0] = { 0.5f, 0.7f, 1, false, -1, false, 0, 1, true };
         } },
        { "the voice ends", [&] { state.lanes[0].visible = false; } },
        { "a saved chop is dragged", [&] { state.move = { true, 0, 0.15f, 0.35f }; } },
        { "the drag ends", [&] { state.move = {}; } },
        { "an edge is dragged", [&] { state.edge = { true, 1, false, 0.75f }; } },
        { "the edge drag ends", [&] { state.edge = {}; } },
        { "a split is previewed", [&] { state.split = { true, 0, 0.2f }; } },
        { "the split preview ends", [&] { state.split = {}; } },
        { "a save is previewed in a row", [&] { state.save = { true, 0.52f, 0.68f, -1, 1, 2 }; } },
        { "the save preview ends", [&] { state.save = {}; } },
        { "a saved chop is added", [&] {
             state.chops.push_back ({ 0.8f, 0.95f, 3, 0, 1 });
             ++state.revision;
         } },
        { "a saved chop is moved", [&] {
             state.chops[0] = { 0.12f, 0.28f, 0, 0, 1 };
             ++state.revision;
         } },
        { "a saved chop is removed", [&] {
             state.chops.erase (state.chops.begin() + 1);
             state.chops[1] = { 0.55f, 0.65f, 2, 0, 1 };
             state.hovered = -1;
             ++state.revision;
         } },
        { "chop points change", [&] { state.markers = { { 0.33f, false, false } }; } },
        { "the view zooms", [&] {
             state.viewStart = 0.05f;
             state.viewEnd = 0.6f;
         } },
        { "new peaks", [&] { state.barCount = 300; } },
        { "resized", [&] {
             state.width = 300;
             state.height = 80;
         } },
        { "the display scale doubles", [&] { scale = 2.0f; } },
        { "hover at the new scale", [&] { state.hovered = 0; } },
        { "a fractional display scale", [&] { scale = 1.5f; } },
        { "every saved chop removed", [&] {
             state.chops.clear();
             state.hovered = -1;
             ++state.revision;
         } },
        { "saved chops again", [&] {
             state.chops = { { 0.2f, 0.5f, 0, 0, 1 } };
             ++state.revision;
         } },
    };
    for (const auto& [name, step] : steps)
    {
        step();
        state.applyTo (lasting);
        state.applyTo (lastingWithoutChopLayer);
        WaveformRenderStack fresh ({}, 0, 3);
        state.applyTo (fresh);
        // Painted twice: a changed picture may be drawn straight away, an unchanged one comes
        // from the kept pixels.
        const auto freshImage = render (fresh, scale);
        for (const auto* paint : { "first paint", "second paint" })
        {
            const auto lastingImage = render (lasting, scale);
            ASSERT_EQ (lastingImage.getBounds(), freshImage.getBounds()) << name;
            EXPECT_LE (largestDifference (lastingImage, freshImage), 6) << name << ", " << paint;
        }
        fresh.getChopLayer().setVisible (false);
        const auto freshWithoutChopLayer = render (fresh, scale);
        for (const auto* paint : { "first paint", "second paint" })
            EXPECT_EQ (firstDifference (render (lastingWithoutChopLayer, scale), freshWithoutChopLayer), "") << name << ", " << paint;
    }
}
