#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

// Carries work from any thread to the audio thread, which runs every waiting task once per block.
// Producers share one mutex; the drain never takes it, allocates nothing and destroys nothing (the
// callable left in a slot is destroyed by the producer that next fills it).
class KorvoTaskScheduler
{
public:
    using Task = std::function<void()>;

    static constexpr int numSlots = 128;          // one is always free: at most 127 tasks wait

    KorvoTaskScheduler() = default;
    KorvoTaskScheduler (const KorvoTaskScheduler&) = delete;
    KorvoTaskScheduler& operator= (const KorvoTaskScheduler&) = delete;

    // Any thread. False when the ring is full: the task was not queued (it is destroyed here),
    // and the caller must treat the request as not done.
    [[nodiscard]] bool addTask (Task task);

    // Audio thread only: runs the tasks that were waiting when it started, in the order they were
    // added. A task added meanwhile (also by a running task) waits for the next drain.
    void drain() noexcept;

    // Audio thread, from inside a running task that cannot act yet: the drain stops after it, and
    // it and the tasks behind it run again, in order, at the next drain. Nothing outside a drain.
    void deferRunningTask() noexcept;

    // Tasks waiting now; any thread, for reports.
    int getNumWaiting() const noexcept;

private:
    std::array<Task, numSlots> slots;
    alignas (64) std::atomic<std::int32_t> writeIndex { 0 };
    alignas (64) std::atomic<std::int32_t> readIndex { 0 };
    std::mutex producerMutex;
    // Audio thread only.
    bool draining = false;
    bool deferRequested = false;
};
