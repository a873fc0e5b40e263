#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

// Where the track header's parts sit. The row is laid out twice: once with the narrowest name
// label, then again with the slack before the right margin given to the label, so the row ends
// 20 px before the edge; a header too narrow for the row keeps the narrowest label and overflows.
struct TrackHeaderLayout
{
    static constexpr int minNameWidth = 200;
    static constexpr int margin = 20;
    static constexpr int blockGap = 16;
    static constexpr int blockPadding = 10;
    static constexpr int blockHeight = 30;
    static constexpr int groupGap = 18;
    static constexpr int arrowWidth = 12;
    static constexpr int arrowHeight = 8;
    static constexpr int dotGap = 9;
    static constexpr int dotSize = 9;
    static constexpr int dotHitPadding = 8;
    static constexpr int toggleGap = 8;
    static constexpr int toggleHeight = 30;
    static constexpr int valueWidth = 40;
    static constexpr int reverseWidth = 70;
    static constexpr int stemWidth = 66;
    static constexpr int midiHoldWidth = 83;
    static constexpr int overlapWidth = 72;

    // Value groups in the order they sit: pitch, speed, tempo adjustment.
    struct ValueGroup
    {
        juce::Rectangle<int> label, value, hotspot, upArrow, downArrow;
    };

    juce::Rectangle<int> nameArea, nameLabel, nameEditor;
    juce::Rectangle<int> sourceContent, sourceBlock;
    std::array<ValueGroup, 3> groups;
    juce::Rectangle<int> dot, dotHotspot, valueBlock;
    juce::Rectangle<int> reverse, midiHold, overlap, pill;
    std::array<juce::Rectangle<int>, 4> stems;
    int rowEnd = 0;

    static constexpr std::array<int, 3> labelWidths { 44, 48, 64 };

    static TrackHeaderLayout layoutRow (int nameWidth, int height, int sourceContentWidth);
    static TrackHeaderLayout layOut (int width, int height, int sourceContentWidth);
};
