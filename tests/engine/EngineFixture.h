#pragma once

#include "core/ProcessorFixture.h"
#include "plugin/engine/RealtimeManager.h"
#include "plugin/jobs/BackgroundJobs.h"
#include "plugin/jobs/TrackAudioAccess.h"

#include <cmath>

namespace korvo::test
{
// A processor prepared as a host prepares it (48 kHz, 512-sample blocks), with its engine after
// the first synchronisation, which built every processing object.
class EngineFixture : public ProcessorFixture
{
protected:
    void SetUp() override
    {
        // A host sets the rate and block size before it prepares, and the callback reads them back.
        auto& p = makeProcessor();
        p.setRateAndBufferSizeDetails (48000.0, 512);
        p.prepareToPlay (48000.0, 512);
        engine = processor->getRealtimeManager();
        ASSERT_NE (engine, nullptr);
    }

    // Audio for a track as an import leaves it: a 220 Hz tone at half scale, one second by default.
    void giveAudio (int track, int samples = 48000)
    {
        auto& state = engine->getTrackEngineState (track);
        state.recordedBuffer.setSize (2, samples);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < samples; ++i)
                state.recordedBuffer.setSample (c, i, 0.5f * (float) std::sin (2.0 * 3.141592653589793 * 220.0 * i / 48000.0));
        state.recordedLength.store (samples);
        state.sourceSampleRate = 48000.0f;
        TrackAudioAccess::publish (state, engine->jobs().publishedAudio[(size_t) track]);
    }

    // A pool of count saved chops, chop i over [i, i + 1) percent.
    static Model::SavedChops savedChops (int count)
    {
        Model::SavedChops pool;
        pool.count = count;
        for (int i = 0; i < count; ++i)
        {
            pool.chops[(size_t) i].id = i;
            pool.chops[(size_t) i].startPercent = i;
            pool.chops[(size_t) i].endPercent = i + 1;
        }
        return pool;
    }

    RealtimeManager* engine = nullptr;
};
} // namespace korvo::test
