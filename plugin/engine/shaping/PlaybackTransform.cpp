/*
 * Stateless conversions from track and chop settings to the values playback works with, each
 * limiting its result or replacing unusable input.
 */
#include "plugin/engine/shaping/PlaybackTransform.h"

#include "plugin/dsp/stretch/StretchCore.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr float maxSemitones = 48.0f;
    constexpr float defaultTempo = 120.0f;
}

PlaybackTransform resolvePlaybackTransform (float trackSpeed, float trackPitch, float trackTempoOffset, float originalTempo,
                                            float chopSpeed, float chopPitch, float chopTempoOffset) noexcept
{
    const auto speed = std::clamp (trackSpeed + chopSpeed, -maxSemitones, maxSemitones);
    // The limit applies to the sum, so pitch absorbs what is cut: speeds 40 + 20 become 48, and a
    // pitch of 5 on top then yields 0.
    const auto total = std::clamp (speed + trackPitch + chopPitch, -maxSemitones, maxSemitones);
    return { speed, total - speed, trackTempoOffset + chopTempoOffset, originalTempo > 0.0f ? originalTempo : defaultTempo };
}

float effectiveSpeedOffset (const SavedChop& chop) noexcept
{
    return chop.playbackMode != 0 ? chop.speedSemitoneOffset : 0.0f;
}

float effectiveVolumeOffset (const SavedChop& chop) noexcept
{
    return chop.playbackMode != 0 ? chop.volumeDbOffset : 0.0f;
}

float semitoneRatio (float semitones) noexcept
{
    return std::pow (2.0f, -semitones / 12.0f);
}

float atLeastHundredth (float value) noexcept
{
    // The argument order matters: a comparison with NaN is false, so std::max returns its first
    // argument and NaN becomes 0.01.
    return std::max (0.01f, value);
}

float gainFromDecibels (float decibels) noexcept
{
    return decibels <= -100.0f ? 0.0f : std::pow (10.0f, decibels / 20.0f);
}

float stretcherTimeRate (float timeRate) noexcept
{
    // std::clamp would pass NaN through. Positive infinity takes the highest rate; NaN and
    // negative infinity take 1.
    if (! std::isfinite (timeRate))
        return timeRate > 0.0f ? StretchCore::maxRate : 1.0f;
    return std::clamp (timeRate, StretchCore::minRate, StretchCore::maxRate);
}
