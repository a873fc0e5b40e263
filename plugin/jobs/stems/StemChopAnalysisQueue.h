#pragma once

#include "plugin/jobs/JobThread.h"
#include "plugin/jobs/analysis/KorvoChopAnalysis.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

class RealtimeManager;

// Chop analyses of single stems and stem combinations, one at a time on their own "Korvo Chop
// Analysis Thread" beside the whole-track analyses. A result passes the audio thread, which
// tells whether the track still holds the stems it came from, before it is stored beside the
// full-mix rankings. The queue lives on the message thread.
class StemChopAnalysisQueue
{
public:
    static constexpr int stopLimitMs = 10000;

    explicit StemChopAnalysisQueue (RealtimeManager& engine);
    ~StemChopAnalysisQueue();

    void queueStemChopAnalysis (int track, int stemMode, std::uint64_t stemGeneration, std::vector<float> samples,
                                double sampleRate);
    void launchNextStemChopAnalysisIfIdle();
    // Drops the track's waiting requests and cancels its running one.
    void withdraw (int track);
    void shutdown();

    bool isIdle() const noexcept { return thread == nullptr && queue.empty(); }
    bool isQueued (int track, int stemMode) const;
    // Whether the track's chop points already hold the ranking of the mode.
    bool hasRanking (int track, int stemMode) const;

private:
    struct Request
    {
        int track = 0;
        int stemMode = 0;
        std::uint64_t stemGeneration = 0;
        std::vector<float> samples;
        double sampleRate = 0.0;
    };

    void handleStemChopAnalysisComplete (int track, int stemMode, std::uint64_t stemGeneration,
                                         std::uint64_t launchGeneration, const KorvoChopAnalysis::Result& result);
    void applyStemRanking (int track, int stemMode, bool sameStems, const KorvoChopAnalysis::Result& result);

    RealtimeManager& engine;
    std::unique_ptr<JobThread> thread;
    std::shared_ptr<std::atomic<bool>> cancelFlag;
    std::deque<Request> queue;
    int runningTrack = -1;
    std::uint64_t generation = 0;
};
