#include "plugin/engine/load/ChainWorkerPool.h"
#include "support/InjectedThreadStartFailure.h"
#include "support/ScopedHostAudioThread.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <pthread.h>
#include <sched.h>
#include <thread>

namespace
{
// Tasks that record who ran them and how often; a slow task holds its runner for a while, so
// that the workers get some of every batch.
struct Recorder
{
    static constexpr int maxTasks = 9;
    std::array<std::atomic<int>, maxTasks> runs {};
    std::array<int, maxTasks> written {};
    std::atomic<int> offThread { 0 };
    // Runs off the audio thread in which a product below the normal range was not flushed to zero.
    std::atomic<int> denormalsKept { 0 };
    // The scheduling of the last worker that ran a task: policy and priority.
    std::atomic<int> workerPolicy { -1 }, workerPriority { -1 };
    std::thread::id audioThread = std::this_thread::get_id();
    int batch = 0;
    bool slow = false;

    static void run (void* context, int index) noexcept
    {
        auto& self = *static_cast<Recorder*> (context);
        self.runs[(size_t) index].fetch_add (1);
        self.written[(size_t) index] = self.batch * 16 + index;
        if (std::this_thread::get_id() != self.audioThread)
        {
            sched_param parameters {};
            sched_getparam (0, &parameters);
            self.workerPolicy.store (sched_getscheduler (0));
            self.workerPriority.store (parameters.sched_priority);
            self.offThread.fetch_add (1);
            volatile float tiny = 1.0e-30f;
            if (tiny * 1.0e-10f != 0.0f)
                self.denormalsKept.fetch_add (1);
        }
        if (self.slow)
        {
            const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds (40);
            while (std::chrono::steady_clock::now() < until)
            {
            }
        }
    }
};

TEST (ChainWorkerPool, EveryOfferedTaskRunsOnceAndItsWritesAreSeenWhenTheBatchFinishes)
{
    // Ordinary workers beside an ordinary thread may never be scheduled in time on a busy machine.
    const korvo::test::ScopedHostAudioThread host;
    Recorder recorder;
    ChainWorkerPool pool (&Recorder::run, &recorder);
    pool.start (3);
    ASSERT_EQ (pool.getNumWorkers(), 3);

    // Four hundred batches at least, and beside a real-time audio thread on until a worker took
    // part: the workers first have to start and take their priority, which a slow build (a
    // sanitizer's) can take longer for than the four hundred last.
    const auto giveUpAt = std::chrono::steady_clock::now() + std::chrono::seconds (60);
    const auto goOn = [&] (int batch) {
        return batch <= 400
               || (host.isRealtime() && recorder.offThread.load() == 0 && std::chrono::steady_clock::now() < giveUpAt);
    };
    for (int batch = 1; goOn (batch); ++batch)
    {
        recorder.batch = batch;
        recorder.slow = batch % 4 == 0;
        for (auto& runs : recorder.runs)
            runs.store (0);
        const auto tasks = 1 + batch % Recorder::maxTasks;
        pool.beginBatch();
        for (int n = 0; n < tasks; ++n)
        {
            // The audio thread renders the next track's voices between two offers.
            for (volatile int spin = 0; spin < (batch % 3) * 2000; ++spin)
            {
            }
            pool.offer();
            // Some blocks wait for a task between offers, running offered ones meanwhile.
            if (batch % 5 == 0 && n % 2 == 1)
                pool.runOneOffered();
        }
        pool.finishBatch();
        for (int n = 0; n < Recorder::maxTasks; ++n)
        {
            ASSERT_EQ (recorder.runs[(size_t) n].load(), n < tasks ? 1 : 0) << "batch " << batch << ", task " << n;
            if (n < tasks)
            {
                ASSERT_EQ (recorder.written[(size_t) n], batch * 16 + n);
            }
        }
    }
    if (host.isRealtime())
    {
        EXPECT_GT (recorder.offThread.load(), 0);
    }
    EXPECT_EQ (pool.getTasksOnWorkers(), recorder.offThread.load());
    EXPECT_EQ (recorder.denormalsKept.load(), 0);
    pool.stop();
    EXPECT_EQ (pool.getNumWorkers(), 0);
}

TEST (ChainWorkerPool, WithoutWorkersForcedToOneThreadOrABatchKeptHereEachTaskRunsOnTheAudioThreadAsItIsOffered)
{
    const korvo::test::ScopedHostAudioThread host;
    struct Case
    {
        const char* name;
        int workers;
        bool used, handOff;
    };
    for (const auto c : { Case { "no workers", 0, false, true }, Case { "forced to one thread", 3, false, true },
                          Case { "batches kept here", 3, true, false } })
    {
        Recorder recorder;
        ChainWorkerPool pool (&Recorder::run, &recorder);
        pool.start (c.workers);
        pool.setWorkersUsed (c.used);
        for (int batch = 1; batch <= 50; ++batch)
        {
            recorder.batch = batch;
            recorder.slow = batch % 4 == 0;
            for (auto& runs : recorder.runs)
                runs.store (0);
            pool.beginBatch (c.handOff);
            for (int n = 0; n < Recorder::maxTasks; ++n)
            {
                pool.offer();
                ASSERT_EQ (recorder.runs[(size_t) n].load(), 1) << c.name << ", batch " << batch;
            }
            EXPECT_FALSE (pool.runOneOffered()) << c.name;
            pool.finishBatch();
        }
        EXPECT_EQ (recorder.offThread.load(), 0) << c.name;
        EXPECT_EQ (pool.getTasksOnWorkers(), 0) << c.name;
    }
}

TEST (ChainWorkerPool, OneCoreGivesNoWorkersAndMoreCoresAtMostThree)
{
    cpu_set_t before;
    ASSERT_EQ (sched_getaffinity (0, sizeof before, &before), 0);
    int first = 0;
    while (! CPU_ISSET (first, &before))
        ++first;

    cpu_set_t one;
    CPU_ZERO (&one);
    CPU_SET (first, &one);
    ASSERT_EQ (sched_setaffinity (0, sizeof one, &one), 0);
    Recorder recorder;
    {
        ChainWorkerPool pool (&Recorder::run, &recorder);
        pool.start();
        EXPECT_EQ (pool.getNumWorkers(), 0);
        pool.beginBatch();
        pool.offer();
        pool.finishBatch();
        EXPECT_EQ (recorder.runs[0].load(), 1);
    }
    ASSERT_EQ (sched_setaffinity (0, sizeof before, &before), 0);

    ChainWorkerPool pool (&Recorder::run, &recorder);
    pool.start();
    EXPECT_EQ (pool.getNumWorkers(), std::min (3, CPU_COUNT (&before) - 1));
    // A second start keeps the workers it has.
    pool.start (1);
    EXPECT_EQ (pool.getNumWorkers(), std::min (3, CPU_COUNT (&before) - 1));
}

// Runs slow batches on the calling thread until a worker ran a task (or a limit that only ends a
// hung run): whether the workers took part at all.
bool runUntilAWorkerHelps (ChainWorkerPool& pool, Recorder& recorder)
{
    recorder.audioThread = std::this_thread::get_id();
    recorder.slow = true;
    for (int batch = 1; batch <= 20000 && recorder.offThread.load() == 0; ++batch)
    {
        recorder.batch = batch;
        pool.beginBatch();
        for (int n = 0; n < 4; ++n)
            pool.offer();
        pool.finishBatch();
    }
    return recorder.offThread.load() > 0;
}

TEST (ChainWorkerPool, WorkersRunOneStepBelowARealtimeAudioThreadAndOrdinaryBesideAnOrdinaryOne)
{
    cpu_set_t allowed;
    ASSERT_EQ (sched_getaffinity (0, sizeof allowed, &allowed), 0);
    if (CPU_COUNT (&allowed) < 2)
        GTEST_SKIP() << "one core: a worker and the audio thread would share it";

    struct Case
    {
        int audioPolicy, audioPriority, workerPolicy, workerPriority;
    };
    for (const auto c : { Case { SCHED_OTHER, 0, SCHED_OTHER, 0 }, Case { SCHED_FIFO, 20, SCHED_FIFO, 19 },
                          Case { SCHED_RR, 70, SCHED_FIFO, 69 }, Case { SCHED_FIFO, 1, SCHED_OTHER, 0 } })
    {
        // A thread of its own plays the audio thread, so that the test's thread keeps its scheduling.
        bool refused = false, helped = false;
        int priority = -2;
        Recorder recorder;
        ChainWorkerPool pool (&Recorder::run, &recorder);
        std::thread audio ([&] {
            sched_param parameters {};
            parameters.sched_priority = c.audioPriority;
            if (pthread_setschedparam (pthread_self(), c.audioPolicy, &parameters) != 0)
            {
                refused = true;
                return;
            }
            // One worker: it and the audio thread fit on two cores whatever else runs.
            pool.start (1);
            helped = runUntilAWorkerHelps (pool, recorder);
            priority = pool.getWorkerPriority();
            pool.stop();
        });
        audio.join();
        if (refused)
        {
            GTEST_SKIP() << "the system refuses real-time scheduling";
        }
        ASSERT_TRUE (helped) << "audio thread at " << c.audioPriority;
        EXPECT_EQ (priority, c.workerPriority);
        EXPECT_EQ (recorder.workerPolicy.load(), c.workerPolicy) << "audio thread at " << c.audioPriority;
        EXPECT_EQ (recorder.workerPriority.load(), c.workerPriority) << "audio thread at " << c.audioPriority;
    }
}

TEST (ChainWorkerPool, ASystemThatRefusesThreadsLeavesFewerWorkersOrNoneAndEveryTaskStillRuns)
{
    if (! korvo::test::InjectedThreadStartFailure::supported())
        GTEST_SKIP() << "thread starts cannot be refused in this build";
    for (const auto allowed : { 0, 1 })
    {
        Recorder recorder;
        ChainWorkerPool pool (&Recorder::run, &recorder);
        {
            korvo::test::InjectedThreadStartFailure refuse (allowed);
            pool.start (3);
            EXPECT_GE (refuse.refusals(), 1);
        }
        EXPECT_EQ (pool.getNumWorkers(), allowed);
        pool.beginBatch();
        for (int n = 0; n < Recorder::maxTasks; ++n)
            pool.offer();
        pool.finishBatch();
        for (const auto& runs : recorder.runs)
            EXPECT_EQ (runs.load(), 1) << allowed << " workers";
    }
}
} // namespace
