#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

class RealtimeManager;

// One audio block into the host's buffer: the main playback with its chain and limiter, their
// tails, every voice through its track's voice chain into the limited voice bus, the metronome
// and drum machine, the capture monitor and the final clamp; then the per-track meters.
// Audio thread.
class BlockRenderer
{
public:
    explicit BlockRenderer (RealtimeManager& owner) noexcept : engine (owner) {}

    void renderBlock (juce::AudioBuffer<float>& output) noexcept;
    void renderAllTracks (juce::AudioBuffer<float>& output) noexcept;
    void renderDrumMachine (juce::AudioBuffer<float>& output) noexcept;
    void clampOutput (juce::AudioBuffer<float>& output) const noexcept;
    void processActiveTrackEffects (juce::AudioBuffer<float>& buffer, bool fed) noexcept;

private:
    RealtimeManager& engine;
};
