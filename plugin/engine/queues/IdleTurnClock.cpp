/*
 * Compares the block count between calls and measures how long it has stood still.
 */
#include "plugin/engine/queues/IdleTurnClock.h"

#include <algorithm>
#include <cmath>

bool IdleTurnClock::isTurnDue (std::uint64_t blocksBegun, std::uint32_t nowMs, double blockSeconds, bool workWaiting) noexcept
{
    if (! counted || blocksBegun != lastBlocks)
    {
        counted = true;
        lastBlocks = blocksBegun;
        quietSinceMs = nowMs;
        // The wait for the next routine turn also starts anew with each block seen.
        lastTurnMs = nowMs;
        return false;
    }

    // Blocks of 0.1 s need 400 ms of quiet; blocks of 0.01 s give 40, so minQuietMs applies.
    const auto blockMs = std::isfinite (blockSeconds) ? std::clamp (blockSeconds * 1000.0 * quietBlocks, 0.0, 60000.0) : 0.0;
    const auto quietNeeded = std::max (minQuietMs, (std::uint32_t) std::ceil (blockMs));
    // Unsigned differences stay right across the millisecond counter's wrap.
    if (nowMs - quietSinceMs < quietNeeded)
        return false;
    return workWaiting || nowMs - lastTurnMs >= changeCheckMs;
}
