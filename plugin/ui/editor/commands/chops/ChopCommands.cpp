/*
 * Turns screen gestures on a track's chop points into model edits and play requests to the engine.
 * Most edits take a copy of the points, change it, sort it if positions moved and hand it to an
 * undoable action; the count drag and clearing write to the live model directly. One visibility
 * rule serves both drawing and editing. The sorted positions of the visible points become
 * boundaries that cut the track into segments, used for playing and for matching saved chops. A
 * count drag keeps its snapshot in the shared EditorCommands object, so begin, drag and end must
 * come in that order.
 */
#include "plugin/ui/editor/commands/chops/ChopCommands.h"

#include "plugin/core/PluginProcessor.h"
#include "plugin/engine/triggers/ChopRanking.h"
#include "plugin/engine/RealtimeManager.h"
#include "plugin/core/ApproxEqual.h"
#include "plugin/ui/editor/commands/EditorCommands.h"
#include "plugin/ui/editor/commands/chops/SavedChopPoolCommands.h"

#include <algorithm>
#include <limits>

namespace
{
int poolCount (const Model::SavedChops& pool) noexcept
{
    // The stored count serves as a loop bound over the pool's array, so it is limited to the
    // array's range before use.
    return juce::jlimit (0, Model::SavedChops::maxChops, static_cast<int> (pool.count));
}

// Tells whether the stretch before the first boundary is a segment of its own. Boundaries starting
// at 12.5 give a segment 0 from 0 to 12.5; with a first boundary at 0.005, segment 0 begins at
// that boundary instead. The list must be ascending, since only the front is looked at.
bool hasImplicitFirstSegment (const std::vector<double>& boundaries) noexcept
{
    return ! boundaries.empty() && static_cast<float> (boundaries.front()) > 0.01f;
}

// Every field that the user or the analysis sets; the play stamp is the engine's.
bool samePointsIgnoringStamps (Model::ChopPoints a, Model::ChopPoints b)
{
    // Both arguments are copies, so wiping the stamps here leaves the caller's points alone.
    for (auto& point : a.points)
        point.lastPlayedStamp = 0.0;
    for (auto& point : b.points)
        point.lastPlayedStamp = 0.0;
    return a == b;
}

// The list comes back by reference, so a caller keeps points alive while reading it.
const ChopPointList& rankingForTrack (PluginProcessor& processor, int track, const Model::ChopPoints& points)
{
    return chopRankingForStemMode (points, sanitiseStemMode (processor.trackStemMode (track).load()),
                                   processor.trackChopMode (track).load() == Model::ChopMode::spacey);
}
} // namespace

// Queries -----------------------------------------------------------------------------------------

int ChopCommands::getChopCount() const
{
    return commands.getProcessor().trackChopCount (commands.currentTrack()).load();
}

int ChopCommands::getChopMode() const
{
    return commands.getProcessor().trackChopMode (commands.currentTrack()).load();
}

int ChopCommands::getChopPointsRevision() const
{
    return commands.getProcessor().copyChopPoints (commands.currentTrack()).revision;
}

// Both comparisons are strict, so a point on a saved chop's edge is not inside it. With a chop
// from 20 to 40, 20 and 40 give false and 20.1 gives true, which keeps points on the chop's edges
// visible as boundaries.
bool ChopCommands::liesInsideSavedChop (const Model::SavedChops& pool, double percent)
{
    for (int i = 0; i < poolCount (pool); ++i)
    {
        const auto& chop = pool.chops[static_cast<size_t> (i)];
        if (chop.startPercent < percent && percent < chop.endPercent)
            return true;
    }
    return false;
}

// The result follows array order, which is order of position only while the points are sorted.
// Without a valid analysis it is empty, and the edits that look a point up by visible index then
// find nothing to change.
std::vector<int> ChopCommands::visiblePointIndices (const Model::ChopPoints& points, int chopCount,
                                                    const Model::SavedChops& pool, bool includeInsideSavedChops)
{
    std::vector<int> indices;
    if (! points.analysisValid)
        return indices;

    for (int i = 0; i < numChopPoints; ++i)
    {
        const auto& point = points.points[static_cast<size_t> (i)];
        // A locked or frozen point shows whatever its priority or place, so more points than
        // chopCount can be visible. With a count of 12, an ordinary point of priority 12 shows and
        // one of 13 does not; inside a saved chop it also needs includeInsideSavedChops.
        const bool shown = point.locked || point.frozen
                           || (point.priority <= chopCount
                               && (includeInsideSavedChops || ! liesInsideSavedChop (pool, point.positionPercent)));
        if (shown)
            indices.push_back (i);
    }
    return indices;
}

// The visibleIndex of the edit commands counts in the list made with includeInsideSavedChops
// false; a list made with true can hold extra points and so number them differently.
std::vector<ChopPointInfo> ChopCommands::getChopPointInfos (bool includeInsideSavedChops) const
{
    auto& processor = commands.getProcessor();
    const auto track = commands.currentTrack();
    const auto points = processor.copyChopPoints (track);
    std::vector<ChopPointInfo> infos;
    for (auto index : visiblePointIndices (points, processor.trackChopCount (track).load(), processor.copySavedChops (track),
                                           includeInsideSavedChops))
    {
        const auto& point = points.points[static_cast<size_t> (index)];
        infos.push_back ({ point.positionPercent, point.locked, point.frozen });
    }
    return infos;
}

std::vector<double> ChopCommands::boundariesOf (int track) const
{
    auto& processor = commands.getProcessor();
    const auto points = processor.copyChopPoints (track);
    std::vector<double> boundaries;
    for (auto index : visiblePointIndices (points, processor.trackChopCount (track).load(), processor.copySavedChops (track), false))
        boundaries.push_back (points.points[static_cast<size_t> (index)].positionPercent);
    // Segment lookup and segment bounds both rely on ascending boundaries, so the order is
    // established here rather than taken from the stored array.
    std::sort (boundaries.begin(), boundaries.end());
    return boundaries;
}

std::vector<double> ChopCommands::getChopBoundaries() const
{
    return boundariesOf (commands.currentTrack());
}

// Counts the boundaries at or before percent and turns that into a segment number; -1 means there
// are no boundaries. With 10, 30 and 60, percent 35 has two behind it, and the implicit first
// segment makes the result 2 - 1 + 1 = 2, the span from 30 to 60. With 0, 30 and 60 the same
// percent gives 1.
int ChopCommands::findChopSegmentIndex (const std::vector<double>& boundaries, int count, double percent)
{
    count = juce::jlimit (0, static_cast<int> (boundaries.size()), count);
    if (count <= 0)
        return -1;

    int notGreater = 0;
    for (int i = 0; i < count; ++i)
        if (boundaries[static_cast<size_t> (i)] <= percent)
            ++notGreater;

    const auto index = notGreater - 1 + (hasImplicitFirstSegment (boundaries) ? 1 : 0);
    // A first boundary of 0.005 makes no implicit segment, so percent 0 would come out as -1,
    // which means no boundaries; it is counted as segment 0 instead.
    return std::max (0, index);
}

// The reverse of findChopSegmentIndex, with the same shift for the implicit first segment. For 10,
// 30 and 60, segment 0 is 0 to 10, segment 2 is 30 to 60 and segment 3 is 60 to 100; anything
// beyond is the empty span 100 to 100. The segment must not be negative.
void ChopCommands::segmentBounds (const std::vector<double>& boundaries, int segment, double& start, double& end)
{
    const auto n = static_cast<int> (boundaries.size());
    const auto first = hasImplicitFirstSegment (boundaries) ? segment - 1 : segment;
    start = first < 0 ? 0.0 : (first < n ? boundaries[static_cast<size_t> (first)] : 100.0);
    end = first + 1 < n ? boundaries[static_cast<size_t> (first + 1)] : 100.0;
}

// The boundaries are the current track's, so track has to be that one, as it is when
// playAtWaveformPosition calls.
int ChopCommands::findSavedChopForSegment (int track, int segment) const
{
    const auto boundaries = getChopBoundaries();
    if (segment < 0 || boundaries.empty())
        return -1;

    double start = 0.0, end = 0.0;
    segmentBounds (boundaries, segment, start, end);
    const auto pool = commands.getProcessor().copySavedChops (track);
    for (int i = 0; i < poolCount (pool); ++i)
    {
        const auto& chop = pool.chops[static_cast<size_t> (i)];
        // Both ends must match, within a tolerance because they are computed positions; the first
        // match in the pool wins.
        if (approxEqual (chop.startPercent, start) && approxEqual (chop.endPercent, end))
            return i;
    }
    return -1;
}

// Fills all eight slots and returns how many are in use. A voice with a negative track gets the
// default slot, so nothing from the caller's previous reading remains.
int ChopCommands::getVoiceSlots (std::array<VoiceSlotInfo, 8>& slots) const
{
    const auto& status = commands.getProcessor().runtimeStatus;
    int busy = 0;
    for (size_t v = 0; v < slots.size(); ++v)
    {
        VoiceSlotInfo slot;
        const auto track = status.voiceTrack[v].load();
        if (track >= 0)
        {
            slot = { track, status.voiceSaved[v].load(), status.voiceSavedIndex[v].load(), status.voiceChop[v].load(),
                     status.voicePosition[v].load(), status.voiceStart[v].load(), status.voiceEnd[v].load() };
            ++busy;
        }
        slots[v] = slot;
    }
    return busy;
}

// Count and mode ----------------------------------------------------------------------------------

void ChopCommands::sortPoints (ChopPointList& points)
{
    // Equal positions are ordered by priority, which keeps visible indices predictable. Sorting
    // moves the points between slots, so a pointer or reference taken earlier may then name
    // another point; callers finish their edit first.
    std::stable_sort (points.begin(), points.end(), [] (const ChopPoint& a, const ChopPoint& b)
                      { return a.positionPercent != b.positionPercent ? a.positionPercent < b.positionPercent
                                                                      : a.priority < b.priority; });
}

void ChopCommands::rederiveForCount (Model::ChopPoints& points, int count)
{
    // This discards hand moves of points the count hides. An unlocked point of priority 15 moved
    // from 40 to 42 returns to 40 when the count drops to 12, and shows at 40 when the count rises
    // again.
    if (points.analysisValid)
        for (auto& point : points.points)
            if (! point.locked && point.priority > count)
                point.positionPercent = point.originalPositionPercent;
    sortPoints (points.points);
}

void ChopCommands::setChopCount (int count)
{
    auto& processor = commands.getProcessor();
    const auto track = commands.currentTrack();
    count = juce::jlimit (0, maxChopCount, count);
    // An unchanged count ends here, so it leaves no empty step in the undo history.
    if (count == processor.trackChopCount (track).load())
        return;

    auto points = processor.copyChopPoints (track);
    rederiveForCount (points, count);
    performChopCount (track, count, points);
}

// Count and points travel in one action, because a count change may also have moved points back
// and both belong to the same step.
void ChopCommands::performChopCount (int track, int count, const Model::ChopPoints& points)
{
    Model::ChopCount record;
    record.chopCount = count;
    commands.performUndoable (UndoableStateCommand::makeChopCountAction (commands.getProcessor().commandTarget(), track, record, points),
                              "Chop Count Change");
}

// The track is stored along with the values, so the drag and its end keep to the track it began on
// even if the current track changes meanwhile.
void ChopCommands::beginChopCountDrag()
{
    auto& processor = commands.getProcessor();
    auto& snapshot = commands.chopCountDrag;
    snapshot.track = commands.currentTrack();
    snapshot.chopCount = processor.trackChopCount (snapshot.track).load();
    snapshot.points = processor.copyChopPoints (snapshot.track);
}

void ChopCommands::dragChopCount (int count)
{
    auto& processor = commands.getProcessor();
    const auto track = commands.chopCountDrag.track;
    count = juce::jlimit (0, maxChopCount, count);
    if (count == processor.trackChopCount (track).load())
        return;

    // Works from the live points, not the snapshot, so resets add up during a drag: going down to
    // 5 and back to 12 does not bring back hand moves of unlocked points above priority 5.
    auto points = processor.copyChopPoints (track);
    rederiveForCount (points, count);
    processor.trackChopCount (track).store (count);
    processor.setChopPoints (track, points);
}

void ChopCommands::endChopCountDrag()
{
    auto& processor = commands.getProcessor();
    const auto& snapshot = commands.chopCountDrag;
    const auto track = snapshot.track;
    const auto finalCount = processor.trackChopCount (track).load();
    const auto finalPoints = processor.copyChopPoints (track);
    // The count alone does not decide: a drag from 12 to 5 and back ends on the same count but may
    // have reset points on the way, and that still needs an undo step.
    if (finalCount == snapshot.chopCount && samePointsIgnoringStamps (finalPoints, snapshot.points))
        return;

    // The live model goes back to where the drag began, so that the one step undoes all of it.
    processor.trackChopCount (track).store (snapshot.chopCount);
    processor.setChopPoints (track, snapshot.points);
    performChopCount (track, finalCount, finalPoints);
}

void ChopCommands::setChopMode (int mode)
{
    auto& processor = commands.getProcessor();
    const auto track = commands.currentTrack();
    mode = juce::jlimit (0, 1, mode);
    if (mode == processor.trackChopMode (track).load())
        return;

    auto points = processor.copyChopPoints (track);
    // The ranking is chosen with the new mode, since the processor still holds the old one here;
    // rankingForTrack would read the old one. Without an analysis the mode changes and the points
    // stay as they are.
    if (points.analysisValid)
        mergePinnedChopPoints (points.points, chopRankingForStemMode (points, sanitiseStemMode (processor.trackStemMode (track).load()),
                                                                      mode == Model::ChopMode::spacey));
    Model::ChopMode record;
    record.chopMode = mode;
    commands.performUndoable (UndoableStateCommand::makeChopModeAction (processor.commandTarget(), track, record, points),
                              "Chop Mode Change");
}

void ChopCommands::clearChops()
{
    auto& processor = commands.getProcessor();
    const auto track = commands.currentTrack();
    auto points = processor.copyChopPoints (track);
    // The ranking for the track's present stem and chop modes replaces the whole list, so hand
    // edits go with it. Neither mode is changed by clearing.
    if (points.analysisValid)
        points.points = rankingForTrack (processor, track, points);

    processor.trackChopCount (track).store (defaultChopCount);
    processor.setChopPoints (track, points);
    auto pool = processor.copySavedChops (track);
    processor.setSavedChops (track, Model::SavedChops::clear (pool));

    // Older steps hold this track's records from before the clear; replayed now they would bring
    // back what the user just cleared, against the points that replaced it.
    commands.resetUndoHistory();
    commands.notifyHostStateChanged();
    commands.setInfoText ("Cleared saved chops and markers");
}

// Single points -----------------------------------------------------------------------------------

ChopPoint* ChopCommands::findVisiblePoint (Model::ChopPoints& points, int track, int visibleIndex) const
{
    auto& processor = commands.getProcessor();
    const auto visible = visiblePointIndices (points, processor.trackChopCount (track).load(), processor.copySavedChops (track), false);
    if (visibleIndex < 0 || visibleIndex >= static_cast<int> (visible.size()))
        return nullptr;
    // visibleIndex picks from the visible list, and that entry gives the array slot: with slots 0,
    // 2 and 5 visible, index 1 means slot 2. The pointer leads into the caller's copy, so changes
    // reach the model only when that copy is performed.
    return &points.points[static_cast<size_t> (visible[static_cast<size_t> (visibleIndex)])];
}

bool ChopCommands::performChopPoints (int track, const Model::ChopPoints& points, const juce::String& name)
{
    auto& processor = commands.getProcessor();
    return commands.performUndoable (UndoableStateCommand::makeChopPointsAction (processor.commandTarget(), track, points), name);
}

void ChopCommands::moveChopPoint (int visibleIndex, float percent, int savedChopHint)
{
    auto& processor = commands.getProcessor();
    const auto track = commands.currentTrack();
    auto points = processor.copyChopPoints (track);
    auto* found = findVisiblePoint (points, track, visibleIndex);
    if (found == nullptr || found->frozen)
        return;
    auto& point = *found;

    const auto target = juce::jlimit (0.0f, 100.0f, percent);
    // A target inside a saved chop splits that chop instead; the edited copy is dropped and the
    // point stays where it was.
    if (liesInsideSavedChop (processor.copySavedChops (track), target))
    {
        commands.savedChops().splitSavedChopAtPercent (track, target, savedChopHint);
        return;
    }

    // Compared as floats because the target is one; a stored double with more digits would
    // otherwise seem moved and add a step for a point dropped in place.
    if (static_cast<float> (point.positionPercent) == target)
        return;
    // originalPositionPercent is left alone, so an unlocked point can still return to it when a
    // lower count hides it.
    point.positionPercent = target;
    sortPoints (points.points);
    performChopPoints (track, points, "Move Chop");
}

void ChopCommands::toggleChopPointLock (int visibleIndex)
{
    auto& processor = commands.getProcessor();
    const auto track = commands.currentTrack();
    auto points = processor.copyChopPoints (track);
    auto* point = findVisiblePoint (points, track, visibleIndex);
    if (point == nullptr || point->frozen)
        return;
    // Read before the flip, as it also picks the step's name. Unlocking does not move the point,
    // but one with a priority above the count drops out of view.
    const auto wasLocked = point->locked;
    point->locked = ! wasLocked;
    performChopPoints (track, points, wasLocked ? "Unlock Chop" : "Lock Chop");
}

// The array has a fixed number of points, so deleting means giving a locked point back its ranked
// place and unlocking it. If its priority is within the count, it can still show there.
void ChopCommands::deleteChopPoint (int visibleIndex)
{
    auto& processor = commands.getProcessor();
    const auto track = commands.currentTrack();
    auto points = processor.copyChopPoints (track);
    auto* found = findVisiblePoint (points, track, visibleIndex);
    if (found == nullptr || ! found->locked || found->frozen)
        return;
    auto& point = *found;

    const auto& ranking = rankingForTrack (processor, track, points);
    // The place is looked up by priority because placeChopPoint overwrites the point's own
    // original position. A point of priority 9 ranked at 37 and placed at 52 holds 52 in both
    // fields; only the ranking still has 37.
    const auto ranked = std::find_if (ranking.begin(), ranking.end(), [&point] (const ChopPoint& r) { return r.priority == point.priority; });
    if (ranked != ranking.end())
    {
        point.positionPercent = ranked->positionPercent;
        point.originalPositionPercent = ranked->originalPositionPercent;
    }
    else
    {
        point.positionPercent = point.originalPositionPercent;
    }
    point.locked = false;
    // A placed point carries the largest possible stamp; back at zero, it is again among the first
    // that placeChopPoint will reuse.
    point.lastPlayedStamp = 0.0;
    sortPoints (points.points);
    performChopPoints (track, points, "Delete Chop");
}

// Places a point by reusing an existing one, since none can be added. The position is a fraction
// of the track, so 0.525 becomes 52.5 percent. A place inside a saved chop splits that chop, and
// this is tested before the analysis is required.
void ChopCommands::placeChopPoint (float position, int savedChopHint)
{
    auto& processor = commands.getProcessor();
    const auto track = commands.currentTrack();
    const auto percent = juce::jlimit (0.0f, 100.0f, juce::jlimit (0.0f, 1.0f, position) * 100.0f);
    if (liesInsideSavedChop (processor.copySavedChops (track), percent))
    {
        commands.savedChops().splitSavedChopAtPercent (track, percent, savedChopHint);
        return;
    }

    auto points = processor.copyChopPoints (track);
    if (! points.analysisValid)
        return;

    ChopPoint* weakest = nullptr;
    for (auto& point : points.points)
    {
        if (point.locked || point.frozen)
            continue;
        // The point with the oldest play stamp gives way; among equals, the one with the highest
        // priority number. With stamps 0, 0 and 7 on priorities 5, 18 and 40, the point of
        // priority 18 is taken. Hidden points compete too, as visibility is not tested.
        if (weakest == nullptr || point.lastPlayedStamp < weakest->lastPlayedStamp
            || (point.lastPlayedStamp == weakest->lastPlayedStamp && point.priority > weakest->priority))
            weakest = &point;
    }

    if (weakest == nullptr)
    {
        commands.setInfoText ("All chops are locked; unlock one first");
        return;
    }

    weakest->positionPercent = percent;
    // The original position moves as well, so after unlocking, a count change that hides the point
    // leaves it here instead of sending it to its old place.
    weakest->originalPositionPercent = percent;
    weakest->locked = true;
    // The largest stamp makes this point the last choice for reuse if it is unlocked later.
    weakest->lastPlayedStamp = std::numeric_limits<double>::max();
    sortPoints (points.points);
    performChopPoints (track, points, "Place Locked Chop");
}

// Playing from the waveform -----------------------------------------------------------------------

int ChopCommands::playAtWaveformPosition (float position, int savedChop, float gapStart, float gapEnd)
{
    // A saved chop goes first, then a free gap, then the plain segment, and last a seek. The
    // result is the segment under the click, -2 for a gap, or -1 if there are no boundaries, even
    // when a saved chop was triggered.
    auto& processor = commands.getProcessor();
    const auto track = commands.currentTrack();
    const auto pool = processor.copySavedChops (track);
    if (savedChop < 0 || savedChop >= poolCount (pool))
        savedChop = -1;

    const auto percent = static_cast<double> (juce::jlimit (0.0f, 1.0f, position)) * 100.0;
    const auto boundaries = getChopBoundaries();
    const auto segment = findChopSegmentIndex (boundaries, static_cast<int> (boundaries.size()), percent);

    // A click that names no saved chop still plays one if its span equals the clicked segment. If
    // none matches, the remembered press is cleared so that it does not point at an earlier chop.
    if (savedChop < 0 && segment >= 0)
    {
        savedChop = findSavedChopForSegment (track, segment);
        commands.gapPlaying = false;
        if (savedChop < 0)
            commands.pressedSavedChop = {};
    }

    if (savedChop >= 0)
    {
        commands.pressedSavedChop = { track, savedChop };
        processor.queueTriggerSavedChop (track, savedChop);
        return segment;
    }

    auto* engine = processor.getRealtimeManager();
    if (segment >= 0)
    {
        // The gap ends are fractions, and a negative start or an empty span means no gap. From
        // 0.25 to 0.40, the engine is asked for 25 to 40 percent and the text reports 15.00%.
        if (0.0f <= gapStart && gapStart < gapEnd)
        {
            commands.gapPlaying = true;
            const auto start = juce::jlimit (0.0, 100.0, static_cast<double> (gapStart) * 100.0);
            const auto end = juce::jlimit (0.0, 100.0, static_cast<double> (gapEnd) * 100.0);
            if (engine != nullptr)
                (void) engine->queueTriggerGapSpan (track, start, end);
            commands.setInfoText ("Playing the free gap: " + juce::String (end - start, 2) + "% of the track");
            return -2;
        }
        if (engine != nullptr)
            (void) engine->queueTriggerChop (track, segment);
        return segment;
    }

    // Reached only when the track has no boundaries and no saved chop was named: the click becomes
    // a seek, and the stopped flag is cleared with it.
    processor.seekToPercent (static_cast<float> (percent));
    processor.runtimeStatus.playbackStopped.exchange (false);
    return -1;
}

bool ChopCommands::releaseChop (int chop)
{
    // The release is only queued, so true means the request was accepted, not that the voice has
    // already ended.
    auto* engine = commands.getProcessor().getRealtimeManager();
    return engine != nullptr && engine->queueReleaseChop (chop);
}
