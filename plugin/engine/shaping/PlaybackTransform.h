#pragma once

#include "plugin/state/chops/SavedChops.h"

// How a chop plays: its speed change in semitones (which also moves its pitch), the pitch shift on
// top of it, its tempo offset in BPM and the tempo its audio was recorded at.
struct PlaybackTransform
{
    float speedSemitones = 0.0f;
    float pitchSemitones = 0.0f;
    float tempoOffset = 0.0f;
    float originalTempo = 120.0f;
};

// Combines a track's settings with a chop's offsets. Speed and the total transposition each stay
// within four octaves; pitch is what the total adds to the speed.
PlaybackTransform resolvePlaybackTransform (float trackSpeed, float trackPitch, float trackTempoOffset, float originalTempo,
                                            float chopSpeed, float chopPitch, float chopTempoOffset) noexcept;

// A saved chop's offsets count only once its playback mode leaves the track's settings.
float effectiveSpeedOffset (const SavedChop& chop) noexcept;
float effectiveVolumeOffset (const SavedChop& chop) noexcept;

// The length ratio of a speed change: 2^(-semitones / 12); -24 semitones gives 4.
float semitoneRatio (float semitones) noexcept;

// The floor of an effective tempo, so that a tempo ratio never divides by zero.
float atLeastHundredth (float value) noexcept;

// The gain of a chop volume: -100 dB and below are silence.
float gainFromDecibels (float decibels) noexcept;

// A time rate the stretcher accepts: the design's rates reach 12000 (a floored tempo), far beyond
// what any stretcher can render, and a refused rate would leave the previous one playing.
float stretcherTimeRate (float timeRate) noexcept;
