#pragma once

#include <cstdint>

namespace korvo::test
{
// Counts heap allocations (operator new and, outside the sanitizer builds, the C allocator as
// well), frees and lock or wait calls made on the thread that owns the guard,
// for as long as the guard lives. Audio-thread tests wrap the calls that must stay real-time safe
// (a processBlock after the first) and assert that every counter stayed at zero.
//
// Locks are counted through pthread_mutex_lock and pthread_mutex_trylock, which the test
// executable interposes; std::mutex, juce::CriticalSection and the framework's waitable events
// all end there. Under ThreadSanitizer the lock hook is off (the sanitizer owns
// those symbols) and locksCounted() says so.
//
// A guard given a thread name also counts, into the same counters, on every thread whose name
// begins with it (the workers that run part of the audio thread's block), for as long as it lives.
class AudioThreadGuard
{
public:
    AudioThreadGuard() noexcept;
    explicit AudioThreadGuard (const char* alsoThreadsNamed) noexcept;
    ~AudioThreadGuard() noexcept;

    AudioThreadGuard (const AudioThreadGuard&) = delete;
    AudioThreadGuard& operator= (const AudioThreadGuard&) = delete;

    std::int64_t allocations() const noexcept;
    std::int64_t deallocations() const noexcept;
    std::int64_t locks() const noexcept;
    // Files opened, threads joined and sleeps, counted outside the sanitizer builds.
    std::int64_t fileOpens() const noexcept;
    std::int64_t threadJoins() const noexcept;
    std::int64_t sleeps() const noexcept;
    static bool blockingCallsCounted() noexcept;

    // True when this build can see lock calls at all.
    static bool locksCounted() noexcept;

    // Clears the counters without disarming the guard.
    void reset() noexcept;

    struct Counters;

private:
    Counters* owner; // the owning thread's counters, so other threads may read them
    bool wasArmed;
    bool watchesThreads = false;
};
} // namespace korvo::test
