#pragma once

#include <atomic>
#include <cstdint>
#include <semaphore.h>
#include <thread>
#include <vector>

// Runs the tasks of one audio block on a fixed set of worker threads beside the audio thread,
// which takes part itself: the block begins a batch, offers its tasks one after another as they
// become ready (indices 0, 1, 2, ...), may run offered tasks while it waits for one, and finishes
// the batch by running every task nobody took, the last offered first (workers take the first
// offered first), and waiting only for the ones already running. Workers sleep on a semaphore
// (posting takes no lock); the audio thread wakes one when none is awake and idle, and a worker
// that takes a task wakes the next while tasks are left. They stay awake a little while after
// their last task, and never allocate, lock or touch files while working. With no workers (one
// core, or forced to one thread) every task runs on the audio thread the moment it is offered.
class ChainWorkerPool
{
public:
    using Task = void (*) (void* context, int index) noexcept;

    static constexpr int maxWorkers = 3;
    static constexpr int maxTasks = 255;
    // The workers' thread names: tests watch the threads named so.
    static constexpr const char* threadName = "Korvo chains";

    ChainWorkerPool (Task task, void* context) noexcept;
    ~ChainWorkerPool();

    ChainWorkerPool (const ChainWorkerPool&) = delete;
    ChainWorkerPool& operator= (const ChainWorkerPool&) = delete;

    // Not on the audio thread, nor beside a batch: starts the workers once, wanted of them or by
    // default as many as the process's cores allow beside the audio thread (at most maxWorkers,
    // none on one core; fewer when the system refuses a thread). They get real-time priority
    // where the system grants it.
    void start (int wanted = -1);
    // Not beside a batch: ends and joins the workers.
    void stop();
    int getNumWorkers() const noexcept { return numWorkers.load (std::memory_order_acquire); }
    // Any thread: false keeps every later batch on the audio thread.
    void setWorkersUsed (bool used) noexcept { workersUsed.store (used); }
    bool getWorkersUsed() const noexcept { return workersUsed.load(); }
    // A pause in a spin wait.
    static void relax() noexcept;
    // Whether the workers got real-time priority.
    bool hasRealtimePriority() const noexcept { return realtime.load(); }
    // Tasks the workers (not the audio thread) ran since the start.
    std::int64_t getTasksOnWorkers() const noexcept { return tasksOnWorkers.load (std::memory_order_relaxed); }

    // Audio thread.
    void beginBatch() noexcept;
    // The next task (index 0 for the first offer of a batch) is ready to run.
    void offer() noexcept;
    // Runs the first offered task nobody took yet; false when there is none (or the batch stays
    // on the audio thread, where every task ran when offered). For the audio thread's waits.
    bool runOneOffered() noexcept;
    // On return every offered task has run, and what it wrote is visible here.
    void finishBatch() noexcept;

private:
    // The claim word: the batch's number in the upper 32 bits, then a flag that the batch is
    // closed and one that it stays on the audio thread, the tasks offered and the next index.
    static constexpr std::uint64_t closedFlag = 1u << 17, privateFlag = 1u << 16, offeredStep = 1u << 8;

    void workerLoop() noexcept;
    // Claims and runs tasks while any is offered and unclaimed: how many ran, -1 when none did
    // and the batch is closed or kept on the audio thread.
    int runClaimable() noexcept;
    // A worker claims the next offered task of the word's batch and runs it; false when another
    // took it.
    bool claimAndRun (std::uint64_t& word) noexcept;
    // Posts a wake when no worker is awake and idle, one sleeps, and no wake is pending.
    void wakeOneIfNeeded() noexcept;
    // The audio thread runs the first or the last offered task nobody took yet.
    bool runOneOffered (bool last) noexcept;

    Task task;
    void* context;
    std::atomic<std::uint64_t> claim { 0 };
    std::atomic<int> done { 0 };
    std::atomic<bool> stopping { false };
    std::atomic<bool> workersUsed { true };
    std::atomic<bool> realtime { false };
    std::atomic<int> numWorkers { 0 };
    // Workers not asleep, and of those the ones looking for a task.
    std::atomic<int> awake { 0 }, idle { 0 };
    std::atomic<std::int64_t> tasksOnWorkers { 0 };
    std::uint32_t batch = 0;
    int offered = 0;
    bool batchPrivate = false;
    sem_t wake {};
    std::vector<std::thread> workers;
};
