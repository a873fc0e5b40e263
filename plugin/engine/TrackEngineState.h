#pragma once

#include "plugin/engine/playback/SoundingSlice.h"
#include "plugin/state/chops/SavedChops.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

class EffectsChain;
class FilteredTrackReverb;
class TrackReverb;
class TrackStretcher;

// A saved chop as the engine plays it: the record with its offsets already made effective and
// clamped, and whether its lanes drive the playback.
struct EngineSavedChop
{
    SavedChop chop;
    bool automated = false;
};

struct EngineChopFrame
{
    double startPercent = 0.0;
    double endPercent = 0.0;
};

// One track's engine record. The audio thread owns it; the fields the interface reads are atomics.
struct TrackEngineState
{
    static constexpr int maxChopPositions = 64;
    static constexpr int maxSavedChops = 20;
    static constexpr int maxFrames = 128;
    static constexpr int numStemSources = 6;

    TrackEngineState();
    ~TrackEngineState();
    TrackEngineState (const TrackEngineState&) = delete;
    TrackEngineState& operator= (const TrackEngineState&) = delete;

    // The free-bin slots that replacing or emptying the track's audio takes at most: the imported
    // and the playing buffer and every stem source that holds memory.
    int countHeldAudioBuffers() const noexcept;

    // Source audio: as imported, and what plays (the source of the playing stem mode).
    juce::AudioBuffer<float> originalBuffer;
    juce::AudioBuffer<float> recordedBuffer;
    std::array<juce::AudioBuffer<float>, 4> workBuffers;

    std::atomic<std::int32_t> audioGeneration { 0 };
    std::array<juce::AudioBuffer<float>, numStemSources> stemSources;
    std::array<bool, numStemSources> stemSourceReversed {};
    std::int32_t comboMask = -1;
    std::int64_t sourceChanges = 0;
    std::int32_t playingStemMode = 0;
    std::atomic<std::int32_t> shownStemMode { 0 };
    std::int32_t requestedStemMode = 0;
    // Advanced when the track's stems become invalid (new audio, a cancel): every stem job
    // captures it and its result is dropped once it moved on.
    std::atomic<std::uint64_t> stemGeneration { 0 };
    // Advanced when a stem source's content or the playing audio changes through a stem step.
    std::atomic<std::uint64_t> stemRevision { 0 };
    std::atomic<std::int32_t> playbackRevision { 0 };

    // Playback state; 0 samples means the track holds no audio.
    std::atomic<std::int32_t> recordedLength { 0 };
    std::atomic<std::int32_t> playhead { 0 };
    std::atomic<float> speedSemitone { 0.0f };
    std::atomic<float> pitchSemitone { 0.0f };
    std::atomic<float> originalTempo { 120.0f };
    std::atomic<float> bpmPlusMinus { 0.0f };
    std::atomic<bool> useReverb { false };
    std::atomic<std::int32_t> reverbType { 0 };
    std::atomic<bool> isReversed { false };
    float sourceSampleRate = 0.0f;
    // Of the imported file; exports that follow the source read it on the message thread.
    std::atomic<std::int32_t> sourceBitDepth { 16 };
    float timeRatio = 1.0f;
    float totalPitch = 0.0f;
    bool resamplePending = false;
    std::int32_t channels = 2;
    std::int32_t chopCount = 12;

    // Model copies, refreshed only when their revision changes.
    std::array<double, maxChopPositions> chopPositions {};
    std::int32_t numChopPositions = 0;
    std::int32_t positionsChopPointsRevision = -1;
    std::int32_t positionsChopCount = -1;
    std::int32_t positionsSavedChopsRevision = -1;

    std::array<EngineSavedChop, maxSavedChops> savedChops {};
    std::int32_t numSavedChops = 0;
    std::int32_t savedChopsRevision = -1;

    std::array<EngineChopFrame, maxFrames> frames {};
    std::int32_t numFrames = 0;
    std::int32_t framesRevision = -1;

    double gapStartPercent = 0.0;
    double gapEndPercent = 0.0;

    SoundingSlice slice;

    std::unique_ptr<TrackStretcher> stretcher;
    std::unique_ptr<TrackReverb> reverb;
    std::unique_ptr<FilteredTrackReverb> filteredReverb;
    std::unique_ptr<EffectsChain> effectsChain;
    std::int32_t rackRevision = -1;
};
