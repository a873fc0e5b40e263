#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// A voice's loop over the source samples [start, end). The last crossfadeLength samples of every
// pass blend into the material that leads into the next pass: the samples just outside the loop
// when the track holds them (outsideMaterial; forward the ones before start, reversed the ones
// from end on), otherwise the loop's own first samples, and the next pass then begins behind them.
struct VoiceLoopRegion
{
    int start = 0;
    int end = 0;
    int crossfadeLength = 0;
    bool outsideMaterial = false;

    // The region of a chop clamped to a track of trackLength samples. The crossfade is
    // crossfadeSeconds long but at most half the region, and none for regions of 2 samples or less.
    static VoiceLoopRegion make (int chopStart, int chopEnd, int trackLength, bool reversed, float crossfadeSeconds,
                                 float sampleRate) noexcept;

    // Forward: the samples [end - crossfadeLength, end); reversed: [start, start + crossfadeLength).
    bool zoneContains (int sample, bool reversed) const noexcept;
    // Where the next pass starts reading: forward the next sample, reversed one past it.
    int wrapPosition (bool reversed) const noexcept;
};

// Blends the part of count buffer samples, from bufferOffset on, that lies in the forward loop's
// crossfade zone into the material that leads into the loop's start. The buffer holds the source
// samples sourcePosition, sourcePosition + 1, ... Every read of source is clamped to it.
void mixVoiceLoopCrossfadeForward (juce::AudioBuffer<float>& buffer, int bufferOffset, int count, int sourcePosition,
                                   const VoiceLoopRegion& region, const juce::AudioBuffer<float>& source) noexcept;

// The same for a voice reading downward: the buffer holds the source samples sourcePosition - 1,
// sourcePosition - 2, ...
void mixVoiceLoopCrossfadeReversed (juce::AudioBuffer<float>& buffer, int bufferOffset, int count, int sourcePosition,
                                    const VoiceLoopRegion& region, const juce::AudioBuffer<float>& source) noexcept;

// Shapes count samples from offset on by the fade-in and fade-out of a region whose first block
// sample lies lengthToStart samples after the region's start and lengthToEnd samples before its
// end. Each fade is its seconds long but at most half the region; 0 seconds or less means none.
void applyFadeInOut (juce::AudioBuffer<float>& buffer, int offset, int count, int lengthToStart, int lengthToEnd,
                     float fadeInSeconds, float fadeOutSeconds, float sampleRate) noexcept;
