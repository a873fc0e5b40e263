#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

class RealtimeManager;
struct StemTrackResult;
struct TrackEngineState;

// The audio-thread side of a track's stem sources: the playing audio trades places with one of
// six sources (full mix, the four stems, a combination) by exchanging buffers, never by copying,
// and the playing voices and main playback crossfade from the old audio over 30 ms. Released
// audio goes to the free bin. Audio thread only; nothing here allocates, locks or waits.
class StemSourceSlots
{
public:
    static constexpr float switchFadeSeconds = 0.03f;

    explicit StemSourceSlots (RealtimeManager& engine);

    // The slot of a mode: 0..4 their own, a combination 5 when the track's source 5 holds it.
    static int stemSourceSlotForMode (const TrackEngineState& state, int mode) noexcept;

    void releaseStemSource (TrackEngineState& state, int slot) noexcept;
    void resetTrackStems (int track) noexcept;
    // Releases the sources the track does not play; returns the stem state it had.
    int releaseInactiveStemSources (int track) noexcept;
    // Makes the mode the track's playing one; false when nothing changed.
    bool switchStemSource (int track, int mode) noexcept;

    void dispose (juce::AudioBuffer<float>& buffer) noexcept;
    void dispose (std::vector<float>& vector) noexcept;
    void retireStemResultBuffers (StemTrackResult& result) noexcept;
    // The free-bin slots retireStemResultBuffers takes at most: five buffers and five mixes.
    static constexpr int stemResultRetires = 10;

    // Whether the main playback of the track, or any voice still within its fade, reads slot.
    bool isFadingFrom (int track, const juce::AudioBuffer<float>& slot) const noexcept;

private:
    void startMainPathCrossfade (TrackEngineState& state, const juce::AudioBuffer<float>& previous) noexcept;

    RealtimeManager& engine;
};
