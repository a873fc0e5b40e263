#include "plugin/engine/queues/EngineTurnGate.h"

#include <thread>

// The claim's acquire and the release's store order every engine write of one holder before
// everything the next holder reads, whichever thread either is.
bool EngineTurnGate::tryClaim (Holder claimant) noexcept
{
    auto expected = (int) nobody;
    return holder.compare_exchange_strong (expected, (int) claimant, std::memory_order_acquire, std::memory_order_relaxed);
}

bool EngineTurnGate::tryBeginBlock() noexcept
{
    blocksBegun.fetch_add (1, std::memory_order_relaxed);
    if (tryClaim (audioBlock))
        return true;
    blocksSkipped.fetch_add (1, std::memory_order_relaxed);
    return false;
}

void EngineTurnGate::endBlock() noexcept
{
    holder.store (nobody, std::memory_order_release);
}

bool EngineTurnGate::tryBeginTurn() noexcept
{
    return tryClaim (otherThread);
}

void EngineTurnGate::beginTurn() noexcept
{
    while (! tryClaim (otherThread))
        std::this_thread::yield();
}

void EngineTurnGate::endTurn() noexcept
{
    holder.store (nobody, std::memory_order_release);
}
