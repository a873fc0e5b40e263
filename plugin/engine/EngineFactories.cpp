/*
 * Creates the engine's processing objects on the heap and passes sole ownership to the caller, so
 * that code holding only the forward declarations can ask for them.
 */
#include "plugin/engine/EngineFactories.h"

#include "plugin/dsp/effects/EffectsChain.h"
#include "plugin/dsp/effects/reverbs/FilteredTrackReverb.h"
#include "plugin/dsp/effects/dynamics/PeakLimiter.h"
#include "plugin/dsp/effects/reverbs/TrackReverb.h"
#include "plugin/dsp/stretch/TrackStretcher.h"

std::unique_ptr<TrackStretcher> makeStretcher (std::uint32_t seed, int channels, float sampleRate)
{
    return std::make_unique<TrackStretcher> (seed, channels, sampleRate);
}

std::unique_ptr<TrackReverb> makeTrackReverb()
{
    return std::make_unique<TrackReverb>();
}

std::unique_ptr<FilteredTrackReverb> makeFilteredTrackReverb()
{
    return std::make_unique<FilteredTrackReverb>();
}

std::unique_ptr<EffectsChain> makeEffectsChain()
{
    return std::make_unique<EffectsChain>();
}

std::unique_ptr<PeakLimiter> makeOutputLimiter()
{
    auto limiter = std::make_unique<PeakLimiter> (5.0);
    // A starting layout of 44.1 kHz stereo; the engine's first synchronisation prepares the
    // limiter again at the host's own rate and channel count.
    limiter->prepare (44100.0, 2);
    return limiter;
}
