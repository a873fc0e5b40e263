/*
 * Keeps a room reverb's settings and a cleared work buffer, and passes settings and resets on to
 * the tank only while one exists.
 */
#include "plugin/dsp/effects/reverbs/TrackReverb.h"

#include <algorithm>

TrackReverb::TrackReverb() = default;

juce::Reverb::Parameters TrackReverb::currentParameters() const noexcept
{
    juce::Reverb::Parameters parameters;
    parameters.roomSize = roomSize;
    parameters.damping = damping;
    parameters.wetLevel = 1.0f;
    parameters.dryLevel = 1.0f;
    parameters.width = width;
    parameters.freezeMode = freezeMode;
    return parameters;
}

void TrackReverb::updateParameters()
{
    if (tank.has_value())
        tank->setParameters (currentParameters());
}

void TrackReverb::prepare (double newSampleRate, int blockSize, int numChannels)
{
    sampleRate = (float) newSampleRate;

    // Zero or negative sizes become 1, so the buffer has at least one channel and one sample. It
    // is resized only when its shape changes, but cleared on every call.
    const auto channels = std::max (1, numChannels);
    const auto samples = std::max (1, blockSize);
    if (workBuffer.getNumChannels() != channels || workBuffer.getNumSamples() != samples)
        workBuffer.setSize (channels, samples);
    workBuffer.clear();
    updateParameters();
}

void TrackReverb::reset()
{
    if (tank.has_value())
        tank->reset();
    workBuffer.clear();
}
