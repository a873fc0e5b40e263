#pragma once

#include "plugin/engine/playback/RestartState.h"
#include "plugin/engine/priming/PrimedStateKey.h"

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

    // A start that waits for its pre-roll, which runs over the blocks after its own within their
    // allowance: the output samples of it still to run (none when only its pre-fill and first
    // render wait), the offset it sounds from some blocks later, where the finished pre-roll
    // stores its state, and the read position it was seeded from. A retrigger that may wait has
    // the old sound captured one block further.
    bool waiting = false;
    std::int32_t prerollRemaining = 0;
    bool settlePrimed = false;
    std::int32_t waitingOffset = 0;
    bool prerollKeyed = false;
    std::int32_t prerollMatch = -1;
    PrimedStateKey prerollKey;
    std::int32_t waitingPlayhead = 0;
    bool waitingPositionExact = false;
    bool retriggerTailLate = false;
    // A start whose whole pre-roll the block render runs beside the voices, as the first task of
    // its batch; it sounds in this block from deferredOffset, and stores its state as a waiting
    // start does.
    bool prerollDeferred = false;
    std::int32_t deferredOffset = 0;

    bool waitsForPreroll() const noexcept { return waiting; }

    float outputGain = 1.0f;
    std::int32_t outputGainCountdown = 0;
    std::int32_t restartFadeProgress = 0;

    // Clears running, ending, the tail and a waiting start: the next render prepares the stretcher
    // afresh.
    void clearRunning() noexcept
    {
        waiting = false;
        prerollRemaining = 0;
        settlePrimed = false;
        prerollKeyed = false;
        running.store (false);
        ending.store (false);
        tailRemaining.store (0);
    }
};
