/*
 * Places the header's parts from left to right with a running x, each block starting where the
 * previous one ended plus a gap.
 */
#include "plugin/ui/pages/header/TrackHeaderLayout.h"

TrackHeaderLayout TrackHeaderLayout::layoutRow (int nameWidth, int h, int sourceContentWidth)
{
    TrackHeaderLayout l;
    const auto blockY = (h - blockHeight) / 2;
    l.nameArea = { margin, 0, nameWidth, h };
    l.nameLabel = { margin, blockY, nameWidth, blockHeight };
    l.nameEditor = { margin, blockY + (blockHeight - 24) / 2, nameWidth, 24 };

    auto x = margin + nameWidth + blockGap;
    l.sourceContent = { x + blockPadding, 0, sourceContentWidth, h };
    l.sourceBlock = { x, blockY, sourceContentWidth + 2 * blockPadding, blockHeight };

    x = l.sourceBlock.getRight() + blockGap;
    const auto valueBlockX = x;
    auto labelX = x + blockPadding;
    auto arrowsX = 0;
    for (size_t i = 0; i < l.groups.size(); ++i)
    {
        auto& g = l.groups[i];
        g.label = { labelX, 0, labelWidths[i], h };
        g.value = { g.label.getRight(), 0, valueWidth, h };
        g.hotspot = g.label.getUnion (g.value);
        arrowsX = g.value.getRight();
        // The two 8 px arrows, 11 px apart, make a 19 px stack, which is what gets centred.
        g.upArrow = { arrowsX, (h - 19) / 2, arrowWidth, arrowHeight };
        g.downArrow = g.upArrow.translated (0, 11);
        labelX = arrowsX + arrowWidth + groupGap;
    }

    l.dot = { arrowsX + arrowWidth + dotGap, (h - dotSize) / 2, dotSize, dotSize };
    l.dotHotspot = l.dot.expanded (dotHitPadding);
    // Set only now because its width depends on where the dot ended up.
    l.valueBlock = { valueBlockX, blockY, l.dot.getRight() + blockPadding - valueBlockX, blockHeight };

    x = l.valueBlock.getRight() + blockGap;
    const auto y = (h - toggleHeight) / 2;
    l.reverse = { x, y, reverseWidth, toggleHeight };
    x = l.reverse.getRight() + toggleGap;
    for (auto& stem : l.stems)
    {
        stem = { x, y, stemWidth, toggleHeight };
        x += stemWidth;
    }
    // Covers exactly the four stem buttons, 264 px, so either can take the other's place.
    l.pill = { l.stems.front().getX(), y, 4 * stemWidth, toggleHeight };
    x += toggleGap;
    l.midiHold = { x, y, midiHoldWidth, toggleHeight };
    x = l.midiHold.getRight() + toggleGap;
    l.overlap = { x, y, overlapWidth, toggleHeight };
    l.rowEnd = l.overlap.getRight();
    return l;
}

TrackHeaderLayout TrackHeaderLayout::layOut (int width, int height, int sourceContentWidth)
{
    // Everything after the name moves one for one with its width, so a single correction is exact.
    // With a width of 1484 and source content of 100, the first row ends at 1287; the slack of 177
    // makes the name 377 wide and the row end at 1464.
    const auto first = layoutRow (minNameWidth, height, sourceContentWidth);
    const auto slack = juce::jmax (0, width - first.rowEnd - margin);
    return layoutRow (minNameWidth + slack, height, sourceContentWidth);
}
