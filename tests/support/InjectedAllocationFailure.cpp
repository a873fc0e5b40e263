/*
 * Process-wide atomics decide which large requests fail: the constructor arms them, refuses()
 * consults them on whichever thread allocates, and the destructor disarms them. Instances share
 * this state, so only one may live at a time.
 */
#include "support/InjectedAllocationFailure.h"

#include <atomic>
#include <limits>

namespace
{
// Constant-initialised, so the allocator hooks may read them from the first allocation on.
std::atomic<std::size_t> threshold { std::numeric_limits<std::size_t>::max() };
std::atomic<std::int64_t> allowance { 0 };
std::atomic<std::int64_t> refused { 0 };
std::atomic<std::int64_t> seen { 0 };
} // namespace

namespace korvo::test
{
InjectedAllocationFailure::InjectedAllocationFailure (std::size_t minimumBytes, int allowed) noexcept
{
    allowance.store (allowed);
    refused.store (0);
    seen.store (0);
    // Stored last, so a request that meets the new threshold finds the allowance and counts
    // already set.
    threshold.store (minimumBytes);
}

InjectedAllocationFailure::~InjectedAllocationFailure() noexcept
{
    threshold.store (std::numeric_limits<std::size_t>::max());
}

std::int64_t InjectedAllocationFailure::refusals() const noexcept { return refused.load(); }
std::int64_t InjectedAllocationFailure::largeRequests() const noexcept { return seen.load(); }

bool InjectedAllocationFailure::supported() noexcept
{
#if KORVO_SANITIZED_BUILD
    return false;
#else
    return true;
#endif
}

bool InjectedAllocationFailure::refuses (std::size_t size) noexcept
{
    if (size < threshold.load (std::memory_order_relaxed))
        return false;
    seen.fetch_add (1);
    // fetch_sub returns the value before subtracting: with allowed 2, requests read 2, 1, 0, and
    // the third is refused.
    if (allowance.fetch_sub (1) > 0)
        return false;
    refused.fetch_add (1);
    return true;
}
} // namespace korvo::test
