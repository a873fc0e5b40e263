#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

class RealtimeManager;
struct VoiceSlot;

// One audio block into the host's buffer: the main playback with its chain and limiter, their
// tails, every voice through its track's voice chain into the limited voice bus, the metronome
// and drum machine, the capture monitor and the final clamp; then the per-track meters.
// Audio thread; the voice tracks' chains run on the engine's chain workers beside it, and every
// step after them in track order, so the output is the single-thread path's bit for bit.
class BlockRenderer
{
public:
    explicit BlockRenderer (RealtimeManager& owner) noexcept : engine (owner) {}

    void renderBlock (juce::AudioBuffer<float>& output) noexcept;
    void renderAllTracks (juce::AudioBuffer<float>& output) noexcept;
    void renderDrumMachine (juce::AudioBuffer<float>& output) noexcept;
    void clampOutput (juce::AudioBuffer<float>& output) const noexcept;
    void processActiveTrackEffects (juce::AudioBuffer<float>& buffer, bool fed) noexcept;

    // A chain worker's task (or the audio thread's): the index-th chain offered this block.
    static void runChainTask (void* renderer, int index) noexcept;

private:
    bool chainRings (int track) const noexcept;
    bool jobOwnsAudio() const noexcept;
    // Renders one voice into the track buffer; true when its slot became free.
    bool renderVoice (VoiceSlot& slot, juce::AudioBuffer<float>& trackBuffer, int declickSamples) noexcept;
    void prepareVoiceChain (int track, bool hasVoices, bool tailGate) noexcept;
    // Moves the track's gain toward its target across the block while adding the track buffer
    // into the voice bus; false when nothing reached the bus.
    bool addTrackToBus (int track, bool hasVoices, const juce::AudioBuffer<float>& trackBuffer,
                        juce::AudioBuffer<float>& voiceBus, int declickSamples) noexcept;
    void idleVoiceBus() noexcept;
    void clearPublishedVoices() noexcept;
    int declickSamples() const noexcept;
    juce::AudioBuffer<float> trackView (int track) noexcept;

    static constexpr int maxTracks = 9;
    RealtimeManager& engine;
    // The block's chains in the order offered, and the track buffers' shape; set before each offer.
    std::array<int, maxTracks> chainTracks {};
    int chainChannels = 0;
    int chainSamples = 0;
};
