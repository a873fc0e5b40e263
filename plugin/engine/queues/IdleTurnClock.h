#pragma once

#include <cstdint>

// Tells the message thread when to take an engine turn while the host runs no blocks. A turn
// waits until no block has begun for several of the host's blocks, so that it never falls
// between two blocks of a host with long ones; then it comes at once when work waits for the
// audio thread, and now and then otherwise, for the model changes the engine finds by comparing.
class IdleTurnClock
{
public:
    static constexpr std::uint32_t minQuietMs = 250;
    static constexpr double quietBlocks = 4.0;
    static constexpr std::uint32_t changeCheckMs = 125;

    // blocksBegun: the host's block count now; blockSeconds: how long its last block lasted.
    bool isTurnDue (std::uint64_t blocksBegun, std::uint32_t nowMs, double blockSeconds, bool workWaiting) noexcept;
    void turnTaken (std::uint32_t nowMs) noexcept { lastTurnMs = nowMs; }

private:
    bool counted = false;
    std::uint64_t lastBlocks = 0;
    std::uint32_t quietSinceMs = 0;
    std::uint32_t lastTurnMs = 0;
};
