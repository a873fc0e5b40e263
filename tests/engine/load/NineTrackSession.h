#pragma once

#include "engine/TestMusic.h"
#include "plugin/core/PluginProcessor.h"
#include "plugin/engine/RealtimeManager.h"

#include <cstdint>

namespace korvo::test
{
// Nine tracks of seconds of music as a host's user sets them up for playing: speed and pitch set
// on each, the given rack, one saved chop each, tracks 1..8 polyphonic, gate trigger mode.
inline void giveNineTracks (PluginProcessor& p, RealtimeManager& engine, const Model::EffectsRack& rack, int seconds)
{
    for (int t = 0; t < RealtimeManager::numTracks; ++t)
    {
        auto& state = engine.getTrackEngineState (t);
        state.recordedBuffer.setSize (2, seconds * 48000);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < state.recordedBuffer.getNumSamples(); ++i)
                state.recordedBuffer.setSample (c, i, music (c, i + 1000 * t));
        state.recordedLength.store (state.recordedBuffer.getNumSamples());
        state.sourceSampleRate = 48000.0f;
        p.trackSpeed (t).store ((float) (t % 3) - 0.5f);
        p.trackPitch (t).store ((float) (t % 4) - 2.0f);
        p.trackIsPolyphonic (t).store (t != 0);
        p.trackTriggerMode (t).store (1);
        p.setEffectsRack (t, rack);
        Model::SavedChops pool;
        pool.count = 1;
        pool.chops[0].id = 0;
        pool.chops[0].startPercent = 5.0 + t;
        pool.chops[0].endPercent = 80.0 + t;
        p.setSavedChops (t, pool);
    }
}

// Every key (or the first keys of them) retriggered on each sixteenth at 120 BPM (a note-off,
// then a note-on at the same offset) that falls in the block starting at position.
inline void retriggerEverySixteenth (juce::MidiBuffer& midi, std::int64_t position, int blockSize,
                                     int keys = RealtimeManager::numTracks)
{
    constexpr int sixteenth = 6000;
    const auto into = (int) (position % sixteenth);
    const auto next = into == 0 ? 0 : sixteenth - into;
    if (next >= blockSize)
        return;
    for (int k = 0; k < keys; ++k)
    {
        if (position > 0)
            midi.addEvent (juce::MidiMessage::noteOff (1, 60 + k), next);
        midi.addEvent (juce::MidiMessage::noteOn (1, 60 + k, 0.8f), next);
    }
}
} // namespace korvo::test
