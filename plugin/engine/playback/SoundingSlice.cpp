/*
 * Clears the main playback's sounding record and re-aims its crossfade out of an earlier source
 * buffer. Arming stores that buffer's pointer, position and direction, mirroring turns them round
 * if the same buffer is reversed, and clearing drops them. The buffer is only pointed at, never
 * owned.
 */
#include "plugin/engine/playback/SoundingSlice.h"

void SoundingSlice::clearChop() noexcept
{
    const auto reverseJob = reverseInProgress;
    const auto exact = positionExact;
    *this = SoundingSlice {};
    // The reverse job and the playhead are not the chop's: they outlive it.
    reverseInProgress = reverseJob;
    positionExact = exact;
}

void SoundingSlice::clearSourceSwitch() noexcept
{
    sourceSwitchPending = false;
    previousSource = nullptr;
    previousSourcePosition = 0;
    previousSourceReversed = false;
    sourceSwitchFadeSeconds = 0.0f;
    sourceSwitchLength = 0;
    sourceSwitchDone = 0;
}

void SoundingSlice::armSourceSwitch (const juce::AudioBuffer<float>* previous, std::int32_t previousPosition,
                                     bool previousDirectionReversed, std::int32_t target, float oldGain, float fadeSeconds,
                                     bool linear) noexcept
{
    // Clearing first puts sourceSwitchLength and sourceSwitchDone back to 0, so a new switch never
    // inherits the progress of an earlier one.
    clearSourceSwitch();
    sourceSwitchPending = true;
    sourceSwitchTarget = target;
    previousSource = previous;
    previousSourcePosition = previousPosition;
    previousSourceReversed = previousDirectionReversed;
    sourceSwitchOldGain = oldGain;
    sourceSwitchFadeSeconds = fadeSeconds;
    sourceSwitchLinear = linear;
}

void SoundingSlice::mirrorSourceSwitch (const juce::AudioBuffer<float>* reversedBuffer, std::int32_t length) noexcept
{
    if (previousSource == nullptr || previousSource != reversedBuffer)
        return;
    // With length 1000, a read at 300 moves to 700. The target is mirrored only while the switch
    // is still pending.
    previousSourcePosition = length - previousSourcePosition;
    previousSourceReversed = ! previousSourceReversed;
    if (sourceSwitchPending)
        sourceSwitchTarget = length - sourceSwitchTarget;
}
