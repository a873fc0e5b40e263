#include "core/ProcessorFixture.h"
#include "plugin/engine/RealtimeManager.h"
#include "support/AudioThreadGuard.h"

using korvo::test::ProcessorFixture;

namespace
{
class EngineSyncTest : public ProcessorFixture
{
protected:
    void SetUp() override
    {
        makeProcessor().prepareToPlay (48000.0, 512);
        engine = processor->getRealtimeManager();
        ASSERT_NE (engine, nullptr);
    }

    // Points at 10, 20, ... 90 percent, ranked in list order; the unused entries rank last.
    static Model::ChopPoints ninePoints()
    {
        Model::ChopPoints points;
        points.analysisValid = true;
        for (int i = 0; i < numChopPoints; ++i)
        {
            points.points[(size_t) i].positionPercent = i < 9 ? 10.0 * (i + 1) : 100.0;
            points.points[(size_t) i].priority = i < 9 ? i + 1 : 1000;
        }
        return points;
    }

    RealtimeManager* engine = nullptr;
};

TEST_F (EngineSyncTest, ChopPositionsAreRebuiltOnlyWhenTheirSourcesChange)
{
    auto& p = *processor;
    auto& state = engine->getTrackEngineState (2);
    p.trackChopCount (2).store (4);
    p.setChopPoints (2, ninePoints());
    engine->syncFromProcessor();
    ASSERT_EQ (state.numChopPositions, 4);
    EXPECT_DOUBLE_EQ (state.chopPositions[3], 40.0);

    // A snapshot whose revision did not move is not read again.
    state.chopPositions[0] = -1.0;
    engine->syncFromProcessor();
    EXPECT_DOUBLE_EQ (state.chopPositions[0], -1.0);

    p.trackChopCount (2).store (6);
    engine->syncFromProcessor();
    EXPECT_EQ (state.numChopPositions, 6) << "a new chop count rebuilds the positions";
    EXPECT_DOUBLE_EQ (state.chopPositions[0], 10.0);

    Model::SavedChops pool;
    pool.count = 1;
    pool.chops[0].startPercent = 15.0;
    pool.chops[0].endPercent = 35.0;
    p.setSavedChops (2, pool);
    engine->syncFromProcessor();
    EXPECT_EQ (state.numChopPositions, 4) << "points inside a saved chop do not cut the track";
    EXPECT_DOUBLE_EQ (state.chopPositions[1], 40.0);
}

TEST_F (EngineSyncTest, SavedChopsAreCopiedWithTheOffsetsTheirPlaybackModeLetsThrough)
{
    auto& p = *processor;
    Model::SavedChops pool;
    pool.count = 3;
    for (int i = 0; i < 3; ++i)
    {
        auto& chop = pool.chops[(size_t) i];
        chop.playbackMode = i;
        chop.speedSemitoneOffset = 30.0f;
        chop.pitchSemitoneOffset = -30.0f;
        chop.bpmPlusMinusOffset = 200.0f;
        chop.volumeDbOffset = 20.0f;
    }
    p.setSavedChops (5, pool);
    engine->syncFromProcessor();

    const auto& state = engine->getTrackEngineState (5);
    ASSERT_EQ (state.numSavedChops, 3);
    struct Expected
    {
        float speed, pitch, tempo, volume;
        bool automated;
    };
    const Expected expected[] = { { 0.0f, -24.0f, 120.0f, 0.0f, false },
                                  { 24.0f, -24.0f, 120.0f, 12.0f, false },
                                  { 24.0f, -24.0f, 120.0f, 12.0f, true } };
    for (int mode = 0; mode < 3; ++mode)
    {
        const auto& copy = state.savedChops[(size_t) mode];
        const auto& e = expected[mode];
        EXPECT_FLOAT_EQ (copy.chop.speedSemitoneOffset, e.speed) << "mode " << mode;
        EXPECT_FLOAT_EQ (copy.chop.pitchSemitoneOffset, e.pitch) << "mode " << mode;
        EXPECT_FLOAT_EQ (copy.chop.bpmPlusMinusOffset, e.tempo) << "mode " << mode;
        EXPECT_FLOAT_EQ (copy.chop.volumeDbOffset, e.volume) << "mode " << mode;
        EXPECT_EQ (copy.automated, e.automated) << "mode " << mode;
    }
}

TEST_F (EngineSyncTest, ChopFramesBecomeStartAndEndPercentsAndTheRestIsCleared)
{
    auto& p = *processor;
    Model::ChopFrames frames;
    frames.count = 2;
    frames.frames[0].startPercent = 5.0;
    frames.frames[0].spanPercent = 10.0;
    frames.frames[1].startPercent = 50.0;
    frames.frames[1].spanPercent = 25.0;
    p.setChopFrames (1, frames);
    engine->syncFromProcessor();

    auto& state = engine->getTrackEngineState (1);
    ASSERT_EQ (state.numFrames, 2);
    EXPECT_DOUBLE_EQ (state.frames[1].startPercent, 50.0);
    EXPECT_DOUBLE_EQ (state.frames[1].endPercent, 75.0);

    frames.count = 1;
    p.setChopFrames (1, frames);
    engine->syncFromProcessor();
    EXPECT_EQ (state.numFrames, 1);
    EXPECT_DOUBLE_EQ (state.frames[1].endPercent, 0.0);
}

TEST_F (EngineSyncTest, ATaskQueuedBeforeTheBlockActsBeforeTheBlockReadsTheModel)
{
    auto& p = *processor;
    p.trackChopCount (0).store (3);
    ASSERT_TRUE (engine->queueTask ([&p] (RealtimeManager&) { p.trackChopCount (0).store (7); }));
    engine->syncFromProcessor();
    EXPECT_EQ (engine->getTrackEngineState (0).chopCount, 7);
}

TEST_F (EngineSyncTest, CopyingNewSnapshotsAllocatesNothing)
{
    auto& p = *processor;
    for (int t = 0; t < RealtimeManager::numTracks; ++t)
    {
        p.setChopPoints (t, ninePoints());
        Model::SavedChops pool;
        pool.count = Model::SavedChops::maxChops;
        p.setSavedChops (t, pool);
    }

    korvo::test::AudioThreadGuard guard;
    engine->syncFromProcessor();
    EXPECT_EQ (guard.allocations(), 0);
    EXPECT_EQ (guard.locks(), 0);
    EXPECT_EQ (engine->getTrackEngineState (8).numSavedChops, Model::SavedChops::maxChops);
}
} // namespace
