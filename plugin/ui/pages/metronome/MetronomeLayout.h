#pragma once

#include <juce_graphics/juce_graphics.h>

// The metronome widget's geometry: its thirteen areas for a size, the step grid's cells and
// columns, and which row of the press table a point falls in. Pure arithmetic, any thread.
struct MetronomeLayout
{
    static constexpr int compactWidth = 384;
    static constexpr int expandedWidth = 460;
    static constexpr int height = 60;
    static constexpr int arrowWidth = 22;

    struct Areas
    {
        juce::Rectangle<int> icon, rowLabels, snareLabel, grid, tempoBox, lowerTempo, raiseTempo, presetBox, previousPreset, nextPreset,
            tap, sync, length;
        int tempoHeight = 0; // e: the tempo box's height
        float rowPitch = 0.0f;
    };

    static Areas compute (int width, int height) noexcept;

    struct Grid
    {
        int steps = 16, rows = 4;
        float dot = 7.5f, columnPitch = 0.0f, rowPitch = 0.0f, firstColumn = 0.0f, firstRow = 0.0f;
        juce::Rectangle<int> area;

        // The nearest cell to a point of the grid area; false when the area is empty.
        bool cellAt (juce::Point<float>, int& row, int& step) const noexcept;
        // The part of the grid one step's column repaints; empty outside the steps.
        juce::Rectangle<int> stepRepaintBox (int step) const noexcept;
        juce::Point<float> cellCentre (int row, int step) const noexcept;
    };

    static Grid grid (juce::Rectangle<int> area, int steps, bool metronomePreset) noexcept;

    // The rows of the press table, in the order a press is tested against them.
    enum class PressTarget
    {
        icon = 1,
        inertMetronomeGrid,
        gridCell,
        snareLabel,
        previousPreset,
        nextPreset,
        presetBox,
        syncedTempo,
        lowerTempo,
        raiseTempo,
        tempoField,
        tap,
        length,
        sync,
        none
    };

    static PressTarget pressTarget (const Areas&, juce::Point<int>, bool metronomePreset, bool syncedToHost) noexcept;
};
