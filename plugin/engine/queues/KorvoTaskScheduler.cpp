/*
 * Publishes tasks through a ring: addTask fills a slot before moving writeIndex, and drain takes
 * one snapshot of that index, runs up to it and moves readIndex once at the end.
 */
#include "plugin/engine/queues/KorvoTaskScheduler.h"

#include <utility>

namespace
{
constexpr std::int32_t nextIndex (std::int32_t index) noexcept
{
    return (index + 1) % KorvoTaskScheduler::numSlots;
}
} // namespace

bool KorvoTaskScheduler::addTask (Task task)
{
    const std::lock_guard<std::mutex> lock (producerMutex);
    const auto w = writeIndex.load (std::memory_order_relaxed);
    if (nextIndex (w) == readIndex.load (std::memory_order_acquire))
        return false;

    auto& slot = slots[static_cast<size_t> (w)];
    slot = nullptr;
    slot = std::move (task);
    writeIndex.store (nextIndex (w), std::memory_order_release);
    return true;
}

void KorvoTaskScheduler::drain() noexcept
{
    const auto w = writeIndex.load (std::memory_order_acquire);
    auto r = readIndex.load (std::memory_order_relaxed);
    draining = true;
    while (r != w)
    {
        if (auto& task = slots[static_cast<size_t> (r)])
            task();
        // Leaving before r advances keeps the deferring task at the front of the ring; clearing
        // the flag as it is read lets the next drain start without it.
        if (std::exchange (deferRequested, false))
            break;
        r = nextIndex (r);
    }
    draining = false;
    readIndex.store (r, std::memory_order_release);
}

void KorvoTaskScheduler::deferRunningTask() noexcept
{
    deferRequested = draining;
}

int KorvoTaskScheduler::getNumWaiting() const noexcept
{
    const auto w = writeIndex.load (std::memory_order_acquire);
    const auto r = readIndex.load (std::memory_order_acquire);
    // Adding numSlots keeps a wrapped difference positive: w = 3 and r = 126 give 5.
    return (w - r + numSlots) % numSlots;
}
