#pragma once

#include "plugin/engine/shaping/ChopEnvelope.h"
#include "plugin/state/chops/AutomationLane.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

// A track's main-playback record: the chop (or free playback) its own stretcher plays while the
// track is the active one. Audio thread only.
struct SoundingSlice
{
    bool monoSliceActive = false;      // a chop plays, not free playback
    std::int32_t chopStart = 0;
    std::int32_t chopEnd = 0;
    double startPercent = 0.0;
    double endPercent = 0.0;
    bool reversed = false;
    bool loop = false;
    bool wrapped = false;
    bool gated = false;
    bool marked = false;
    bool markedForHoldCheck = false;
    bool inLoopCrossfade = false;
    bool reverseInProgress = false;
    bool positionExact = false;
    float chopGain = 1.0f;

    // The playing saved chop's settings (neutral for a plain chop or free playback).
    std::int32_t currentSavedChop = -1;
    std::int32_t chopIndex = -1;
    float speedOffset = 0.0f;
    float pitchOffset = 0.0f;
    float tempoOffset = 0.0f;
    float volumeDb = 0.0f;
    float targetGain = 1.0f;
    float currentGain = 1.0f;
    bool automated = false;
    bool useTailFx = false;
    ChopEnvelopeGroup envelope;        // fade seconds negative: the engine's default
    std::int32_t envelopePosition = 0;
    AutomationLane speedLane, pitchLane, tempoLane, volumeLane;

    // A direction change asked for while the slice plays.
    bool directionChangeRequested = false;
    bool previousReversed = false;
    float previousTimeRatio = 1.0f;
    std::int32_t reversePoint = 0;

    // Crossfade from the previous source buffer when the track's source changes during playback.
    bool sourceSwitchPending = false;
    std::int32_t sourceSwitchTarget = 0;
    const juce::AudioBuffer<float>* previousSource = nullptr;
    std::int32_t previousSourcePosition = 0;
    bool previousSourceReversed = false;
    float sourceSwitchFadeSeconds = 0.0f;
    bool sourceSwitchLinear = false;
    float sourceSwitchOldGain = 1.0f;
    std::int32_t sourceSwitchLength = 0;
    std::int32_t sourceSwitchDone = 0;

    // Back to free playback with neutral chop settings.
    void clearChop() noexcept;
    void clearSourceSwitch() noexcept;
    // Arms the crossfade: the next read that is not quiet starts at target and fades in over
    // the previous buffer's audio, read on from previousPosition in its own direction.
    void armSourceSwitch (const juce::AudioBuffer<float>* previous, std::int32_t previousPosition, bool previousDirectionReversed,
                          std::int32_t target, float oldGain, float fadeSeconds, bool linear) noexcept;
    // The audio under the track was reversed in place: a crossfade reading it carries on from
    // the mirrored place in the other direction, so it still blends in the same sound.
    void mirrorSourceSwitch (const juce::AudioBuffer<float>* reversedBuffer, std::int32_t length) noexcept;
};
