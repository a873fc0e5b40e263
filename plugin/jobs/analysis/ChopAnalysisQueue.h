#pragma once

#include "plugin/jobs/JobThread.h"
#include "plugin/jobs/analysis/KorvoChopAnalysis.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

class BackgroundJobs;

// Chop analyses of whole tracks, one at a time on a "Korvo Chop Analysis Thread". The queue
// lives on the message thread; requests from other threads are posted there.
class ChopAnalysisQueue
{
public:
    static constexpr int stopLimitMs = 10000;

    explicit ChopAnalysisQueue (BackgroundJobs& jobs);
    ~ChopAnalysisQueue();

    // Any thread. False when the request could not be posted (a full FIFO from the audio thread).
    bool queueStartChopAnalysis (int track);
    bool queueStopAllAnalysisThreads (int track);

    // Message thread.
    void startAnalysis (int track);
    void stopAnalyses (int track);
    void launchNextChopAnalysisIfIdle();
    void handleChopAnalysisComplete (int track, std::uint64_t generation, const KorvoChopAnalysis::Result& result);
    void shutdown();
    int getRunningTrack() const noexcept { return runningTrack; }
    bool isIdle() const noexcept { return thread == nullptr && queue.empty(); }

private:
    // Joins the worker and releases the free bin's reaping it held.
    void endThread();
    void finishRunning();

    BackgroundJobs& jobs;
    std::unique_ptr<JobThread> thread;
    std::shared_ptr<std::atomic<bool>> cancelFlag;
    std::deque<int> queue;
    int runningTrack = -1;
    std::uint64_t generation = 0;
    bool holdsFreeBin = false;
};
