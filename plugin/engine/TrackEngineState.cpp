/*
 * Sets up and tears down a track's engine record and counts the audio buffers it holds.
 */
#include "plugin/engine/TrackEngineState.h"

#include "plugin/dsp/effects/EffectsChain.h"
#include "plugin/dsp/effects/reverbs/FilteredTrackReverb.h"
#include "plugin/dsp/effects/reverbs/TrackReverb.h"
#include "plugin/dsp/stretch/TrackStretcher.h"

// Defined here because the header only forward-declares the classes its unique_ptr members own.
TrackEngineState::TrackEngineState() = default;

int TrackEngineState::countHeldAudioBuffers() const noexcept
{
    // Either dimension is enough: 2 channels of 0 samples still count as one.
    const auto holds = [] (const juce::AudioBuffer<float>& buffer) { return buffer.getNumChannels() > 0 || buffer.getNumSamples() > 0 ? 1 : 0; };
    // The workBuffers are not counted.
    auto held = holds (originalBuffer) + holds (recordedBuffer);
    for (const auto& source : stemSources)
        held += holds (source);
    return held;
}

// Processing objects go first, then the source buffers, the reverse of how they were built.
TrackEngineState::~TrackEngineState()
{
    effectsChain.reset();
    filteredReverb.reset();
    reverb.reset();
    stretcher.reset();
}
