/*
 * Converts chop positions, in percent of the track, to the reversed time direction. Ranges need
 * their ends exchanged as well as mirrored, and point lists need sorting again because mirroring
 * turns their order round. reverseTrackModel copies each record from the processor, mirrors the
 * copy and sets it back. Nothing here checks the current orientation, so it must run exactly once
 * per reversal.
 */
#include "plugin/jobs/TrackModelMirror.h"

#include "plugin/core/PluginProcessor.h"

#include <algorithm>

namespace TrackModelMirror
{
namespace
{
    void mirrorList (ChopPointList& list) noexcept
    {
        for (auto& point : list)
        {
            point.positionPercent = 100.0 - point.positionPercent;
            point.originalPositionPercent = 100.0 - point.originalPositionPercent;
        }
        // Points at 10 and 40 become 90 and 60, so ascending order has to be restored. Points at
        // the same position are ordered by priority, and each point keeps the priority it had.
        std::stable_sort (list.begin(), list.end(), [] (const ChopPoint& a, const ChopPoint& b) {
            return a.positionPercent != b.positionPercent ? a.positionPercent < b.positionPercent : a.priority < b.priority;
        });
    }
} // namespace

void mirrorSavedChops (Model::SavedChops& saved) noexcept
{
    const auto count = std::clamp (saved.count, 0, Model::SavedChops::maxChops);
    for (int i = 0; i < count; ++i)
    {
        auto& chop = saved.chops[(size_t) i];
        // The start is kept aside because the next line overwrites it. A chop from 20 to 50
        // becomes 50 to 80; without the exchange its start would lie after its end.
        const auto start = chop.startPercent;
        chop.startPercent = 100.0 - chop.endPercent;
        chop.endPercent = 100.0 - start;
    }
}

void mirrorChopPoints (Model::ChopPoints& points, bool reversed) noexcept
{
    if (points.analysisValid)
    {
        mirrorList (points.points);
        mirrorList (points.transientRanking);
        mirrorList (points.spaceyRanking);
        // Stem rankings not marked valid are skipped, as are combo entries with a mask of 0.
        for (size_t s = 0; s < points.stemRankingValid.size(); ++s)
            if (points.stemRankingValid[s])
            {
                mirrorList (points.stemTransientRankings[s]);
                mirrorList (points.stemSpaceyRankings[s]);
            }
        for (auto& combo : points.comboRankings)
            if (combo.mask != 0)
            {
                mirrorList (combo.transientRanking);
                mirrorList (combo.spaceyRanking);
            }
    }
    points.mirroredForReverse = reversed;
}

void mirrorChopFrames (Model::ChopFrames& frames) noexcept
{
    const auto count = std::clamp (frames.count, 0, Model::ChopFrames::maxFrames);
    for (int i = 0; i < count; ++i)
    {
        auto& frame = frames.frames[(size_t) i];
        const auto span = std::clamp (frame.spanPercent, 0.0, 100.0);
        // A frame's new start is its mirrored end: start 20 with span 30 becomes start 50. An end
        // beyond 100 counts as 100, so start 90 with span 30 becomes start 0.
        const auto start = 100.0 - std::min (frame.startPercent + frame.spanPercent, 100.0);
        frame.spanPercent = span;
        frame.startPercent = std::clamp (start, 0.0, 100.0 - span);
    }
}

void reverseTrackModel (PluginProcessor& processor, int track, bool reversed)
{
    const auto t = TrackState::clampTrackIndex (track);

    auto saved = processor.copySavedChops (t);
    mirrorSavedChops (saved);
    processor.setSavedChops (t, saved);

    auto points = processor.copyChopPoints (t);
    mirrorChopPoints (points, reversed);
    // Set even when the analysis is invalid, because the orientation has been recorded in it.
    processor.setChopPoints (t, points);

    auto frames = processor.copyChopFrames (t);
    if (frames.count > 0)
    {
        mirrorChopFrames (frames);
        processor.setChopFrames (t, frames);
    }

    // Comes last so that the serialized state takes in all three records.
    processor.refreshSerializedInternalState();
}
} // namespace TrackModelMirror
