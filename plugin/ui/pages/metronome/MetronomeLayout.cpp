/*
 * Turns a widget size into rectangles, a step grid into cell positions, and a point into the
 * control it hits. Areas come from compute, and the grid area among them feeds grid, whose result
 * answers the cell questions. Nothing is stored between calls, so callers must compute again when
 * the size, step count or preset kind changes.
 */
#include "plugin/ui/pages/metronome/MetronomeLayout.h"

#include <algorithm>
#include <cmath>

namespace
{
// Halves go to the even neighbour, as the default floating-point rounding does.
int roundEven (double value) noexcept { return (int) std::nearbyint (value); }
} // namespace

// At height 60 the inner height is 54, so the rows are 13.5 apart, the first row is centred at
// 9.75 and the three buttons start at 6, 23 and 40. Widths and heights that depend on the size are
// held at zero or more, so a tiny widget gets empty areas.
MetronomeLayout::Areas MetronomeLayout::compute (int w, int h) noexcept
{
    Areas a;
    const auto ih = std::max (h - 6, 0);
    const auto e = std::min (ih, 27);
    const auto f = ih < 54 ? (double) (ih / 4) : 13.5;
    const auto y0 = 3.0 + (double) (ih / 2) - 1.5 * f;
    const auto d = f + 0.5;
    const auto by = y0 - 3.75;
    const auto iconHeight = std::min (h, 39);
    const auto lower = std::max (ih - e, 0);

    a.tempoHeight = e;
    a.rowPitch = (float) f;
    a.icon = { 7, (h - iconHeight) / 2, 18, iconHeight };
    a.rowLabels = { 27, 3, 30, ih };
    a.snareLabel = { 27, roundEven (y0 + f / 2.0), 26, roundEven (f) };
    a.grid = { 57, 3, std::max (w - 234, 0), ih };
    a.tempoBox = { w - 172, 3, 106, e };
    a.lowerTempo = { w - 172, 3, arrowWidth, e };
    a.raiseTempo = { w - 88, 3, arrowWidth, e };
    a.presetBox = { w - 172, e + 3, 106, lower };
    a.previousPreset = { w - 172, e + 3, arrowWidth, lower };
    a.nextPreset = { w - 88, e + 3, arrowWidth, lower };
    a.tap = { w - 61, roundEven (by), 52, roundEven (d) };
    a.sync = { w - 61, roundEven (by + d + 3.0), 52, roundEven (d) };
    a.length = { w - 61, roundEven (by + 2.0 * (d + 3.0)), 52, roundEven (d) };
    return a;
}

MetronomeLayout::Grid MetronomeLayout::grid (juce::Rectangle<int> area, int steps, bool metronomePreset) noexcept
{
    Grid g;
    g.area = area;
    g.steps = steps > 16 ? 32 : 16;
    g.rows = metronomePreset ? 2 : 4;
    g.dot = g.steps == 16 ? 7.5f : 5.5f;
    const auto gw = (float) area.getWidth(), gh = (float) area.getHeight();
    // The dots close up when they do not fit. At width 384 the area is 150 wide and 16 steps need
    // 145.6, so the pitch stays 9.1; at 460 it is 226 wide and 32 steps need 227.2, so the pitch
    // becomes 7.0625.
    g.columnPitch = gw < (float) g.steps * (g.dot + 1.6f) ? gw / (float) g.steps : g.dot + 1.6f;
    g.rowPitch = gh < (float) g.rows * 13.5f ? gh / (float) g.rows : 13.5f;
    g.firstColumn = (float) area.getX() + (gw - (float) g.steps * g.columnPitch) / 2.0f + g.columnPitch / 2.0f;
    g.firstRow = (float) area.getY() + gh / 2.0f - (float) g.rows * g.rowPitch / 2.0f + g.rowPitch / 2.0f;
    return g;
}

bool MetronomeLayout::Grid::cellAt (juce::Point<float> p, int& row, int& step) const noexcept
{
    if (area.isEmpty() || columnPitch <= 0.0f || rowPitch <= 0.0f)
        return false;
    // Clamping gives points in the margin around the dots to the nearest outer cell.
    step = std::clamp ((int) std::roundf ((p.x - firstColumn) / columnPitch), 0, steps - 1);
    row = std::clamp ((int) std::roundf ((p.y - firstRow) / rowPitch), 0, rows - 1);
    return true;
}

juce::Rectangle<int> MetronomeLayout::Grid::stepRepaintBox (int step) const noexcept
{
    if (step < 0 || step >= steps)
        return {};
    // Two extra pixels on each side cover the hover ring, which is wider than a column.
    return juce::Rectangle<float> (firstColumn + (float) step * columnPitch - columnPitch / 2.0f - 2.0f, (float) area.getY(),
                                   columnPitch + 4.0f, (float) area.getHeight())
        .getSmallestIntegerContainer();
}

juce::Point<float> MetronomeLayout::Grid::cellCentre (int row, int step) const noexcept
{
    return { firstColumn + (float) step * columnPitch, firstRow + (float) row * rowPitch };
}

// Areas overlap, so the order matters: arrows are tested before the box that contains them, and
// the synced case before the tempo arrows it disables.
MetronomeLayout::PressTarget MetronomeLayout::pressTarget (const Areas& a, juce::Point<int> p, bool metronomePreset, bool synced) noexcept
{
    if (a.icon.contains (p))
        return PressTarget::icon;
    if (metronomePreset && (a.grid.contains (p) || a.rowLabels.contains (p)))
        return PressTarget::inertMetronomeGrid;
    if (a.grid.contains (p))
        return PressTarget::gridCell;
    if (a.snareLabel.contains (p))
        return PressTarget::snareLabel;
    if (a.previousPreset.contains (p))
        return PressTarget::previousPreset;
    if (a.nextPreset.contains (p))
        return PressTarget::nextPreset;
    if (a.presetBox.contains (p))
        return PressTarget::presetBox;
    if (synced && (a.tempoBox.contains (p) || a.tap.contains (p)))
        return PressTarget::syncedTempo;
    if (a.lowerTempo.contains (p))
        return PressTarget::lowerTempo;
    if (a.raiseTempo.contains (p))
        return PressTarget::raiseTempo;
    if (a.tempoBox.contains (p))
        return PressTarget::tempoField;
    if (a.tap.contains (p))
        return PressTarget::tap;
    if (a.length.contains (p))
        return PressTarget::length;
    if (a.sync.contains (p))
        return PressTarget::sync;
    return PressTarget::none;
}
