#pragma once

#include <array>
#include <atomic>
#include <pthread.h>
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
//
// The workers run one step below the audio thread: the audio thread reads its own scheduling
// (when the thread that calls beginBatch changes, and again every few thousand batches) and gives
// the workers the real-time priority under it, or ordinary scheduling beside an ordinary audio
// thread. So a worker never keeps the audio thread
// from its core, and nothing else the audio thread outranks keeps a worker from finishing a task
// it started. Until every worker runs at that priority (or when the system refuses it) batches
// stay on the audio thread, which then costs what one thread does; so does a batch its caller
// keeps there because too little in it could run side by side.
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
    // none on one core; fewer when the system refuses a thread). They start as ordinary threads
    // and take their priority from the audio thread's first batch.
    void start (int wanted = -1);
    // Not beside a batch: ends and joins the workers.
    void stop();
    int getNumWorkers() const noexcept { return numWorkers.load (std::memory_order_acquire); }
    // Any thread: false keeps every later batch on the audio thread.
    void setWorkersUsed (bool used) noexcept { workersUsed.store (used); }
    bool getWorkersUsed() const noexcept { return workersUsed.load(); }
    // A pause in a spin wait.
    static void relax() noexcept;
    // Whether every worker runs at the real-time priority below the audio thread's.
    bool hasRealtimePriority() const noexcept;
    // The real-time priority the workers take (0: ordinary scheduling), -1 before the audio
    // thread's first batch.
    int getWorkerPriority() const noexcept { return workerPriority.load (std::memory_order_relaxed); }
    // Tasks the workers (not the audio thread) ran since the start.
    std::int64_t getTasksOnWorkers() const noexcept { return tasksOnWorkers.load (std::memory_order_relaxed); }

    // Audio thread. handOff false keeps the batch here as with no workers, every task run the
    // moment it is offered and no worker woken: for a batch with too little that could run side
    // by side to pay for the wake and the wait.
    void beginBatch (bool handOff = true) noexcept;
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

    void workerLoop (int slot) noexcept;
    // Audio thread: reads its own scheduling when due and gives every worker the priority below
    // it; true once every worker runs at it.
    bool workersAtPriority() noexcept;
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
    std::atomic<int> numWorkers { 0 };
    // The workers' real-time priority (0 ordinary, -1 not known yet) and its generation; per
    // worker its kernel thread id (0 until it runs) and the generation it was given (0 while it
    // runs at none, or the system refused it); the generation last tried on each (audio thread).
    std::atomic<int> workerPriority { -1 };
    std::atomic<std::uint32_t> priorityGeneration { 0 };
    std::array<std::atomic<int>, maxWorkers> workerThreadIds {};
    std::array<std::atomic<std::uint32_t>, maxWorkers> givenGeneration {};
    std::array<std::uint32_t, maxWorkers> triedGeneration {};
    pthread_t audioThread {};
    bool audioThreadKnown = false;
    std::uint32_t batchesSinceRead = 0;
    // Workers not asleep, and of those the ones looking for a task.
    std::atomic<int> awake { 0 }, idle { 0 };
    std::atomic<std::int64_t> tasksOnWorkers { 0 };
    std::uint32_t batch = 0;
    int offered = 0;
    bool batchPrivate = false;
    sem_t wake {};
    std::vector<std::thread> workers;
};
