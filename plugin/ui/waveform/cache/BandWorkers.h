#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// A few threads, started once, that run the bands of one pass over an image's rows beside the
// calling thread, which waits for them: bands write disjoint rows, so a pass made of independent
// rows takes a fraction of the time. The threads sleep between passes. Where no thread could be
// started (or one lane is asked for), a pass runs on the calling thread alone, band by band.
class BandWorkers
{
public:
    // The most lanes a pass uses, the calling thread's included; scratch kept per lane has this size.
    static constexpr int maxLanes = 4;

    explicit BandWorkers (int lanes);
    ~BandWorkers();
    BandWorkers (const BandWorkers&) = delete;
    BandWorkers& operator= (const BandWorkers&) = delete;

    // The lanes a pass runs on: the calling thread is lane 0, each thread one lane of its own.
    int getLanes() const noexcept { return 1 + static_cast<int> (threads.size()); }

    using Task = std::function<void (int lane, int band)>;
    using InOrder = std::function<void (int band)>;

    // Runs task for every band in [0, bands), each once, over the lanes, and returns when all have
    // run. With `inOrder`, the calling thread also runs it for every band in order, each once that
    // band's task has run (running other bands' tasks while it waits): for work that must stay on
    // the calling thread.
    void run (int bands, const Task& task, const InOrder& inOrder = {});

    // The pool the waveforms share, made when the first asks for it and ended with the last: one
    // lane per processor, up to maxLanes.
    static std::shared_ptr<BandWorkers> shared();

private:
    void work (int lane);
    // Runs the next band not yet taken; false when every band was taken.
    bool runNext (int lane, const Task& passTask, int passBands);

    std::vector<std::thread> threads;
    std::mutex mutex;
    std::condition_variable wake, done;
    // The pass under way, guarded by the mutex (the next band to take is not).
    const Task* task = nullptr;
    int bandCount = 0;
    std::atomic<int> next { 0 };
    std::vector<char> finished;
    int finishedCount = 0;
    int busy = 0;
    int generation = 0;
    bool open = false, stopping = false;
};
