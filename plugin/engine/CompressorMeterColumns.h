#pragma once

#include "plugin/dsp/effects/dynamics/CompressorActivity.h"

class RuntimeStatus;

// One track's compressor meter: columns of 5 ms that the compressors of the track's effects chains
// fill during a block (the chains see it as their CompressorActivity), and that the render
// publishes into the track's meter rings after the block. A column that is not finished at the end
// of a block is carried into the next one.
//
// Field meaning: samplesPerBin is the column length, carrySamples the samples already in the
// unfinished column, sampleLimit the samples this block adds, frozen suspends the filling, peakIn
// and gainRatio the input level and the gain of each column.
struct CompressorMeterColumns : CompressorActivity
{
    static constexpr int numColumns = numBins;

    // Message thread, while the chains are prepared: empties every column.
    void prepare (double sampleRate) noexcept;

    // Audio thread, before the chains run: sets the block's length and restarts the columns it
    // will reach, keeping what the unfinished column carried over.
    void beginBlock (int numSamples) noexcept;

    // Audio thread, after the chains ran: writes the finished columns into the track's rings in
    // decibels and moves the unfinished column to the front. Tracks outside 0..8 publish nothing.
    void publish (RuntimeStatus& status, int track) noexcept;
};
