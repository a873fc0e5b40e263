#pragma once

#include "plugin/jobs/resampling/ParallelResampler.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>

// The resample and reverse jobs' converter, on the calling worker alone: destination becomes
// source at targetRate (a copy when the rates are equal), reversed when asked. False when
// shouldStop answered true or the rates or length are unusable; destination is then to be
// discarded. Running out of memory throws, for the worker's boundary to report.
bool resampleAudioBuffer (const juce::AudioBuffer<float>& source, juce::AudioBuffer<float>& destination, double sourceRate,
                          double targetRate, bool reverse, ParallelResampler::Quality quality,
                          const std::function<bool()>& shouldStop);

// Reverses every channel in place (a buffer marked clear is left alone), asking shouldStop
// before each channel; false when it answered true.
bool reverseChannelsInPlace (juce::AudioBuffer<float>& buffer, const std::function<bool()>& shouldStop);
