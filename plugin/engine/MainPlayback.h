#pragma once

#include "plugin/engine/RestartState.h"

#include <atomic>
#include <cstdint>

// The engine-wide half of the active track's main playback (its chop record is the track's
// SoundingSlice). The flags the interface reads are atomics; the rest belongs to the audio thread.
struct MainPlayback
{
    std::atomic<bool> running { false };
    std::atomic<bool> ending { false };
    std::atomic<std::int32_t> tailRemaining { 0 };
    RestartState restart;

    // A reverse switch that waits for the restart; the direction is compared with the track's
    // switch then, so a switch turned back meanwhile needs no reverse.
    bool reverseRequested = false;
    bool requestedReversed = false;
    std::int32_t reverseRequestTrack = 0;
    bool playbackModeRestart = false;
    bool pendingSeek = false;
    std::int32_t pendingSeekPosition = 0;
    std::int32_t startOffset = 0;
    std::uint64_t startStamp = 0;

    bool releaseArmed = false;
    std::int32_t releaseOffset = 0;
    std::int32_t releaseRemaining = 0;
    std::int32_t releaseLength = 0;

    float outputGain = 1.0f;
    std::int32_t outputGainCountdown = 0;
    std::int32_t restartFadeProgress = 0;

    // Clears running, ending and the tail: the next render prepares the stretcher afresh.
    void clearRunning() noexcept
    {
        running.store (false);
        ending.store (false);
        tailRemaining.store (0);
    }
};
