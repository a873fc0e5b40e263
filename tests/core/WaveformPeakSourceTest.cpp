/*
 * Checks how audio samples become minimum and maximum pairs for drawing a waveform, and how the
 * object holding them passes them on. computePeakPairs does the plain calculation, while
 * WaveformPeakSource keeps a row of pairs, a dirty flag and a playhead. The tests take the
 * source's lock before they read peaks or flags, and taking a flag also clears it. The playhead
 * goes another way: postPlayhead leaves a position without locking, and applyPendingPlayhead later
 * turns it into a fraction and a bar.
 */
#include "plugin/core/WaveformPeakSource.h"

#include "support/AudioThreadGuard.h"

#include <gtest/gtest.h>

namespace
{
// Sample i has the size i + 1, so a peak tells which sample it came from. Channels after the first
// are negated, which makes the minimum come from them and the maximum from channel 0.
juce::AudioBuffer<float> rampBuffer (int channels, int samples)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (c, i, static_cast<float> (i + 1) * (c == 0 ? 1.0f : -1.0f));
    return buffer;
}

std::vector<WaveformPeak> copyPeaks (WaveformPeakSource& source)
{
    // The returned vector is built before the lock is released, so callers can look at the copy
    // without holding it.
    const juce::ScopedLock guard (source.getLock());
    return { source.getPeaks().begin(), source.getPeaks().end() };
}
} // namespace

// Ten samples in three bins give 10 / 3 = 3 for each, so the bins cover 1..3, 4..6 and 7..10, the
// last one with the extra sample.
TEST (ComputePeakPairs, BinsTakeIntegerSharesAndTheLastTakesTheRest)
{
    // Channel 0 holds 1..10, channel 1 holds -1..-10.
    const auto pairs = computePeakPairs (rampBuffer (2, 10), 3);
    ASSERT_EQ (pairs.size(), 3u);
    EXPECT_EQ (pairs[0].min, -3.0f);
    EXPECT_EQ (pairs[0].max, 3.0f);
    EXPECT_EQ (pairs[1].min, -6.0f);
    EXPECT_EQ (pairs[1].max, 6.0f);
    EXPECT_EQ (pairs[2].min, -10.0f);
    EXPECT_EQ (pairs[2].max, 10.0f);

    // With fewer samples than bins the share is 1000 / 1403 = 0, so the bins before the last stay
    // at zero and the last covers the whole buffer.
    const auto sparse = computePeakPairs (rampBuffer (1, 1000), 1403);
    ASSERT_EQ (sparse.size(), 1403u);
    for (std::size_t i = 0; i + 1 < sparse.size(); ++i)
        ASSERT_TRUE (sparse[i].min == 0.0f && sparse[i].max == 0.0f) << "bin " << i;
    EXPECT_EQ (sparse.back().max, 1000.0f);
}

TEST (ComputePeakPairs, BothEdgesStartAtZero)
{
    juce::AudioBuffer<float> buffer (2, 8);
    // Zero counts as part of each bin: a constant 0.5 gives 0 to 0.5, and a constant -0.25 gives
    // -0.25 to 0.
    for (const auto& [value, expectedMin, expectedMax] : { std::tuple { 0.5f, 0.0f, 0.5f },
                                                           std::tuple { -0.25f, -0.25f, 0.0f } })
    {
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), value, 8);
        const auto pairs = computePeakPairs (buffer, 2);
        ASSERT_EQ (pairs.size(), 2u);
        EXPECT_EQ (pairs[0].min, expectedMin);
        EXPECT_EQ (pairs[0].max, expectedMax);
    }

    // No bins and no samples both give an empty result, not a row of zero pairs.
    EXPECT_TRUE (computePeakPairs (buffer, 0).empty());
    EXPECT_TRUE (computePeakPairs (juce::AudioBuffer<float> (2, 0), 4).empty());
}

TEST (WaveformPeakSource, ComputeRangeStopsAtTheBufferAndIgnoresEmptyRanges)
{
    WaveformPeakSource source;
    EXPECT_EQ (source.getNumBins(), 1403);

    const auto buffer = rampBuffer (1, 14030);
    // The start is 12627 and the end is cut to 14030, which leaves 1403 samples, one for each bin.
    // The first bin therefore holds sample 12627, whose value is 12628.
    source.computeRange (buffer, 14030 - 1403, 1'000'000);
    auto peaks = copyPeaks (source);
    ASSERT_EQ (peaks.size(), 1403u);
    EXPECT_EQ (peaks.front().max, static_cast<float> (14030 - 1403 + 1));
    EXPECT_EQ (peaks.back().max, 14030.0f);

    {
        const juce::ScopedLock guard (source.getLock());
        // Taking the flag clears it, so the check below can tell whether the two empty ranges set
        // it again.
        EXPECT_TRUE (source.takeDirty());
    }
    source.computeRange (buffer, 500, 500);
    // This range starts past the end of the buffer, so nothing is left of it after the cut; the
    // old peaks stay.
    source.computeRange (buffer, 20000, 30000);
    {
        const juce::ScopedLock guard (source.getLock());
        EXPECT_FALSE (source.takeDirty());
    }
    EXPECT_EQ (copyPeaks (source).back().max, 14030.0f);
}

TEST (WaveformPeakSource, SetPeaksResizesAndClearMarksDirty)
{
    WaveformPeakSource source;
    // The row goes from three pairs to one and then to two, so both shrinking and growing must
    // leave the right size and no old pairs.
    source.setPeaks ({ { -1.0f, 1.0f }, { -2.0f, 2.0f }, { -3.0f, 3.0f } });
    source.setPeaks ({ { -4.0f, 4.0f } });
    auto peaks = copyPeaks (source);
    ASSERT_EQ (peaks.size(), 1u);
    EXPECT_EQ (peaks[0].max, 4.0f);

    source.setPeaks ({ { -5.0f, 5.0f }, { -6.0f, 6.0f } });
    peaks = copyPeaks (source);
    ASSERT_EQ (peaks.size(), 2u);
    EXPECT_EQ (peaks[1].min, -6.0f);

    {
        const juce::ScopedLock guard (source.getLock());
        // The flag set by setPeaks is dropped here, so the one found later must come from clear().
        source.takeDirty();
    }
    source.clear();
    const juce::ScopedLock guard (source.getLock());
    EXPECT_TRUE (source.takeDirty());
    EXPECT_TRUE (source.getPeaks().empty());
}

TEST (WaveformPeakSource, RepeatedUpdateOfTheSameSizeAllocatesNothing)
{
    WaveformPeakSource source;
    const std::vector<WaveformPeak> first (1403, WaveformPeak { -0.5f, 0.5f });
    const std::vector<WaveformPeak> second (1403, WaveformPeak { -0.25f, 0.25f });
    // The first call may allocate room for 1403 pairs, so it runs before the guard starts; the
    // second must reuse that room.
    source.setPeaks (first);

    korvo::test::AudioThreadGuard guard;
    source.setPeaks (second);
    EXPECT_EQ (guard.allocations(), 0);
}

TEST (WaveformPeakSource, PlayheadTakesTheLatestPostOnce)
{
    WaveformPeakSource source;
    const juce::ScopedLock guard (source.getLock());

    source.applyPendingPlayhead();
    EXPECT_EQ (source.getPlayheadBar(), -1) << "nothing posted yet";

    source.postPlayhead (100.0, 1000.0);
    // The later post replaces the earlier one: 500 / 1000 = 0.5, and 1402 * 0.5 = 701. The factor
    // is the last bar's index, so a fraction of 1 falls on the last bar.
    source.postPlayhead (500.0, 1000.0);
    source.applyPendingPlayhead();
    EXPECT_EQ (source.getPlayheadBar(), static_cast<int> (1402 * 0.5f));
    EXPECT_TRUE (source.takePlayheadMoved());

    // Nothing was posted since the last apply, so the position is not taken a second time.
    source.applyPendingPlayhead();
    EXPECT_FALSE (source.takePlayheadMoved());

    source.postPlayhead (500.0, 1000.0);
    source.applyPendingPlayhead();
    EXPECT_FALSE (source.takePlayheadMoved()) << "same position, same bar";

    // A position past the end is held at a fraction of 1, not 5, and a length of zero gives 0
    // instead of a division by zero.
    source.postPlayhead (5000.0, 1000.0);
    source.applyPendingPlayhead();
    EXPECT_EQ (source.getPlayheadFraction(), 1.0f);
    source.postPlayhead (10.0, 0.0);
    source.applyPendingPlayhead();
    EXPECT_EQ (source.getPlayheadFraction(), 0.0f);
    EXPECT_EQ (source.getPlayheadBar(), 0);
}

TEST (WaveformPeakSource, PostingThePlayheadIsRealTimeSafe)
{
    // The source is built before the guard, so what its construction allocates is not counted; the
    // posts pile up without an apply in between.
    WaveformPeakSource source;
    korvo::test::AudioThreadGuard guard;
    for (int i = 0; i < 16; ++i)
        source.postPlayhead (i * 64.0, 1024.0);
    EXPECT_EQ (guard.allocations(), 0);
    EXPECT_EQ (guard.locks(), 0);
}
