#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

class RealtimeManager;
class TrackStretcher;
struct Voice;

// The pitch and time rate a playback of a track asks of its stretcher.
struct PitchAndRate
{
    float pitchSemitones = 0.0f;
    float timeRate = 1.0f;
};

// How a voice slot is filled, seeded at its start, read block by block from its track's source
// (forward or reversed, once or looping) and shaped, how it ends and how a stolen voice fades;
// also the pitch-and-rate rule every playback of a track uses and the per-block stretcher
// bookkeeping. Audio thread, except where noted.
class VoiceRenderer
{
public:
    explicit VoiceRenderer (RealtimeManager& owner) noexcept : engine (owner) {}

    PitchAndRate computeTrackPitchAndRate (int track, float extraSpeed, float extraPitch, float extraTempo) const noexcept;
    void applyTrackStretchSettings (int track) noexcept;

    // Returns the time rate the voice's stretcher was given. startPosition -1: from the chop's
    // start (its end when reversed).
    float configureVoiceStretcher (Voice& voice, int track, int start, int end, bool isSaved, int index,
                                   int startPosition, bool seekNow) noexcept;
    // The sequence a new voice runs after it was filled: seek, seed, pre-roll, restore the seed.
    // mayDefer: the block render plays the voice, so it can finish a split pre-roll.
    void startVoiceStretcher (Voice& voice, bool mayDefer = false) noexcept;
    int seekVoiceStretcher (Voice& voice, int readPosition, bool looping) noexcept;
    void prerollVoiceStretcher (Voice& voice) noexcept;
    // One piece of a pre-roll of at most the largest block; returns the output samples it ran.
    int prerollVoiceChunk (Voice& voice, int remaining) noexcept;
    // Runs the rest of a pre-roll split at the voice's start; the voice then sounds from the
    // offset it was started at, one block late.
    void finishSplitPreroll (Voice& voice) noexcept;
    // Whether a seeking start on this stretcher runs half its pre-roll now and the rest in the next
    // block; a start that may run whole takes the block's one whole pre-roll. Shared by the voices
    // and the main playback.
    bool splitsSeekingStart (const TrackStretcher& stretcher) noexcept;
    bool anyVoiceWaitsForPreroll() const noexcept;

    void readVoiceSource (Voice& voice, int inputSamples, int outputSamples) noexcept;
    void readVoiceSourceLooped (Voice& voice, int inputSamples) noexcept;
    void mixSourceSwitchCrossfade (Voice& voice, int bufferOffset, int count, int sourcePosition, bool reversed) noexcept;
    void applyDefaultFades (juce::AudioBuffer<float>& buffer, int offset, int count, int distanceFromStart,
                            int distanceToEnd, float fadeInSeconds, float fadeOutSeconds) const noexcept;

    void renderStolenVoiceTail (Voice& voice, int sampleOffset) noexcept;
    // True when the fade is complete and the voice's slot becomes free.
    bool applyVoiceRelease (Voice& voice, juce::AudioBuffer<float>& block, int numSamples) noexcept;
    bool applyVoiceTailFade (Voice& voice, juce::AudioBuffer<float>& block, int numSamples, int declickSamples) noexcept;

    // Also runs the spread frame steps due between blocks, their cost shared out evenly.
    void updateStretchStatistics (int blockLength) noexcept;

private:
    static constexpr int typicalStepWeight = 4;

    // Reads, gives headroom and stretches outputSamples of the voice into the voice output buffer.
    juce::AudioBuffer<float>& stretchVoice (Voice& voice, int outputSamples) noexcept;

    // True for the first seeking start of a block when no start carries a split pre-roll into it.
    bool mayPrerollWhole() noexcept;
    void endPreroll (Voice& voice) noexcept;
    // A new start on a slot whose split pre-roll never finished.
    void dropSplitPreroll (Voice& voice) noexcept;

    RealtimeManager& engine;
    std::uint64_t prerollStamp = 0;
    int prerollsThisBlock = 0;
};
