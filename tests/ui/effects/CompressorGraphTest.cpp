/*
 * Drives the compressor's activity graph by hand: the tests fill one track's meter ring in the
 * runtime status, give the graph its track and settings with setState, and call poll to make it
 * read. What it then holds, such as its points, held reduction and output line, is compared with
 * numbers worked out from the ring. One test fills the ring from a running compressor through the
 * meter instead, and the last covers visibility, also inside the rack section.
 */
#include "ui/effects/RackFixture.h"

#include "dsp/effects/ChainTestHelpers.h"
#include "plugin/engine/CompressorMeterColumns.h"

using namespace korvo::test;

namespace
{
class CompressorGraphTest : public RackFixture
{
protected:
    static constexpr int track = 4;

    void SetUp() override
    {
        // The graph is built from the fixture's section and model, so the fixture goes first here
        // and last in TearDown.
        RackFixture::SetUp();
        graph = std::make_unique<CompressorActivityGraph> (*section, status());
        graph->setBounds (0, 0, 380, 150);
    }

    void TearDown() override
    {
        graph.reset();
        RackFixture::TearDown();
    }

    RuntimeStatus& status() { return model().runtimeStatus; }

    // Appends points as the engine does: the values first, the write index last.
    void writePoints (int count, float inputDb, float gainDb)
    {
        // Continues from the stored index, so successive calls append. In the ring of 512, a point
        // put in slot 511 moves the index on to 0.
        auto write = status().meterWriteIndex[track].load();
        for (int i = 0; i < count; ++i)
        {
            status().meterInputDb[track][(size_t) write].store (inputDb);
            status().meterGainReductionDb[track][(size_t) write].store (gainDb);
            write = (write + 1) % RuntimeStatus::meterColumns;
        }
        status().meterWriteIndex[track].store (write);
    }

    std::unique_ptr<CompressorActivityGraph> graph;
};
} // namespace

TEST_F (CompressorGraphTest, TheNewestPointsAreCopiedOldestFirstAcrossTheRingsEnd)
{
    graph->setState (track, -18.0f, 0.0f, 1.0f, true);
    for (int i = 0; i < RuntimeStatus::meterColumns; ++i)
        status().meterInputDb[track][(size_t) i].store (-(float) i / 10.0f);
    // The index names the next slot to write, so slot 2 is the newest. A graph 300 pixels wide
    // takes one point per pixel and starts at 3 - 300 + 512 = 215; slot 511 is then point 296, and
    // slot 0 follows it.
    status().meterWriteIndex[track].store (3);

    graph->setSize (300, 150);
    graph->poll();
    ASSERT_EQ (graph->getPointCount(), 300);
    EXPECT_FLOAT_EQ (graph->inputAt (0), -21.5f) << "slot 215";
    EXPECT_FLOAT_EQ (graph->inputAt (296), -51.1f) << "slot 511";
    EXPECT_FLOAT_EQ (graph->inputAt (299), -0.2f) << "slot 2, the newest";

    // Wider than the ring: 511 points.
    graph->setSize (600, 150);
    writePoints (1, -10.0f, 0.0f);
    graph->poll();
    EXPECT_EQ (graph->getPointCount(), 511);
    EXPECT_FLOAT_EQ (graph->inputAt (510), -10.0f);

    // No new point, no work and no repaint.
    const auto repaints = graph->getRepaintRequests();
    graph->poll();
    EXPECT_EQ (graph->getRepaintRequests(), repaints);

    // Another track empties the graph until its own ring is read.
    graph->setState (2, -18.0f, 0.0f, 1.0f, true);
    EXPECT_EQ (graph->getPointCount(), 0);
}

TEST_F (CompressorGraphTest, TheHeldReductionTakesTheDeepestNewPointAndReleasesSlowly)
{
    graph->setState (track, -18.0f, 0.0f, 1.0f, true);
    writePoints (8, -6.0f, -2.0f);
    writePoints (2, -6.0f, -6.0f);
    graph->poll();
    // All ten points arrive in one read and the deepest counts: -6 over the earlier -2.
    EXPECT_FLOAT_EQ (graph->getHeldReduction(), -6.0f);

    for (int read = 1; read <= 5; ++read)
    {
        // Four fresh points without reduction per read let the held value rise by 0.3 dB, from -6
        // to -4.5 after the fifth.
        writePoints (4, -30.0f, 0.0f);
        graph->poll();
        EXPECT_NEAR (graph->getHeldReduction(), -6.0f + 0.3f * (float) read, 1e-5);
    }
}

TEST_F (CompressorGraphTest, TheOutputLineIsTheInputLessTheReductionWithMakeupAndMix)
{
    writePoints (3, -12.0f, -6.0f);
    // Worked out like the point before it, this one would come to about -64 dB, under the
    // display's floor of -60 dB.
    writePoints (1, -60.0f, -20.0f);
    graph->setState (track, -18.0f, 6.0f, 0.5f, true);
    graph->poll();
    const auto n = graph->getPointCount();
    // Half of a signal lowered by 6 dB and raised by 6 dB again, plus half of the dry signal.
    const auto v = std::pow (10.0f, -6.0f / 20.0f) * 0.5f * std::pow (10.0f, 6.0f / 20.0f) + 0.5f;
    // The 6 dB down and 6 dB up cancel, so v is 0.5 + 0.5 = 1 and the output equals the -12 dB
    // input.
    EXPECT_NEAR (graph->outputAt (n - 2), -12.0f + 20.0f * std::log10 (v), 1e-4);
    EXPECT_FLOAT_EQ (graph->outputAt (n - 1), -60.0f) << "silence stays at the bottom whatever the gain";
    // The 66 dB from bottom to top span 142 pixels, which leaves 4 pixels free at each edge of the
    // 150 pixel height.
    EXPECT_FLOAT_EQ (graph->yForDb (-60.0f), 4.0f + 142.0f);
    EXPECT_FLOAT_EQ (graph->yForDb (6.0f), 4.0f);
}

TEST_F (CompressorGraphTest, ItFollowsTheCompressorsOwnGainReductionThroughTheMeter)
{
    // A steady tone 12 dB over a -24 dB threshold at 4:1 settles 9 dB down.
    auto chain = effects_test::preparedChain (effects_test::rackWithOnly (EffectTypes::compressor, [] (Model::EffectsRack& r) {
                                                  r.CompressorThresholdDb = -24.0f;
                                                  r.CompressorRatio = 4.0f;
                                                  r.CompressorAttackMs = 1.0f;
                                                  r.CompressorReleaseMs = 50.0f;
                                              }),
                                              48000.0, 512, 2);
    CompressorMeterColumns meter;
    meter.prepare (48000.0);
    chain->setCompressorActivity (&meter);

    juce::AudioBuffer<float> block (2, 512);
    // 200 blocks last about 2.1 s, long against the 1 ms attack, so the gain has settled. 0.25119
    // is -12 dB, and b * 512 + i keeps the sine's phase running from block to block.
    for (int b = 0; b < 200; ++b)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                block.setSample (ch, i, 0.25119f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * (b * 512 + i) / 48000.0));
        // The meter is opened for the block before the chain runs with it attached, and published
        // into this track's ring afterwards.
        meter.beginBlock (512);
        chain->process (block);
        meter.publish (status(), track);
    }

    graph->setState (track, -24.0f, 0.0f, 1.0f, true);
    graph->poll();
    const auto n = graph->getPointCount();
    ASSERT_GT (n, 100);
    EXPECT_NEAR (graph->inputAt (n - 1), -12.0f, 0.5f);
    EXPECT_NEAR (graph->gainAt (n - 1), -9.0f, 1.0f);
    EXPECT_NEAR (graph->getHeldReduction(), graph->gainAt (n - 1), 0.5f);
}

TEST_F (CompressorGraphTest, ItPollsOnlyWhileVisible)
{
    graph->setVisible (true);
    EXPECT_TRUE (graph->isPolling());
    writePoints (50, -20.0f, -3.0f);
    graph->poll();
    EXPECT_GT (graph->getPointCount(), 0);
    graph->setVisible (false);
    EXPECT_FALSE (graph->isPolling());
    EXPECT_EQ (graph->getPointCount(), 0) << "hiding empties the history";

    // In the section, the graph shows and polls with the compressor only.
    select (EffectTypes::compressor);
    EXPECT_TRUE (section->getCompressorGraph().isPolling());
    select (EffectTypes::delay);
    EXPECT_FALSE (section->getCompressorGraph().isPolling());
}
