#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// Multiplies count samples of every channel, from start on, by a straight line that has startGain
// at the first sample and would reach endGain at the sample after the last, so that ramps laid end
// to end join without a step. The region is clipped to the buffer. Audio thread safe.
void rampBufferGain (juce::AudioBuffer<float>& buffer, int start, int count, float startGain, float endGain) noexcept;

// Moves a region from the gain stored for it to a new gain, then stores the new gain so that the
// next region continues from there. Audio thread safe.
void applyGainRampTo (juce::AudioBuffer<float>& buffer, int start, int count, float& storedGain, float newGain) noexcept;
