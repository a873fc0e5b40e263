#pragma once

#include "plugin/engine/shaping/ChopEnvelope.h"
#include "plugin/engine/priming/PrimedStateKey.h"
#include "plugin/state/chops/AutomationLane.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>

class TrackStretcher;

// One polyphonic voice: a chop, saved chop or span of a track read through its own stretcher.
// Audio thread only, but for the waiting starts' line and the tracks it renders, which may run on
// a chain worker within a block render.
struct Voice
{
    TrackStretcher* stretcher = nullptr; // owned by the engine
    std::int32_t track = 0;
    std::int32_t start = 0;
    std::int32_t end = 0;
    std::int32_t position = 0;           // reversed: one past the next sample, reading downward
    bool reversed = false;
    bool loop = false;
    bool wrapped = false;
    bool gated = false;
    bool marked = false;
    bool inLoopCrossfade = false;
    std::int32_t sourceStamp = 0;
    bool declickPending = false;
    std::int32_t startOffset = 0;        // inside its first block
    std::int32_t releaseOffset = 0;
    std::int32_t releaseRemaining = 0;
    std::int32_t releaseLength = 0;
    float gain = 1.0f;
    ChopEnvelopeGroup envelope;          // fade seconds negative: the engine's default
    std::int32_t envelopePosition = 0;
    bool useTailFx = false;
    bool ended = false;
    std::int32_t tailRemaining = 0;
    std::int32_t tailFadeDone = 0;       // samples of the end fade already applied
    std::int32_t chopIndex = -1;
    bool isSaved = false;
    std::int32_t savedIndex = -1;
    bool automated = false;
    std::array<AutomationLane, 4> lanes {}; // speed, pitch, tempo, volume
    float volumeDb = 0.0f;
    float targetGain = 1.0f;
    float currentGain = 1.0f;
    const juce::AudioBuffer<float>* previousSource = nullptr;
    std::int32_t crossfadeLength = 0;
    std::int32_t crossfadeDone = 0;

    // A start that waits for its pre-roll: the output samples of it still to run, whether its
    // first frame is still settling after them (and was asked for yet), its place in the queue of
    // waiting starts, and where the finished pre-roll stores its state.
    std::int32_t prerollRemaining = 0;
    bool settling = false;
    bool settlePrimed = false;
    // The block's first seeking start, pre-rolled whole by this block's line beside the other
    // tracks, so that it sounds in its own block as if it had pre-rolled at its trigger.
    bool prerollWhole = false;
    std::uint64_t prerollOrder = 0;
    bool prerollKeyed = false;
    std::int32_t prerollMatch = -1;
    PrimedStateKey prerollKey;
    // Within one block render: in the line of waiting starts, and able to leave it in this block.
    bool inLine = false;
    bool mayLeaveLine = false;

    bool waitsForPreroll() const noexcept { return prerollRemaining > 0 || settling; }
};

// A voice slot: its state (read by the interface and the status report while the audio thread
// changes it) and the stamp of its allocation.
struct VoiceSlot
{
    static constexpr std::int32_t free = 0;
    static constexpr std::int32_t playing = 1;
    static constexpr std::int32_t releasing = 2;

    std::atomic<std::int32_t> state { free };
    std::uint64_t startStamp = 0;
    Voice voice;
};
