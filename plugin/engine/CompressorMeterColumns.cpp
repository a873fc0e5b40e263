/*
 * Holds the input peak and gain ratio of each short time column and turns finished columns into
 * decibel entries in a track's rings. For each block, beginBlock, the filling by the compressors
 * and publish must run in that order. publish leaves the unfinished column in slot 0 and zeroes
 * sampleLimit, so a second publish without a new beginBlock writes nothing.
 */
#include "plugin/engine/CompressorMeterColumns.h"

#include "plugin/core/RuntimeStatus.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr double columnSeconds = 0.005;
    constexpr double fallbackSampleRate = 44100.0;
    constexpr double maxColumnSamples = 1.0e6;
    constexpr float floorDb = -60.0f;

    float toDb (float value) noexcept
    {
        // The negated comparison also sends NaN to the floor.
        if (! (value > 0.0f))
            return floorDb;
        return std::max (floorDb, 20.0f * std::log10 (value));
    }
}

void CompressorMeterColumns::prepare (double sampleRate) noexcept
{
    const auto rate = std::isfinite (sampleRate) && sampleRate > 0.0 ? sampleRate : fallbackSampleRate;
    samplesPerBin = std::max (1, static_cast<int> (std::nearbyint (std::min (rate * columnSeconds, maxColumnSamples))));
    carrySamples = 0;
    sampleLimit = 0;
    peakIn.fill (0.0f);
    gainRatio.fill (1.0f);
}

void CompressorMeterColumns::beginBlock (int numSamples) noexcept
{
    sampleLimit = std::max (0, numSamples);
    // With 240-sample columns, 100 carried samples and a block of 512, 612 / 240 + 1 gives 3:
    // columns 1 and 2 restart while column 0 keeps its carried values.
    const auto reached = std::min (numColumns, (carrySamples + sampleLimit) / std::max (1, samplesPerBin) + 1);
    for (int column = 1; column < reached; ++column)
    {
        peakIn[static_cast<size_t> (column)] = 0.0f;
        gainRatio[static_cast<size_t> (column)] = 1.0f;
    }
}

void CompressorMeterColumns::publish (RuntimeStatus& status, int track) noexcept
{
    if (track < 0 || track >= RuntimeStatus::numTracks || sampleLimit <= 0)
        return;

    const auto trackIndex = static_cast<size_t> (track);
    const auto perColumn = std::max (1, samplesPerBin);
    const auto finished = (sampleLimit + carrySamples) / perColumn;
    const auto published = std::min (finished, numColumns);

    auto& inputRing = status.meterInputDb[trackIndex];
    auto& gainRing = status.meterGainReductionDb[trackIndex];
    auto write = status.meterWriteIndex[trackIndex].load();
    write = write >= 0 && write < RuntimeStatus::meterColumns ? write : 0;

    for (int column = 0; column < published; ++column)
    {
        inputRing[static_cast<size_t> (write)].store (toDb (peakIn[static_cast<size_t> (column)]));
        gainRing[static_cast<size_t> (write)].store (toDb (gainRatio[static_cast<size_t> (column)]));
        write = (write + 1) % RuntimeStatus::meterColumns;
    }
    // The index moves only after the columns are stored, so a reader never meets an entry that is
    // still to be written.
    status.meterWriteIndex[trackIndex].exchange (write);

    // A block that fills every column leaves no slot with an unfinished one, so the remainder is
    // dropped instead of read past the end.
    if (finished >= numColumns)
    {
        carrySamples = 0;
        peakIn[0] = 0.0f;
        gainRatio[0] = 1.0f;
    }
    else
    {
        carrySamples = sampleLimit + carrySamples - published * perColumn;
        peakIn[0] = peakIn[static_cast<size_t> (published)];
        gainRatio[0] = gainRatio[static_cast<size_t> (published)];
    }
    sampleLimit = 0;
}
