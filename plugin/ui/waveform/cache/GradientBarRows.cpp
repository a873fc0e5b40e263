#include "plugin/ui/waveform/cache/GradientBarRows.h"

#include "plugin/ui/waveform/cache/SoftwareRendererState.h"

#include <algorithm>

namespace
{
using Linear = juce::RenderingHelpers::GradientPixelIterators::Linear;

bool sameColours (const juce::ColourGradient& a, const juce::ColourGradient& b) noexcept
{
    if (a.getNumColours() != b.getNumColours())
        return false;
    for (int i = 0; i < a.getNumColours(); ++i)
        if (a.getColour (i) != b.getColour (i) || a.getColourPosition (i) != b.getColourPosition (i))
            return false;
    return true;
}
} // namespace

void GradientBarRows::clear()
{
    bars.clear();
    clips.clear();
    rows = {};
    // A few gradients (the track's colours, dimmed or not) serve every paint.
    if (tables.size() > 32)
        tables.clear();
}

const juce::PixelARGB* GradientBarRows::tableFor (const juce::ColourGradient& gradient, int entries)
{
    // A gradient's colour table depends only on its colours and its length in entries.
    for (const auto& t : tables)
        if (t.entries == entries && sameColours (t.colours, gradient))
            return t.pixels.get();
    Table table;
    table.colours = gradient;
    table.entries = entries;
    table.pixels.malloc (entries);
    gradient.createLookupTable (table.pixels.get(), entries);
    tables.push_back (std::move (table));
    return tables.back().pixels.get();
}

bool GradientBarRows::add (juce::Graphics& g, juce::Rectangle<float> area, const juce::ColourGradient& gradient)
{
    auto* state = SoftwareRendererState::of (g);
    if (state == nullptr || state->transform.isRotated)
        return false;
    if (state->clip == nullptr)
        return true;
    const auto* region = dynamic_cast<const SoftwareRendererState::RectangleListRegion*> (state->clip.get());
    if (region == nullptr)
        return false;

    // As the renderer's fillRect: the rectangle in its pixels, cut to the clip's bounds.
    const auto target = state->transform.isOnlyTranslated ? state->transform.translated (area) : state->transform.transformed (area);
    const auto clipped = region->getClipBounds().toFloat().getIntersection (target);
    if (clipped.isEmpty())
        return true;

    // The edge table of that rectangle: whole pixels across, coverage in 1/256 at its top and
    // bottom rows.
    Bar bar;
    const auto x1 = juce::roundToInt (256.0f * clipped.getX());
    const auto x2 = juce::roundToInt (256.0f * clipped.getRight());
    if ((x1 & 255) != 0 || (x2 & 255) != 0)
        return false;
    bar.left = x1 / 256;
    bar.right = x2 / 256;
    bar.firstRow = juce::roundToInt (clipped.getY() * 256.0f) / 256;
    bar.top = juce::roundToInt (256.0f * clipped.getY()) - bar.firstRow * 256;
    bar.bottom = juce::roundToInt (256.0f * clipped.getBottom()) - bar.firstRow * 256;
    if (bar.right <= bar.left || bar.bottom <= bar.top)
        return true;
    bar.lastRow = bar.firstRow + (bar.top / 256 == bar.bottom / 256 ? 0 : bar.bottom / 256);

    // The gradient as the renderer prepares a gradient fill: sampled at pixel centres, the
    // transform folded into the end points when it is a plain translation.
    auto prepared = gradient;
    prepared.multiplyOpacity (1.0f);
    auto t = state->transform.getTransformWith ({}).translated (-0.5f, -0.5f);
    if (t.isOnlyTranslation())
    {
        prepared.point1.applyTransform (t);
        prepared.point2.applyTransform (t);
        t = {};
    }
    const auto entries = juce::jlimit (1, std::max (1, (prepared.getNumColours() - 1) << 8),
                                       3 * static_cast<int> (prepared.point1.transformedBy (t).getDistanceFrom (prepared.point2.transformedBy (t))));
    bar.table = tableFor (prepared, entries);
    const Linear linear (prepared, t, bar.table, entries - 1);
    if (! linear.vertical)
        return false;
    bar.lastEntry = linear.numEntries;
    bar.scale = linear.scale;
    bar.start = linear.start;

    // The clip the renderer then applies, shared with the bar before when it is the same.
    const auto& list = region->clip;
    const auto sameClip = ! bars.empty() && bars.back().clipCount == static_cast<std::size_t> (list.getNumRectangles())
                          && std::equal (list.begin(), list.end(), clips.begin() + static_cast<std::ptrdiff_t> (bars.back().firstClip));
    if (sameClip)
    {
        bar.firstClip = bars.back().firstClip;
        bar.clipCount = bars.back().clipCount;
    }
    else
    {
        bar.firstClip = clips.size();
        bar.clipCount = static_cast<std::size_t> (list.getNumRectangles());
        clips.insert (clips.end(), list.begin(), list.end());
    }
    rows = bars.empty() ? juce::Range<int> (bar.firstRow, bar.lastRow + 1) : rows.getUnionWith ({ bar.firstRow, bar.lastRow + 1 });
    bars.push_back (bar);
    return true;
}

int GradientBarRows::Bar::level (int y) const noexcept
{
    // The levels EdgeTable gives each row of a rectangle.
    if (y < firstRow || y > lastRow)
        return 0;
    if (lastRow == firstRow)
        return bottom - top;
    if (y == firstRow)
        return 255 - (top & 255);
    if (y == lastRow)
        return bottom & 255;
    return 255;
}

void GradientBarRows::paintRow (juce::uint32* line, int x, int y, int width) const noexcept
{
    if (! rows.contains (y))
        return;
    const auto end = x + width;
    for (const auto& bar : bars)
    {
        if (bar.right <= x || bar.left >= end)
            continue;
        const auto level = bar.level (y);
        if (level <= 0)
            continue;
        // The colour the renderer's linear gradient gives the row (Linear::setY).
        const auto colour = bar.table[juce::jlimit (0, bar.lastEntry, (y * bar.scale - bar.start) >> static_cast<int> (Linear::numScaleBits))];
        for (auto c = bar.firstClip; c < bar.firstClip + bar.clipCount; ++c)
        {
            const auto& r = clips[c];
            if (y < r.getY() || y >= r.getBottom())
                continue;
            const auto from = std::max ({ x, bar.left, r.getX() });
            const auto to = std::min ({ end, bar.right, r.getRight() });
            auto* pixels = reinterpret_cast<juce::PixelARGB*> (line);
            for (auto px = from; px < to; ++px)
            {
                if (level >= 255)
                    pixels[px - x].blend (colour);
                else
                    pixels[px - x].blend (colour, static_cast<juce::uint32> (level));
            }
        }
    }
}
