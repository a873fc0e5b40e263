/*
 * Runs chop analyses one after another, with the message thread owning the queue, the worker and
 * the status flags. startAnalysis adds a track and tries to launch; the worker posts its result
 * back, and handleChopAnalysisComplete stores it, joins the worker and launches the next. Each
 * launch takes a new generation number, and stopping raises it again, so a result already posted
 * by a stopped worker is ignored. While a worker exists the free bin's reaping is held, because
 * the worker reads the track's buffers in place.
 */
#include "plugin/jobs/analysis/ChopAnalysisQueue.h"

#include "plugin/core/PluginProcessor.h"
#include "plugin/jobs/BackgroundJobs.h"
#include "plugin/jobs/TrackAudioCommit.h"

#include <algorithm>

ChopAnalysisQueue::ChopAnalysisQueue (BackgroundJobs& owner) : jobs (owner)
{
}

ChopAnalysisQueue::~ChopAnalysisQueue()
{
    shutdown();
}

bool ChopAnalysisQueue::queueStartChopAnalysis (int track)
{
    return jobs.postToMessageThread ([weak = jobs.getEngine().weakSelf(), track] {
        if (const auto engine = weak.lock())
            engine->jobs().chopAnalysis().startAnalysis (track);
    });
}

bool ChopAnalysisQueue::queueStopAllAnalysisThreads (int track)
{
    return jobs.postToMessageThread ([weak = jobs.getEngine().weakSelf(), track] {
        if (const auto engine = weak.lock())
            engine->jobs().chopAnalysis().stopAnalyses (track);
    });
}

void ChopAnalysisQueue::startAnalysis (int track)
{
    track = TrackState::clampTrackIndex (track);
    // A track that is running or already waiting is not queued again, so repeated requests cost
    // one analysis.
    if (track == runningTrack || std::find (queue.begin(), queue.end(), track) != queue.end())
        return;

    queue.push_back (track);
    // Raised before the launch so that a waiting track also counts as running; the launch lowers
    // it again if no queued track has audio.
    jobs.getEngine().getProcessor().runtimeStatus.chopAnalysisRunning.exchange (true);
    launchNextChopAnalysisIfIdle();
}

void ChopAnalysisQueue::stopAnalyses (int track)
{
    track = TrackState::clampTrackIndex (track);
    queue.erase (std::remove (queue.begin(), queue.end(), track), queue.end());

    if (thread != nullptr && runningTrack == track)
    {
        // The cancel flag goes up before the join, so the analysis leaves at its next poll instead
        // of running to its end while the message thread waits.
        cancelFlag->store (true);
        endThread();
        // If the stopped run was generation 5, this makes it 6, and a completion message still
        // carrying 5 fails the test in handleChopAnalysisComplete.
        ++generation;
        runningTrack = -1;
    }
    launchNextChopAnalysisIfIdle();
}

void ChopAnalysisQueue::launchNextChopAnalysisIfIdle()
{
    if (thread != nullptr)
        return;

    auto& status = jobs.getEngine().getProcessor().runtimeStatus;
    while (! queue.empty())
    {
        const auto track = queue.front();
        queue.pop_front();

        // A track without audio is dropped from the queue and the loop tries the next one.
        auto channels = jobs.commits().getTrackChannels (track);
        if (channels.data.empty())
            continue;

        const auto launchGeneration = ++generation;
        const auto rate = (double) jobs.getEngine().sampleRate.load();
        status.chopAnalysisRunning.exchange (true);
        status.chopAnalysisTrack.exchange (track);
        runningTrack = track;

        // Each run gets its own flag, shared between the queue and the worker's closure, so it
        // outlives whichever lets go first and cancelling one run cannot touch another.
        auto flag = std::make_shared<std::atomic<bool>> (false);
        cancelFlag = flag;
        thread = std::make_unique<JobThread> (
            "Korvo Chop Analysis Thread",
            [weak = jobs.getEngine().weakSelf(), channels = std::move (channels), rate, flag, track, launchGeneration] (JobThread& self) {
                if (self.shouldStop())
                    flag->store (true);
                auto result = KorvoChopAnalysis::analyze (channels, rate, flag.get());
                // A stop that arrives after the last poll would leave a result marked ok; this
                // turns it into a cancelled one.
                if (self.shouldStop())
                {
                    result.ok = false;
                    result.cancelled = true;
                }
                juce::MessageManager::callAsync ([weak, track, launchGeneration, result] {
                    if (const auto engine = weak.lock())
                        engine->jobs().chopAnalysis().handleChopAnalysisComplete (track, launchGeneration, result);
                });
            });
        // The worker reads the track's audio where it is; what the audio thread retires meanwhile
        // stays readable until the worker has ended.
        jobs.getEngine().getFreeBin().holdReaping();
        // Remembers the hold so that endThread releases it exactly once.
        holdsFreeBin = true;
        thread->startThread();
        return;
    }

    // Reached when the queue has run dry, whether after a result, a stop, or tracks without audio.
    runningTrack = -1;
    status.chopAnalysisRunning.exchange (false);
    status.chopAnalysisTrack.exchange (-1);
}

void ChopAnalysisQueue::handleChopAnalysisComplete (int track, std::uint64_t launchGeneration, const KorvoChopAnalysis::Result& result)
{
    if (launchGeneration != generation || thread == nullptr)
        return;

    // A failed or cancelled analysis leaves the track's existing chop points as they were.
    if (result.ok && ! result.cancelled)
    {
        auto& processor = jobs.getEngine().getProcessor();
        Model::ChopPoints points;
        Model::ChopPoints::clear (points);
        const auto fill = [] (ChopPointList& list, const KorvoChopAnalysis::RankedChopList& ranked) {
            for (size_t i = 0; i < list.size() && i < ranked.size(); ++i)
            {
                list[i].positionPercent = list[i].originalPositionPercent = (double) ranked[i].positionPercent;
                list[i].priority = ranked[i].priority;
                list[i].locked = list[i].frozen = false;
            }
        };
        fill (points.transientRanking, result.transientRanking);
        fill (points.spaceyRanking, result.spaceyRanking);
        points.points = processor.trackChopMode (track).load() == 1 ? points.spaceyRanking : points.transientRanking;
        points.numRealTransients = result.numRealTransients;
        points.numRealSpaceyPoints = result.numRealSpaceyPoints;
        points.analysisValid = true;
        // The worker read the audio as it is held, so the points are already in that orientation
        // and are recorded as such, not mirrored.
        points.mirroredForReverse = jobs.audioReversed[(size_t) track].load();
        processor.setChopPoints (track, points);
        processor.refreshSerializedInternalState();
    }

    // The worker must be gone before the next launch, which returns at once while thread is set.
    finishRunning();
    launchNextChopAnalysisIfIdle();
}

void ChopAnalysisQueue::endThread()
{
    // The join comes before the reaping is released; the other way round, buffers could be freed
    // while the worker still reads them. With no worker and no hold this does nothing, so shutdown
    // can run more than once.
    if (thread != nullptr)
        thread->stop (stopLimitMs);
    thread.reset();
    if (holdsFreeBin)
    {
        holdsFreeBin = false;
        auto& bin = jobs.getEngine().getFreeBin();
        bin.releaseReaping();
        bin.reap();
    }
}

void ChopAnalysisQueue::finishRunning()
{
    endThread();
    runningTrack = -1;
}

void ChopAnalysisQueue::shutdown()
{
    if (cancelFlag != nullptr)
        cancelFlag->store (true);
    finishRunning();
    queue.clear();
    // Makes any completion message still waiting on the message thread out of date.
    ++generation;
}
