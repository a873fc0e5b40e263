/*
 * Ranks chop points for single stems and stem combinations, one request at a time. A request is
 * queued with its own copy of the samples, analysed on a worker thread, brought back to the
 * message thread, checked by the audio thread against the track's stem generation and then merged
 * into the track's chop points. Queuing does not start anything, so callers follow it with
 * launchNextStemChopAnalysisIfIdle. A non-null thread marks the queue as busy, and the generation
 * counter tells a completion of the current launch from a late one.
 */
#include "plugin/jobs/stems/StemChopAnalysisQueue.h"

#include "plugin/core/PluginProcessor.h"
#include "plugin/engine/triggers/ChopRanking.h"
#include "plugin/engine/RealtimeManager.h"
#include "plugin/jobs/BackgroundJobs.h"
#include "plugin/jobs/stems/StemJobs.h"
#include "plugin/state/StemMode.h"

#include <algorithm>

namespace
{
// Rewrites only the entries that both lists have: with 16 entries and 10 ranked points, 0 to 9
// change and 10 to 15 keep what they held.
void fillRanking (ChopPointList& list, const KorvoChopAnalysis::RankedChopList& ranked)
{
    for (size_t i = 0; i < list.size() && i < ranked.size(); ++i)
    {
        list[i].positionPercent = list[i].originalPositionPercent = (double) ranked[i].positionPercent;
        list[i].priority = ranked[i].priority;
        list[i].locked = list[i].frozen = false;
    }
}

bool isSingleStem (int mode)
{
    // Relies on the single-stem modes being consecutive, as does the index taken from a mode by
    // subtracting vocals.
    return mode >= StemModes::vocals && mode <= StemModes::bass;
}
} // namespace

StemChopAnalysisQueue::StemChopAnalysisQueue (RealtimeManager& owner) : engine (owner)
{
}

StemChopAnalysisQueue::~StemChopAnalysisQueue()
{
    shutdown();
}

bool StemChopAnalysisQueue::isQueued (int track, int stemMode) const
{
    // Sees the waiting requests; the one being analysed has already left the queue.
    return std::any_of (queue.begin(), queue.end(), [&] (const Request& r) { return r.track == track && r.stemMode == stemMode; });
}

bool StemChopAnalysisQueue::hasRanking (int track, int stemMode) const
{
    const auto points = engine.getProcessor().copyChopPoints (track);
    if (isSingleStem (stemMode))
        return points.stemRankingValid[(size_t) (stemMode - StemModes::vocals)];
    const auto mask = stemComboMask (stemMode);
    return std::any_of (points.comboRankings.begin(), points.comboRankings.end(),
                        [mask] (const StemComboRanking& slot) { return slot.mask == mask; });
}

void StemChopAnalysisQueue::queueStemChopAnalysis (int track, int stemMode, std::uint64_t stemGeneration,
                                                   std::vector<float> samples, double sampleRate)
{
    if (samples.empty() || ! (sampleRate > 0.0))
        return;
    track = TrackState::clampTrackIndex (track);
    // Accepts 0 up to bass and the sixteen values from comboBase on; anything between or beyond is
    // dropped before it is used as a mode.
    if (stemMode < 0 || (stemMode > StemModes::bass && (stemMode < StemModes::comboBase || stemMode > StemModes::comboBase + 15)))
        return;
    if (sanitiseStemMode (stemMode) == StemModes::fullMix || hasRanking (track, stemMode) || isQueued (track, stemMode))
        return;
    queue.push_back ({ track, stemMode, stemGeneration, std::move (samples), sampleRate });
}

void StemChopAnalysisQueue::launchNextStemChopAnalysisIfIdle()
{
    if (thread != nullptr || queue.empty())
        return;

    auto request = std::move (queue.front());
    queue.pop_front();
    // Each launch gets its own number, which its completion brings back. If launch 4 is shut down,
    // the counter goes to 5 and the late completion of 4 is ignored.
    const auto launchGeneration = ++generation;
    runningTrack = request.track;
    // The thread holds its own share of the flag, so a later launch that replaces cancelFlag
    // cannot take it away from an analysis still reading it.
    auto flag = std::make_shared<std::atomic<bool>> (false);
    cancelFlag = flag;
    thread = std::make_unique<JobThread> (
        "Korvo Chop Analysis Thread",
        [weak = engine.weakSelf(), request = std::move (request), flag, launchGeneration] (JobThread& self) {
            if (self.shouldStop())
                flag->store (true);
            auto result = KorvoChopAnalysis::analyze (request.samples, request.sampleRate, flag.get());
            // A stop that came during the analysis may leave a result that looks finished, so it
            // is marked as cancelled here.
            if (self.shouldStop() || flag->load())
            {
                result.ok = false;
                result.cancelled = true;
            }
            // The completion runs on the message thread because it stops and destroys this very
            // thread, which the thread could not do to itself.
            juce::MessageManager::callAsync ([weak, track = request.track, mode = request.stemMode,
                                              stems = request.stemGeneration, launchGeneration, result] {
                if (const auto e = weak.lock())
                    e->stems().chopAnalysis().handleStemChopAnalysisComplete (track, mode, stems, launchGeneration, result);
            });
        });
    thread->startThread();
}

void StemChopAnalysisQueue::handleStemChopAnalysisComplete (int track, int stemMode, std::uint64_t stemGeneration,
                                                            std::uint64_t launchGeneration,
                                                            const KorvoChopAnalysis::Result& result)
{
    if (launchGeneration != generation || thread == nullptr)
        return;
    // The thread must be gone before the next launch, which does nothing while the pointer is set.
    thread->stop (stopLimitMs);
    thread.reset();
    runningTrack = -1;

    if (! result.ok || result.cancelled)
    {
        launchNextStemChopAnalysisIfIdle();
        return;
    }

    // Only the audio thread can tell whether the track still holds the stems that were analysed.
    auto shared = std::make_shared<KorvoChopAnalysis::Result> (result);
    engine.jobs().handToAudioThread ([shared, track, stemMode, stemGeneration] (RealtimeManager& e) {
        const auto sameStems = e.getTrackEngineState (track).stemGeneration.load() == stemGeneration;
        const auto posted = e.getMessageThreadCallbacks().post ([weak = e.weakSelf(), shared, track, stemMode, sameStems] {
            if (const auto owner = weak.lock())
                owner->stems().chopAnalysis().applyStemRanking (track, stemMode, sameStems, *shared);
        });
        juce::ignoreUnused (posted);
    });
}

void StemChopAnalysisQueue::applyStemRanking (int track, int stemMode, bool sameStems, const KorvoChopAnalysis::Result& result)
{
    track = TrackState::clampTrackIndex (track);
    const auto mode = sanitiseStemMode (stemMode);
    // A mode that sanitising would change is not stored, since its ranking would be filed under
    // another mode than the one analysed.
    if (sameStems && mode != StemModes::fullMix && mode == stemMode)
    {
        auto& processor = engine.getProcessor();
        auto points = processor.copyChopPoints (track);
        if (isStemComboMode (mode))
        {
            const auto mask = stemComboMask (mode);
            auto& slots = points.comboRankings;
            // A slot already holding this mask is reused, else a free one with mask 0, else the
            // one with the lowest order. With orders 7, 5 and 9 in full slots and a sequence of 9,
            // the slot with 5 is overwritten and gets order 10.
            auto chosen = std::find_if (slots.begin(), slots.end(), [mask] (const StemComboRanking& s) { return s.mask == mask; });
            if (chosen == slots.end())
                chosen = std::find_if (slots.begin(), slots.end(), [] (const StemComboRanking& s) { return s.mask == 0; });
            if (chosen == slots.end())
                chosen = std::min_element (slots.begin(), slots.end(),
                                           [] (const StemComboRanking& a, const StemComboRanking& b) { return a.order < b.order; });
            chosen->mask = mask;
            fillRanking (chosen->transientRanking, result.transientRanking);
            fillRanking (chosen->spaceyRanking, result.spaceyRanking);
            chosen->numRealTransients = result.numRealTransients;
            chosen->numRealSpaceyPoints = result.numRealSpaceyPoints;
            chosen->order = ++points.comboSequence;
        }
        else
        {
            const auto s = (size_t) (mode - StemModes::vocals);
            fillRanking (points.stemTransientRankings[s], result.transientRanking);
            fillRanking (points.stemSpaceyRankings[s], result.spaceyRanking);
            points.stemNumRealTransients[s] = result.numRealTransients;
            points.stemNumRealSpacey[s] = result.numRealSpaceyPoints;
            points.stemRankingValid[s] = true;
        }

        // The visible points change only if the track is still set to this mode and its whole
        // analysis is valid; otherwise the ranking is just kept for later.
        if (sanitiseStemMode (processor.trackStemMode (track).load()) == mode && points.analysisValid)
        {
            const auto spacey = processor.trackChopMode (track).load() == 1;
            const auto ranking = chopRankingForStemMode (points, mode, spacey);
            mergePinnedChopPoints (points.points, ranking);
        }
        processor.setChopPoints (track, points);
        processor.refreshSerializedInternalState();
    }
    launchNextStemChopAnalysisIfIdle();
}

void StemChopAnalysisQueue::withdraw (int track)
{
    queue.erase (std::remove_if (queue.begin(), queue.end(), [track] (const Request& r) { return r.track == track; }), queue.end());
    // The running analysis is only asked to stop. Its completion still arrives, frees the thread
    // and starts the next request.
    if (thread != nullptr && runningTrack == track && cancelFlag != nullptr)
        cancelFlag->store (true);
}

void StemChopAnalysisQueue::shutdown()
{
    // The flag is raised before the wait, so an analysis that watches it can end within the limit.
    if (cancelFlag != nullptr)
        cancelFlag->store (true);
    if (thread != nullptr)
        thread->stop (stopLimitMs);
    thread.reset();
    ++generation;
    queue.clear();
    runningTrack = -1;
}
