#include "plugin/engine/load/ChainWorkerPool.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <exception>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

namespace
{
// How long a worker that ran out of tasks keeps looking while the batch is open, before it sleeps:
// long enough to catch the next track of a block, short enough that a worker does not hold a
// core for long that other threads (below the audio thread) need.
constexpr auto awakeSpan = std::chrono::microseconds (100);

int coresAllowed() noexcept
{
    cpu_set_t set;
    CPU_ZERO (&set);
    if (sched_getaffinity (0, sizeof set, &set) == 0)
        return CPU_COUNT (&set);
    return (int) std::max (1u, std::thread::hardware_concurrency());
}

// The real-time priority one step below the calling thread's, or 0 when it runs ordinary (or at
// the lowest real-time priority, under which only ordinary scheduling is left).
int priorityBelowCallingThread() noexcept
{
    const auto policy = sched_getscheduler (0) & ~SCHED_RESET_ON_FORK;
    if (policy != SCHED_FIFO && policy != SCHED_RR)
        return 0;
    sched_param parameters {};
    if (sched_getparam (0, &parameters) != 0)
        return 0;
    const auto below = parameters.sched_priority - 1;
    return below >= sched_get_priority_min (SCHED_FIFO) ? below : 0;
}
} // namespace

void ChainWorkerPool::relax() noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile ("yield");
#endif
}

ChainWorkerPool::ChainWorkerPool (Task taskToRun, void* taskContext) noexcept : task (taskToRun), context (taskContext)
{
    sem_init (&wake, 0, 0);
}

ChainWorkerPool::~ChainWorkerPool()
{
    stop();
    sem_destroy (&wake);
}

void ChainWorkerPool::start (int wanted)
{
    if (! workers.empty())
        return;
    const auto count = std::clamp (wanted < 0 ? coresAllowed() - 1 : wanted, 0, maxWorkers);
    stopping.store (false);
    // The next batch reads the audio thread's scheduling again, and the new workers follow it.
    workerPriority.store (-1);
    for (int n = 0; n < maxWorkers; ++n)
    {
        workerThreadIds[(size_t) n].store (0);
        givenGeneration[(size_t) n].store (0);
    }
    triedGeneration.fill (0);
    workers.reserve ((size_t) count);
    for (int n = 0; n < count; ++n)
    {
        // A system at its thread limit leaves fewer workers, or none: the audio thread runs the rest.
        try
        {
            workers.emplace_back ([this, n] { workerLoop (n); });
        }
        catch (const std::exception&)
        {
            break;
        }
    }
    numWorkers.store ((int) workers.size(), std::memory_order_release);
}

void ChainWorkerPool::stop()
{
    if (workers.empty())
        return;
    numWorkers.store (0, std::memory_order_release);
    stopping.store (true, std::memory_order_release);
    for (size_t n = 0; n < workers.size(); ++n)
        sem_post (&wake);
    for (auto& worker : workers)
        worker.join();
    workers.clear();
}

bool ChainWorkerPool::hasRealtimePriority() const noexcept
{
    const auto count = numWorkers.load (std::memory_order_acquire);
    if (count == 0 || workerPriority.load() <= 0)
        return false;
    const auto generation = priorityGeneration.load();
    for (int n = 0; n < count; ++n)
        if (givenGeneration[(size_t) n].load() != generation)
            return false;
    return true;
}

bool ChainWorkerPool::workersAtPriority() noexcept
{
    // A host may raise its thread after its first blocks: the thread's scheduling is read again
    // now and then, which costs two system calls.
    constexpr std::uint32_t readEvery = 4096;
    const auto self = pthread_self();
    if (! audioThreadKnown || pthread_equal (self, audioThread) == 0 || ++batchesSinceRead >= readEvery
        || workerPriority.load (std::memory_order_relaxed) < 0)
    {
        audioThread = self;
        audioThreadKnown = true;
        batchesSinceRead = 0;
        const auto below = priorityBelowCallingThread();
        if (below != workerPriority.load (std::memory_order_relaxed))
        {
            workerPriority.store (below, std::memory_order_relaxed);
            priorityGeneration.fetch_add (1, std::memory_order_release);
        }
    }

    const auto generation = priorityGeneration.load (std::memory_order_relaxed);
    const auto priority = workerPriority.load (std::memory_order_relaxed);
    bool all = true;
    for (int n = numWorkers.load (std::memory_order_relaxed); --n >= 0;)
    {
        auto& given = givenGeneration[(size_t) n];
        if (given.load (std::memory_order_relaxed) == generation)
            continue;
        // A worker is given its priority once it runs, and a refusal is not asked again until
        // the audio thread's scheduling changes.
        const auto thread = workerThreadIds[(size_t) n].load (std::memory_order_acquire);
        if (thread != 0 && triedGeneration[(size_t) n] != generation)
        {
            triedGeneration[(size_t) n] = generation;
            sched_param parameters {};
            parameters.sched_priority = priority;
            if (sched_setscheduler (thread, priority > 0 ? SCHED_FIFO : SCHED_OTHER, &parameters) == 0)
            {
                given.store (generation, std::memory_order_relaxed);
                continue;
            }
        }
        all = false;
    }
    return all;
}

void ChainWorkerPool::workerLoop (int slot) noexcept
{
    pthread_setname_np (pthread_self(), threadName);
    // The audio thread renders with denormals flushed (the processor's block scope); a task must
    // compute here as it would there, and as fast.
    juce::FloatVectorOperations::disableDenormalisedNumberSupport();
    // A thread started from a real-time thread inherits its priority; it runs ordinary until it
    // knows the audio thread's.
    sched_param ordinary {};
    sched_setscheduler (0, SCHED_OTHER, &ordinary);
    workerThreadIds[(size_t) slot].store ((int) gettid(), std::memory_order_release);
    for (;;)
    {
        while (sem_wait (&wake) != 0 && errno == EINTR)
        {
        }
        if (stopping.load (std::memory_order_acquire))
            return;

        awake.fetch_add (1);
        idle.fetch_add (1);
        auto lastWork = std::chrono::steady_clock::now();
        for (;;)
        {
            auto ran = runClaimable();
            if (ran == 0 && std::chrono::steady_clock::now() - lastWork > awakeSpan)
            {
                // Leaving: a task offered while this worker still counted as idle is taken first.
                idle.fetch_sub (1);
                ran = runClaimable();
                if (ran <= 0)
                    break;
                idle.fetch_add (1);
            }
            if (ran < 0)
            {
                idle.fetch_sub (1);
                break;
            }
            if (ran > 0)
                lastWork = std::chrono::steady_clock::now();
            // Beside an ordinary audio thread an ordinary worker that waits gives its core to
            // any thread ready to run there; below a real-time one it only ever waits on cores
            // the audio thread does not need.
            if (ran == 0 && workerPriority.load (std::memory_order_relaxed) == 0)
                sched_yield();
            else
                relax();
        }
        awake.fetch_sub (1);
    }
}

int ChainWorkerPool::runClaimable() noexcept
{
    int ran = 0;
    auto word = claim.load (std::memory_order_acquire);
    for (;;)
    {
        if ((word & privateFlag) != 0)
            return -1;
        const auto next = (int) (word & 0xffu);
        const auto ready = (int) ((word >> 8) & 0xffu);
        if (next >= ready)
            return (word & closedFlag) == 0 || ran > 0 ? ran : -1;
        if (claimAndRun (word))
        {
            ++ran;
            tasksOnWorkers.fetch_add (1, std::memory_order_relaxed);
        }
    }
}

void ChainWorkerPool::wakeOneIfNeeded() noexcept
{
    int pending = 0;
    if (idle.load() <= 0 && awake.load() < numWorkers.load (std::memory_order_relaxed)
        && sem_getvalue (&wake, &pending) == 0 && pending == 0)
        sem_post (&wake);
}

bool ChainWorkerPool::claimAndRun (std::uint64_t& word) noexcept
{
    // A worker, not the audio thread, wakes the next one while tasks are left: before it claims,
    // so that no task is held through the wake's system call.
    idle.fetch_sub (1);
    if ((int) ((word >> 8) & 0xffu) > (int) (word & 0xffu) + 1)
        wakeOneIfNeeded();
    if (! claim.compare_exchange_weak (word, word + 1, std::memory_order_acq_rel, std::memory_order_acquire))
    {
        idle.fetch_add (1);
        return false;
    }
    task (context, (int) (word & 0xffu));
    idle.fetch_add (1);
    done.fetch_add (1, std::memory_order_release);
    word = claim.load (std::memory_order_acquire);
    return true;
}

void ChainWorkerPool::beginBatch (bool handOff) noexcept
{
    ++batch;
    offered = 0;
    // Until every worker runs below the audio thread (or when the system refuses it), a worker
    // could be kept from a task it took: the batch stays here. The priority is kept up to date
    // in batches kept here too.
    batchPrivate = ! workersUsed.load (std::memory_order_relaxed) || numWorkers.load (std::memory_order_acquire) == 0
                || ! workersAtPriority() || ! handOff;
    done.store (0, std::memory_order_relaxed);
    claim.store (((std::uint64_t) batch << 32) | (batchPrivate ? privateFlag : 0), std::memory_order_release);
    // One worker wakes while the first track renders; the workers wake each other from there.
    if (! batchPrivate)
        wakeOneIfNeeded();
}

void ChainWorkerPool::offer() noexcept
{
    if (batchPrivate || offered >= maxTasks)
    {
        // Runs now, as the single-thread path always did; counted as done at once.
        if (! batchPrivate)
            done.fetch_add (1, std::memory_order_relaxed);
        task (context, offered++);
        return;
    }
    claim.fetch_add (offeredStep);
    ++offered;
    wakeOneIfNeeded();
}

bool ChainWorkerPool::runOneOffered (bool last) noexcept
{
    if (batchPrivate)
        return false;
    auto word = claim.load (std::memory_order_acquire);
    for (;;)
    {
        const auto next = (int) (word & 0xffu);
        const auto ready = (int) ((word >> 8) & 0xffu);
        if (next >= ready)
            return false;
        // The last one is taken by counting it out of the offered ones, so no task may be offered
        // after it.
        const auto index = last ? ready - 1 : next;
        if (claim.compare_exchange_weak (word, last ? word - offeredStep : word + 1, std::memory_order_acq_rel,
                                         std::memory_order_acquire))
        {
            task (context, index);
            done.fetch_add (1, std::memory_order_release);
            return true;
        }
    }
}

bool ChainWorkerPool::runOneOffered() noexcept
{
    return runOneOffered (false);
}

void ChainWorkerPool::finishBatch() noexcept
{
    if (batchPrivate)
        return;
    // The audio thread runs what nobody took, last offered first (the workers take the first
    // offered, often the longest, as they wake), then waits only for the tasks already running.
    while (runOneOffered (true))
    {
    }
    claim.fetch_or (closedFlag, std::memory_order_acq_rel);
    while (done.load (std::memory_order_acquire) < offered)
        relax();
}
