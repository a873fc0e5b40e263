#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// Fades of the active track's main playback that work on plain buffers. Audio thread safe: none
// of them allocates.

// A linear ramp to silence over the last min(n, block) samples of every channel; the ramp would
// reach 0 on the sample after the block, so the silence that follows joins without a step.
void fadeOutBlockTail (juce::AudioBuffer<float>& buffer, int n) noexcept;

// The loop crossfade of a forward read. Buffer samples bufferStart.. hold the run of source samples
// that begins at sourceStart; over the crossfadeLength samples before zoneEnd (the loop's end) the
// run blends toward the source material outsideShift samples earlier, (1 - w) x run + w x outside
// with w = (k + 1) / crossfadeLength at zone sample k, so the wrap lands on material that continues
// the last sample played. Buffer channels beyond the source's take its channel 0.
void mixCrossfadeForward (juce::AudioBuffer<float>& buffer, int bufferStart, int count,
                          const juce::AudioBuffer<float>& source, int sourceStart, int zoneEnd, int crossfadeLength,
                          int outsideShift) noexcept;

// The same for a reversed read: buffer sample bufferStart + j holds source sample
// sourcePosition - 1 - j (the position is one past the next sample, reading downward); the zone is
// the crossfadeLength samples from zoneStart (the loop's start) up, counted from its top, and the
// outside material lies outsideShift samples later.
void mixCrossfadeReversed (juce::AudioBuffer<float>& buffer, int bufferStart, int count,
                           const juce::AudioBuffer<float>& source, int sourcePosition, int zoneStart, int crossfadeLength,
                           int outsideShift) noexcept;
