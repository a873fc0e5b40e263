#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

class RealtimeManager;
struct TrackEngineState;

// The active track's one monophonic main playback: free playback from its playhead or one chop,
// read from its source, stretched by the track's own stretcher, with loop, retrigger and
// source-switch crossfades, its release and stop, and the playhead the waveform shows. Audio
// thread; the block render enters through renderActiveTrack.
class MainPlaybackRenderer
{
public:
    explicit MainPlaybackRenderer (RealtimeManager& owner) noexcept : engine (owner) {}

    void renderActiveTrack (juce::AudioBuffer<float>& output) noexcept;
    void renderMainPlayback (juce::AudioBuffer<float>& output, bool restarted, int startOffset) noexcept;
    bool prepareMainStretcher (int channels, juce::AudioBuffer<float>* output, int startOffset) noexcept;
    void readMainSource (int count, bool quiet, bool markEnding) noexcept;
    bool pullMainStretcherOutput (juce::AudioBuffer<float>& buffer) noexcept;

    void captureRetriggerTail (int startOffset) noexcept;
    void mixRetriggerTail (juce::AudioBuffer<float>& buffer) noexcept;
    void clearRetriggerTail() noexcept;

    void releaseMainPlayback (int offset) noexcept;
    bool applyMainRelease (juce::AudioBuffer<float>& buffer) noexcept;
    void stopMainPlayback() noexcept;
    void applyRestartFadeIn (juce::AudioBuffer<float>& buffer, int length) noexcept;

    void mixMainSourceSwitch() noexcept;
    void clearTriggerState (TrackEngineState& track) noexcept;
    int loopCrossfadeSamples (int length) const noexcept;

    bool isActiveTrackLoaded() const noexcept;

private:
    RealtimeManager& engine;
};
