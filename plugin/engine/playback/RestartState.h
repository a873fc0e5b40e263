#pragma once

#include <atomic>
#include <cstdint>

// The main playback's restart hand-shake: a retrigger or a mode change asks for a restart and
// leaves a value saying why; the playback fades out, takes the request and starts again. The
// interface and the synchronisation read it while the audio thread changes it. The waiting value
// is always stored before the state, so a reader that sees a state also sees its value.
struct RestartState
{
    static constexpr std::int32_t idle = 0;
    static constexpr std::int32_t retriggerPending = 1;
    static constexpr std::int32_t restartRequested = 2;
    static constexpr std::int32_t restarted = 3;

    // Why a restart waits: a start that follows the fade-out, or a mode change; a reverse switch.
    static constexpr std::int32_t waitingForStart = 1;
    static constexpr std::int32_t waitingForReverse = 2;

    std::atomic<std::int32_t> state { idle };
    std::atomic<std::int32_t> waiting { 0 };

    void request (std::int32_t value) noexcept
    {
        waiting.exchange (value);
        state.exchange (retriggerPending);
    }

    // Hands the waiting value to the restart and marks the restart as requested.
    std::int32_t take() noexcept
    {
        const auto value = waiting.exchange (0);
        state.exchange (restartRequested);
        return value;
    }

    // Drops any request; returns the value it was waiting with.
    std::int32_t clear() noexcept
    {
        const auto value = waiting.exchange (0);
        state.exchange (idle);
        return value;
    }

    bool isPending() const noexcept { return state.load() == retriggerPending; }
};
