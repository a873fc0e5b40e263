#pragma once

#include <cstddef>
#include <cstdint>

namespace korvo::test
{
// Makes the heap refuse large requests, on every thread, for as long as it lives: of the
// allocations of at least minimumBytes, the first `allowed` succeed and every later one fails
// (operator new throws std::bad_alloc, the C allocator returns null), as when memory runs out.
// Smaller allocations go on as normal, so the code under test can still report the failure.
//
// The sanitizer builds own the C allocator, so there only operator new refuses; the framework's
// audio buffers come from the C allocator, so tests of them check supported() first.
class InjectedAllocationFailure
{
public:
    InjectedAllocationFailure (std::size_t minimumBytes, int allowed) noexcept;
    ~InjectedAllocationFailure() noexcept;

    InjectedAllocationFailure (const InjectedAllocationFailure&) = delete;
    InjectedAllocationFailure& operator= (const InjectedAllocationFailure&) = delete;

    // Large requests refused so far.
    std::int64_t refusals() const noexcept;
    // Large requests seen so far, granted or refused.
    std::int64_t largeRequests() const noexcept;

    static bool supported() noexcept;

    // For the allocator hooks: true when a request of this size is to fail.
    static bool refuses (std::size_t size) noexcept;
};
} // namespace korvo::test
