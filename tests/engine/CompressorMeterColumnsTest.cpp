/*
 * Checks how compressor activity is gathered into columns of about five milliseconds and handed to
 * a ring of decibel values per track. A block passes through beginBlock, which sets how many
 * samples are pending, then recording, which fills peakIn and gainRatio, then publish, which
 * writes the finished columns to the status and advances that track's write index. Samples of an
 * unfinished column are kept as carrySamples, so each block depends on the one before. Two tests
 * write peakIn and gainRatio directly instead of recording, to get exact column values.
 */
#include "plugin/engine/CompressorMeterColumns.h"
#include "plugin/core/RuntimeStatus.h"
#include "plugin/dsp/effects/dynamics/CompressorUnit.h"
#include "support/AudioThreadGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using korvo::test::AudioThreadGuard;

namespace
{
    // GoogleTest builds a new fixture for every test, so write indices and carried samples do not
    // leak from one test to the next.
    struct MeterFixture : ::testing::Test
    {
        std::unique_ptr<RuntimeStatus> status = std::make_unique<RuntimeStatus>();
        CompressorMeterColumns meters;

        float inputDb (int track, int column) const
        {
            return status->meterInputDb[static_cast<size_t> (track)][static_cast<size_t> (column)].load();
        }

        float gainDb (int track, int column) const
        {
            return status->meterGainReductionDb[static_cast<size_t> (track)][static_cast<size_t> (column)].load();
        }

        // The ring slot the next column goes to, one past the newest column.
        int writeIndex (int track) const { return status->meterWriteIndex[static_cast<size_t> (track)].load(); }

        // Feeds numSamples of a constant input through a compressor stage that scales it by ratio.
        void record (int numSamples, float input, float ratio, int blockOffset = 0)
        {
            juce::AudioBuffer<float> in (1, numSamples), out (1, numSamples);
            for (int i = 0; i < numSamples; ++i)
            {
                in.setSample (0, i, input);
                out.setSample (0, i, input * ratio);
            }
            CompressorActivity& activity = meters; // what the effects chain holds
            CompressorUnit::recordActivity (activity, juce::dsp::AudioBlock<const float> (in),
                                            juce::dsp::AudioBlock<const float> (out), 1, blockOffset);
        }
    };
}

TEST_F (MeterFixture, prepareSizesFiveMillisecondColumnsAndEmptiesThem)
{
    struct Case { double rate; int columnSamples; };
    // Five milliseconds at 44100 Hz are 220.5 samples and the fraction is dropped. At 100 Hz the
    // 0.5 is raised to 1, as a column needs at least one sample; zero, negative and NaN rates give
    // the 44100 Hz size.
    const Case cases[] = { { 44100.0, 220 }, { 48000.0, 240 }, { 96000.0, 480 }, { 22050.0, 110 },
                           { 100.0, 1 }, { 0.0, 220 }, { -5.0, 220 }, { std::nan (""), 220 } };
    for (const auto& c : cases)
    {
        // Stale values go in before each case, so the checks below pass only if prepare itself
        // resets them. An empty column has peak 0 and ratio 1, meaning no gain reduction.
        meters.peakIn.fill (0.8f);
        meters.gainRatio.fill (0.3f);
        meters.carrySamples = 17;
        meters.sampleLimit = 99;
        meters.prepare (c.rate);
        EXPECT_EQ (meters.samplesPerBin, c.columnSamples) << c.rate;
        EXPECT_EQ (meters.carrySamples, 0);
        EXPECT_EQ (meters.sampleLimit, 0);
        for (int i = 0; i < CompressorMeterColumns::numColumns; ++i)
        {
            ASSERT_EQ (meters.peakIn[static_cast<size_t> (i)], 0.0f);
            ASSERT_EQ (meters.gainRatio[static_cast<size_t> (i)], 1.0f);
        }
    }
}

TEST_F (MeterFixture, anUnfinishedColumnIsCarriedIntoTheNextBlock)
{
    meters.prepare (1000.0); // 5 samples a column
    // Twelve samples make two full columns, which take slots 510 and 511, and leave two samples
    // over.
    status->meterWriteIndex[2].store (510);

    meters.beginBlock (12);
    record (12, 0.5f, 0.5f);
    meters.publish (*status, 2);

    EXPECT_NEAR (inputDb (2, 510), -6.0206f, 1.0e-3f);
    EXPECT_NEAR (gainDb (2, 511), -6.0206f, 1.0e-3f);
    EXPECT_EQ (writeIndex (2), 0) << "the ring wraps";
    EXPECT_EQ (meters.carrySamples, 2);
    EXPECT_EQ (meters.sampleLimit, 0);

    // The 2 carried samples and these 8 fill exactly two columns; the first mixes 2 samples at 0.5
    // with 3 at 1.0, so its peak is 1.0, or 0 dB.
    meters.beginBlock (8);
    record (8, 1.0f, 1.0f);
    meters.publish (*status, 2);

    EXPECT_EQ (writeIndex (2), 2);
    EXPECT_NEAR (inputDb (2, 0), 0.0f, 1.0e-5f) << "the carried column takes the louder input of both blocks";
    EXPECT_NEAR (inputDb (2, 1), 0.0f, 1.0e-5f);
    EXPECT_NEAR (gainDb (2, 1), 0.0f, 1.0e-5f);
    EXPECT_EQ (meters.carrySamples, 0);
}

TEST_F (MeterFixture, aBlockOfTwoHundredColumnsPublishesOneHundredTwentyEightAndRestartsEmpty)
{
    meters.prepare (48000.0);
    meters.carrySamples = 30;
    // With the 30 carried samples this makes 200 full columns and 17 samples over, more than one
    // publish hands on.
    meters.beginBlock (200 * 240 + 17 - 30);
    for (int i = 0; i < CompressorMeterColumns::numColumns; ++i)
    {
        // Peaks run from 0 to -49 dB, above the -60 dB floor; the zero ratio in column 5 has no
        // finite decibel value and must land on the floor.
        meters.peakIn[static_cast<size_t> (i)] = std::pow (10.0f, -static_cast<float> (i % 50) / 20.0f);
        meters.gainRatio[static_cast<size_t> (i)] = i == 5 ? 0.0f : 0.5f;
    }
    status->meterWriteIndex[8].store (500);

    AudioThreadGuard guard;
    meters.publish (*status, 8);
    EXPECT_EQ (guard.allocations(), 0);
    EXPECT_EQ (guard.locks(), 0);

    EXPECT_EQ (writeIndex (8), (500 + 128) % 512);
    for (int i = 0; i < 128; ++i)
    {
        const auto column = (500 + i) % 512;
        EXPECT_NEAR (inputDb (8, column), -static_cast<float> (i % 50), 1.0e-3f) << i;
        EXPECT_NEAR (gainDb (8, column), i == 5 ? -60.0f : -6.0206f, 1.0e-3f) << i;
    }
    // The 17 leftover samples are dropped here, not carried.
    EXPECT_EQ (meters.carrySamples, 0);
    EXPECT_EQ (meters.peakIn[0], 0.0f);
    EXPECT_EQ (meters.gainRatio[0], 1.0f);

    // Three full columns use indices 0 to 2, and index 3 must be empty too, since the next
    // unfinished column starts there.
    meters.beginBlock (240 * 3);
    for (int i = 1; i <= 3; ++i)
    {
        EXPECT_EQ (meters.peakIn[static_cast<size_t> (i)], 0.0f) << "a column the block reaches restarts empty";
        EXPECT_EQ (meters.gainRatio[static_cast<size_t> (i)], 1.0f);
    }
    EXPECT_NE (meters.peakIn[4], 0.0f) << "columns beyond the block are left for later";
}

TEST_F (MeterFixture, levelsBelowTheFloorAndTracksOutsideTheRangeAndEmptyBlocks)
{
    meters.prepare (1000.0);
    meters.beginBlock (15);
    // 1.0e-5 is -100 dB and the ratio 0.0005 about -66 dB, so both are raised to -60.
    meters.peakIn[0] = 1.0e-5f;
    meters.peakIn[1] = -0.5f;
    meters.peakIn[2] = 2.0f;
    meters.gainRatio[0] = 0.0005f;

    meters.publish (*status, 9);
    meters.publish (*status, -1);
    EXPECT_EQ (meters.sampleLimit, 15) << "a track outside 0..8 leaves the block to be published";

    meters.publish (*status, 0);
    EXPECT_EQ (inputDb (0, 0), -60.0f);
    EXPECT_EQ (inputDb (0, 1), -60.0f);
    EXPECT_NEAR (inputDb (0, 2), 6.0206f, 1.0e-3f) << "levels above full scale are not cut";
    EXPECT_EQ (gainDb (0, 0), -60.0f);
    EXPECT_EQ (writeIndex (0), 3);

    meters.publish (*status, 0);
    EXPECT_EQ (writeIndex (0), 3) << "an empty block publishes nothing";
}
