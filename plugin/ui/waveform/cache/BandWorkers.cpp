/*
 * Splits a pass over numbered bands between the calling thread and sleeping workers. run publishes
 * the pass under the mutex and wakes the workers, then every lane claims bands from one atomic
 * counter until it runs out. Finished flags let the caller run its ordered step band by band while
 * other lanes work ahead. The pool holds the state of a single pass, so calls to run must not
 * overlap.
 */
#include "plugin/ui/waveform/cache/BandWorkers.h"

#include <algorithm>
#include <system_error>

BandWorkers::BandWorkers (int lanes)
{
    // Lane 0 is the calling thread, so 4 lanes start three threads.
    for (auto lane = 1; lane < std::clamp (lanes, 1, maxLanes); ++lane)
    {
        try
        {
            threads.emplace_back ([this, lane] { work (lane); });
        }
        catch (const std::system_error&)
        {
            // Fewer lanes, down to the calling thread alone.
            break;
        }
    }
}

BandWorkers::~BandWorkers()
{
    {
        // Set under the mutex, so a worker about to sleep cannot miss it.
        const std::lock_guard lock (mutex);
        stopping = true;
    }
    wake.notify_all();
    for (auto& thread : threads)
        thread.join();
}

std::shared_ptr<BandWorkers> BandWorkers::shared()
{
    static std::mutex sharedMutex;
    // Weak, so the pool ends with its last user; a processor count of 0 (unknown) is clamped to
    // one lane.
    static std::weak_ptr<BandWorkers> current;
    const std::lock_guard lock (sharedMutex);
    if (auto workers = current.lock())
        return workers;
    const auto processors = static_cast<int> (std::thread::hardware_concurrency());
    auto workers = std::make_shared<BandWorkers> (std::clamp (processors, 1, maxLanes));
    current = workers;
    return workers;
}

bool BandWorkers::runNext (int lane, const Task& passTask, int passBands)
{
    // The counter may run past passBands; each lane's surplus number is just refused.
    const auto band = next.fetch_add (1, std::memory_order_relaxed);
    if (band >= passBands)
        return false;
    passTask (lane, band);
    {
        // Taking the mutex after the task makes the band's writes visible to whoever then sees its
        // flag.
        const std::lock_guard lock (mutex);
        finished[static_cast<std::size_t> (band)] = 1;
        ++finishedCount;
    }
    done.notify_all();
    return true;
}

void BandWorkers::work (int lane)
{
    auto seen = 0;
    std::unique_lock lock (mutex);
    for (;;)
    {
        // The generation keeps a worker from rejoining a pass it has left; open keeps a late waker
        // out of one that has ended.
        wake.wait (lock, [&] { return stopping || (open && generation != seen); });
        if (stopping)
            return;
        seen = generation;
        const auto* passTask = task;
        const auto passBands = bandCount;
        // Counted before unlocking, so run cannot return while this lane still uses the task
        // pointer.
        ++busy;
        lock.unlock();
        while (runNext (lane, *passTask, passBands))
        {
        }
        lock.lock();
        --busy;
        done.notify_all();
    }
}

void BandWorkers::run (int bands, const Task& passTask, const InOrder& inOrder)
{
    if (bands <= 0)
        return;
    if (threads.empty() || bands == 1)
    {
        for (auto band = 0; band < bands; ++band)
        {
            passTask (0, band);
            if (inOrder)
                inOrder (band);
        }
        return;
    }
    {
        const std::lock_guard lock (mutex);
        task = &passTask;
        bandCount = bands;
        next.store (0, std::memory_order_relaxed);
        finished.assign (static_cast<std::size_t> (bands), 0);
        finishedCount = 0;
        ++generation;
        open = true;
    }
    wake.notify_all();
    const auto isFinished = [this] (int band) { return finished[static_cast<std::size_t> (band)] != 0; };
    if (inOrder)
        for (auto band = 0; band < bands; ++band)
        {
            for (;;)
            {
                {
                    const std::lock_guard lock (mutex);
                    if (isFinished (band))
                        break;
                }
                // Takes one band at a time, then checks again whether the awaited one is done.
                if (! runNext (0, passTask, bands))
                {
                    std::unique_lock lock (mutex);
                    done.wait (lock, [&] { return isFinished (band); });
                    break;
                }
            }
            inOrder (band);
        }
    while (runNext (0, passTask, bands))
    {
    }
    std::unique_lock lock (mutex);
    // No thread touches the pass once it returns: every band ran and every lane left it.
    done.wait (lock, [&] { return finishedCount == bandCount && busy == 0; });
    open = false;
    task = nullptr;
}
