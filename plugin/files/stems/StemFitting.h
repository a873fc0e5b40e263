#pragma once

#include "plugin/jobs/stems/StemWorkerFactory.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>

// Fits a stem to a track: its channel count, length and rate (a track with more channels than
// the stem repeats the stem's last channel), reversed when the track plays reversed.
void fitStemToTrack (const juce::AudioBuffer<float>& stem, double stemRate, const StemTarget& target,
                     juce::AudioBuffer<float>& destination);

// Fills the result's four mono mixes from its stems.
void makeStemMonoMixes (StemTrackResult& result);

// Posts the result with the callback to the message thread; nothing without a callback.
void postStemTrackResult (const StemTrackCompletion& onComplete, StemTrackResult&& result);

// Runs a stem worker's body on its result at the thread's boundary. When the body throws
// (running out of memory, say), the result keeps only whom it is for and carries the reason.
void fillStemTrackResult (StemTrackResult& result, const std::function<void()>& body);
