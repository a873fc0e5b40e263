#include "plugin/engine/TrackEngineState.h"

#include "plugin/dsp/effects/EffectsChain.h"
#include "plugin/dsp/effects/FilteredTrackReverb.h"
#include "plugin/dsp/effects/TrackReverb.h"
#include "plugin/dsp/stretch/TrackStretcher.h"

TrackEngineState::TrackEngineState() = default;

// Processing objects go first, then the source buffers, the reverse of how they were built.
TrackEngineState::~TrackEngineState()
{
    effectsChain.reset();
    filteredReverb.reset();
    reverb.reset();
    stretcher.reset();
}
