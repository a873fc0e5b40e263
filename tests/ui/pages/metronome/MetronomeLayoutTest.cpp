/*
 * Checks the metronome widget's arithmetic without building the widget: where its areas lie, which
 * grid cell a point means, which target a press gets and what tempo a run of taps gives. One table
 * of expected rectangles for the 384-pixel width serves the layout tests, which derive the
 * 460-pixel and double-scale values from it. The grid and press checks start from computed areas,
 * and the tap cases bring their own times.
 */
#include "plugin/ui/pages/metronome/MetronomeLayout.h"
#include "plugin/ui/pages/metronome/TapTempo.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

namespace
{
using Areas = MetronomeLayout::Areas;
using R = juce::Rectangle<int>;

// The member pointer lets one table row read the same field from any Areas value, whichever width
// it was computed for.
struct NamedArea
{
    const char* name;
    R Areas::*member;
    R compact;
};

// Areas overlap: the snare label lies within the row labels, and the arrows take the outer 22
// pixels of their boxes. A point can be in two at once, and pressTarget has to choose.
const NamedArea areaTable[] = {
    { "icon", &Areas::icon, { 7, 10, 18, 39 } },
    { "row labels", &Areas::rowLabels, { 27, 3, 30, 54 } },
    { "snare label", &Areas::snareLabel, { 27, 16, 26, 14 } },
    { "grid", &Areas::grid, { 57, 3, 150, 54 } },
    { "tempo box", &Areas::tempoBox, { 212, 3, 106, 27 } },
    { "lower tempo", &Areas::lowerTempo, { 212, 3, 22, 27 } },
    { "raise tempo", &Areas::raiseTempo, { 296, 3, 22, 27 } },
    { "preset box", &Areas::presetBox, { 212, 30, 106, 27 } },
    { "previous preset", &Areas::previousPreset, { 212, 30, 22, 27 } },
    { "next preset", &Areas::nextPreset, { 296, 30, 22, 27 } },
    { "tap", &Areas::tap, { 323, 6, 52, 14 } },
    { "sync", &Areas::sync, { 323, 23, 52, 14 } },
    { "length", &Areas::length, { 323, 40, 52, 14 } },
};

TEST (MetronomeLayout, ThirteenAreasWithSixteenAndThirtyTwoSteps)
{
    const auto compact = MetronomeLayout::compute (384, 60);
    const auto expanded = MetronomeLayout::compute (460, 60);
    for (const auto& a : areaTable)
    {
        EXPECT_EQ (compact.*(a.member), a.compact) << a.name;
        // The wider widget moves everything right of the grid 76 pixels; the grid grows by as much.
        auto moved = a.compact;
        // 150 + 76 = 226. The grid ends at 207 and the next area starts at 212, so that x splits
        // what moves from what stays.
        if (a.member == &Areas::grid)
            moved.setWidth (226);
        else if (a.compact.getX() >= 212)
            moved.translate (76, 0);
        EXPECT_EQ (expanded.*(a.member), moved) << a.name;
    }
}

// At 200 % the editor scales the widget as a whole: its areas stay where they are in its own
// coordinates and land at twice the size on the screen.
TEST (MetronomeLayout, AreasAtTwiceTheScale)
{
    juce::Component parent, widget;
    parent.setBounds (0, 0, 1000, 200);
    parent.addAndMakeVisible (widget);
    widget.setBounds (20, 3, 384, 60);
    // The transform works in the parent's coordinates, so it doubles the widget's offset too: the
    // icon lands at 2 x (20 + 7) = 54.
    widget.setTransform (juce::AffineTransform::scale (2.0f));
    const auto areas = MetronomeLayout::compute (widget.getWidth(), widget.getHeight());
    for (const auto& a : areaTable)
    {
        EXPECT_EQ (areas.*(a.member), a.compact) << a.name;
        const auto onParent = parent.getLocalArea (&widget, areas.*(a.member));
        EXPECT_EQ (onParent.getWidth(), 2 * a.compact.getWidth()) << a.name;
        EXPECT_EQ (onParent.getX(), 2 * (20 + a.compact.getX())) << a.name;
    }
}

TEST (MetronomeLayout, GridCellsAndColumns)
{
    const auto areas = MetronomeLayout::compute (384, 60);
    const auto g16 = MetronomeLayout::grid (areas.grid, 16, false);
    EXPECT_FLOAT_EQ (g16.columnPitch, 9.1f);
    EXPECT_FLOAT_EQ (g16.rowPitch, 13.5f);
    // 16 columns take 145.6 of 150 pixels. Half of the spare 4.4 goes before them and the first
    // centre is half a column further, at 63.75.
    EXPECT_FLOAT_EQ (g16.firstColumn, 57.0f + (150.0f - 16.0f * 9.1f) / 2.0f + 4.55f);
    EXPECT_FLOAT_EQ (g16.firstRow, 3.0f + 27.0f - 27.0f + 6.75f);

    // Points more than half a pitch beyond the outer centres would round to a cell that does not
    // exist, so they are clamped: x = 206.9 gives (206.9 - 63.75) / 9.1 = 15.7, which rounds to 16
    // and becomes 15.
    struct Case
    {
        float x, y;
        int row, step;
    } cases[] = {
        { g16.firstColumn, g16.firstRow, 0, 0 },
        { g16.firstColumn + 15 * 9.1f, g16.firstRow + 3 * 13.5f, 3, 15 },
        { g16.firstColumn + 0.49f * 9.1f, g16.firstRow + 0.49f * 13.5f, 0, 0 },
        { g16.firstColumn + 0.51f * 9.1f, g16.firstRow + 0.51f * 13.5f, 1, 1 }, // the nearest cell
        { 57.0f, 3.0f, 0, 0 },                                              // a corner clamps to the nearest cell
        { 206.9f, 56.9f, 3, 15 },
    };
    for (const auto& c : cases)
    {
        int row = -1, step = -1;
        ASSERT_TRUE (g16.cellAt ({ c.x, c.y }, row, step));
        EXPECT_EQ (row, c.row) << c.x << "," << c.y;
        EXPECT_EQ (step, c.step) << c.x << "," << c.y;
    }

    const auto g32 = MetronomeLayout::grid (MetronomeLayout::compute (460, 60).grid, 32, false);
    // 32 columns at 7.1 would need 227.2 pixels, so the pitch shrinks to 7.0625 to fit 226.
    EXPECT_FLOAT_EQ (g32.columnPitch, 226.0f / 32.0f); // narrower than 32 x 7.1
    EXPECT_FLOAT_EQ (g32.dot, 5.5f);
    const auto metronome = MetronomeLayout::grid (areas.grid, 16, true);
    EXPECT_EQ (metronome.rows, 2);

    EXPECT_TRUE (g16.stepRepaintBox (-1).isEmpty());
    EXPECT_TRUE (g16.stepRepaintBox (16).isEmpty());
    // Step 3 is centred at 91.05. The box must cover half a column plus 2 pixels on either side,
    // 84.5 to 97.6, yet stay below 16 wide, so whole pixels allow 14 or 15.
    const auto box = g16.stepRepaintBox (3);
    EXPECT_EQ (box.getY(), 3);
    EXPECT_EQ (box.getHeight(), 54);
    EXPECT_LE ((float) box.getX(), g16.firstColumn + 3 * 9.1f - 4.55f - 2.0f);
    EXPECT_GE ((float) box.getRight(), g16.firstColumn + 3 * 9.1f + 4.55f + 2.0f);
    EXPECT_LT (box.getWidth(), 16);

    int row = 0, step = 0;
    // A grid without width has no nearest cell to clamp to, so the lookup reports failure.
    EXPECT_FALSE (MetronomeLayout::grid ({ 57, 3, 0, 54 }, 16, false).cellAt ({ 57.0f, 10.0f }, row, step));
}

// Which row of the press table each area answers, in each state that changes the answer.
TEST (MetronomeLayout, PressTableRows)
{
    using T = MetronomeLayout::PressTarget;
    const auto a = MetronomeLayout::compute (384, 60);
    // State comes before position: the metronome preset makes the snare label inert along with the
    // grid, and sync takes over the tempo arrows, the field and TAP. The SYNC button answers in
    // both states, or sync could not be switched off again.
    struct Case
    {
        juce::Point<int> p;
        bool metronome, synced;
        T target;
    } cases[] = {
        { { 10, 30 }, false, false, T::icon },
        { { 100, 20 }, true, false, T::inertMetronomeGrid },
        { { 30, 20 }, true, false, T::inertMetronomeGrid }, // the snare label too
        { { 100, 20 }, false, false, T::gridCell },
        { { 30, 20 }, false, false, T::snareLabel },
        { { 30, 50 }, false, false, T::none }, // other row labels do nothing
        { { 215, 40 }, false, false, T::previousPreset },
        { { 300, 40 }, false, false, T::nextPreset },
        { { 260, 40 }, false, false, T::presetBox },
        { { 260, 10 }, false, true, T::syncedTempo },
        { { 215, 10 }, false, true, T::syncedTempo },
        { { 330, 10 }, false, true, T::syncedTempo },
        { { 215, 10 }, false, false, T::lowerTempo },
        { { 300, 10 }, false, false, T::raiseTempo },
        { { 260, 10 }, false, false, T::tempoField },
        { { 330, 10 }, false, false, T::tap },
        { { 330, 45 }, false, false, T::length },
        { { 330, 28 }, false, false, T::sync },
        { { 330, 28 }, false, true, T::sync },
        { { 380, 58 }, false, false, T::none },
    };
    for (const auto& c : cases)
        EXPECT_EQ ((int) MetronomeLayout::pressTarget (a, c.p, c.metronome, c.synced), (int) c.target)
            << c.p.x << "," << c.p.y << " metronome " << c.metronome << " synced " << c.synced;
}

TEST (TapTempo, CountsOverASuppliedClock)
{
    // The tempo is intervals x 60000 / milliseconds since the first tap of the count, so a single
    // tap has none. Taps and results pair up by index, which needs both lists equally long.
    struct Case
    {
        std::vector<std::int64_t> taps;
        std::vector<float> bpms; // 0: the tap sets none
    } cases[] = {
        { { 0, 500, 1000 }, { 0, 120, 120 } },
        { { 0, 500, 3501 }, { 0, 120, 0 } },        // a pause of more than 3 s starts afresh
        { { 0, 500, 3500 }, { 0, 120, 34.2857f } }, // 3 s exactly still counts: 2 x 60000 / 3500
        { { 0, 10, 20 }, { 0, 300, 300 } },         // clamped
        { { 0, 4000, 8000 }, { 0, 0, 0 } },         // never within a count
        { { 1000, 1000 }, { 0, 0 } },               // no interval
        { { 5000, 4000, 4600 }, { 0, 0, 100 } },    // a clock that went back starts afresh
    };
    for (const auto& c : cases)
    {
        // Taps carry over from call to call, so each case needs a new counter.
        TapTempo taps;
        for (size_t i = 0; i < c.taps.size(); ++i)
        {
            const auto bpm = taps.tap (c.taps[i]);
            if (c.bpms[i] > 0.0f)
                EXPECT_NEAR (bpm, c.bpms[i], 0.01f) << "tap " << i << " at " << c.taps[i];
            else
                EXPECT_LE (bpm, 0.0f) << "tap " << i << " at " << c.taps[i];
        }
    }
}
} // namespace
