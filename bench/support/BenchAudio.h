#pragma once

#include "plugin/core/PluginProcessor.h"
#include "plugin/engine/RealtimeManager.h"
#include "plugin/jobs/BackgroundJobs.h"
#include "plugin/jobs/TrackAudioAccess.h"

#include <cmath>

// A processor past its start-up, prepared as a host prepares it (48 kHz, 512-sample blocks).
inline void prepareAsHost (PluginProcessor& processor)
{
    processor.runtimeStatus.startupPending.exchange (false);
    processor.setRateAndBufferSizeDetails (48000.0, 512);
    processor.prepareToPlay (48000.0, 512);
}

// A prepared processor's track holding samples of a stereo tone at half scale, published as an
// import publishes it so that the interface reads it.
inline void giveToneTrack (PluginProcessor& processor, int track, int samples)
{
    auto* engine = processor.getRealtimeManager();
    auto& state = engine->getTrackEngineState (track);
    state.recordedBuffer.setSize (2, samples);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < samples; ++i)
            state.recordedBuffer.setSample (c, i, 0.5f * (float) std::sin (0.0288 * i));
    state.recordedLength.store (samples);
    TrackAudioAccess::publish (state, engine->jobs().publishedAudio[(size_t) track]);
}
