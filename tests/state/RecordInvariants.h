/*
 * Tests records by their fields and reports the first broken rule as a short text, with the chop,
 * point or frame index where one helps to find it. Counts and indexes are tested before they are
 * used to reach into an array, so a bad record leads to a message and not to an access outside it.
 * Saved chops hand their automation lanes to laneProblem. Most limits are written out here, while
 * the effects rack is instead written and read again to see whether the reader would change it.
 */
#pragma once

// What every record that a tree reader produced must satisfy, whatever the tree held. Each check
// returns an empty text for a sound record, else what is wrong. No test framework here: the
// fuzz target uses the same checks.

#include "plugin/state/chops/ChopFrames.h"
#include "plugin/state/chops/ChopPoints.h"
#include "plugin/state/ClickTrack.h"
#include "plugin/state/DrumMachine.h"
#include "plugin/state/effects/EffectsRackTree.h"
#include "plugin/state/SamplerEngineConfig.h"
#include "plugin/state/chops/SavedChops.h"
#include "plugin/state/ScalarRecords.h"
#include "plugin/state/StemCacheTable.h"
#include "plugin/state/StemMode.h"

#include <algorithm>
#include <cmath>

namespace korvo::test
{
// Both bounds are allowed. The isfinite test turns away NaN and infinities, whatever the bounds
// are.
inline bool within (double value, double low, double high)
{
    return std::isfinite (value) && value >= low && value <= high;
}

// The range applies to the values only; positions run from 0 to 100 and tensions from -1 to 1 in
// any lane.
inline juce::String laneProblem (const AutomationLane& lane, AutomationLaneRange range)
{
    // Has to come first: the loop and the test of the last point index with this count.
    if (lane.count < 2 || lane.count > AutomationLane::maxPoints)
        return "lane count " + juce::String (lane.count);
    for (int i = 0; i < lane.count; ++i)
    {
        const auto& p = lane.points[static_cast<size_t> (i)];
        if (! within (p.position, 0, 100) || ! within (p.value, range.minValue, range.maxValue) || ! within (p.tension, -1, 1))
            return "lane point " + juce::String (i) + " out of range";
        // Only a step backwards is wrong, equal positions may follow each other: 0, 40, 40, 100
        // passes, while 0, 40, 30, 100 fails at the third point.
        if (i > 0 && p.position < lane.points[static_cast<size_t> (i - 1)].position)
            return "lane not sorted";
    }
    // An exact comparison, so the lane must cover the full width with no rounding at either end.
    if (lane.points[0].position != 0.0f || lane.points[static_cast<size_t> (lane.count - 1)].position != 100.0f)
        return "lane ends";
    return {};
}

inline juce::String problemsOf (const Model::SavedChops& pool)
{
    if (pool.count < 0 || pool.count > Model::SavedChops::maxChops)
        return "count " + juce::String (pool.count);
    for (int k = 0; k < pool.count; ++k)
    {
        const auto& c = pool.chops[static_cast<size_t> (k)];
        const auto at = " in chop " + juce::String (k);
        if (c.id < 0 || c.id >= Model::SavedChops::maxChops)
            return "id" + at;
        // Compares with the earlier chops only, so the later one of a pair is reported: ids 4, 7,
        // 4 give "repeated id in chop 2".
        for (int j = 0; j < k; ++j)
            if (pool.chops[static_cast<size_t> (j)].id == c.id)
                return "repeated id" + at;
        if (savedChopName (c).isEmpty())
            return "empty name" + at;
        // These five need only be finite; no range and no order between start and end is required
        // here.
        if (! std::isfinite (c.startPercent) || ! std::isfinite (c.endPercent) || ! std::isfinite (c.speedSemitoneOffset)
            || ! std::isfinite (c.pitchSemitoneOffset) || ! std::isfinite (c.bpmPlusMinusOffset))
            return "non-finite" + at;
        if (! within (c.volumeDbOffset, -24, 12) || ! within (c.envelopeAttackSeconds, 0, 5) || ! within (c.envelopeDecaySeconds, 0, 5)
            || ! within (c.envelopeReleaseSeconds, 0, 5) || ! within (c.envelopeSustainLevel, 0, 1))
            return "envelope or volume" + at;
        // There is no lower limit, so the -1 that fillRandom stores passes. The isfinite tests are
        // needed because NaN > 0.5f is false and would slip by.
        if (! std::isfinite (c.chopFadeInSeconds) || c.chopFadeInSeconds > 0.5f || ! std::isfinite (c.chopFadeOutSeconds) || c.chopFadeOutSeconds > 0.5f)
            return "fades" + at;
        if (c.playbackMode < 0 || c.playbackMode > 2)
            return "playback mode" + at;
        const auto full = c.fullRangeAutomation;
        // All four lanes are checked before the loop looks at the results, which works because
        // laneProblem tests its own count. The message names the chop but not the lane, as in
        // "lane not sorted in chop 3".
        for (const auto& problem : { laneProblem (c.speedLane, speedLaneRange (full)), laneProblem (c.pitchLane, pitchLaneRange (full)),
                                     laneProblem (c.tempoLane, tempoLaneRange (full)), laneProblem (c.volumeLane, volumeLaneRange (full)) })
            if (problem.isNotEmpty())
                return problem + at;
    }
    return {};
}

inline juce::String problemsOf (const Model::ChopFrames& frames)
{
    if (frames.count < 0 || frames.count > Model::ChopFrames::maxFrames)
        return "count";
    for (int i = 0; i < frames.count; ++i)
    {
        const auto& f = frames.frames[static_cast<size_t> (i)];
        // The span is written as a negated condition so that NaN fails as well, and it is tested
        // before it limits the start. With a span of 75 a start of 30 is wrong, as it may be 25 at
        // most.
        if (! (f.spanPercent > 0.0 && f.spanPercent <= 100.0) || ! within (f.startPercent, 0.0, 100.0 - f.spanPercent) || ! std::isfinite (f.targetBpm))
            return "frame " + juce::String (i);
    }
    return {};
}

inline juce::String problemsOf (const Model::ChopPoints& points)
{
    const auto finiteList = [] (const ChopPointList& list)
    {
        for (const auto& p : list)
            if (! std::isfinite (p.positionPercent) || ! std::isfinite (p.originalPositionPercent))
                return false;
        return true;
    };
    if (! finiteList (points.points) || ! finiteList (points.transientRanking) || ! finiteList (points.spaceyRanking))
        return "non-finite point";
    int filled = 0;
    for (const auto& combo : points.comboRankings)
    {
        // Mask 0 marks an empty slot, whose lists are not looked at.
        if (combo.mask == 0)
            continue;
        ++filled;
        if (! isValidStemComboMask (combo.mask) || ! finiteList (combo.transientRanking) || ! finiteList (combo.spaceyRanking))
            return "combination slot";
    }
    // The sequence must equal the number of filled slots, wherever in the array they are.
    if (points.comboSequence != filled)
        return "combination sequence";
    return {};
}

inline juce::String problemsOf (const Model::DrumMachine& drums)
{
    // An empty list is an error, since the active index below needs an entry to point at.
    if (drums.entries.empty() || static_cast<int> (drums.entries.size()) > Model::DrumMachine::maxEntries)
        return "entry count";
    if (drums.activeIndex < 0 || drums.activeIndex >= static_cast<int> (drums.entries.size()))
        return "active index";
    if (! within (drums.swing, 0, 1) || (drums.stepCount != 16 && drums.stepCount != 32))
        return "swing or step count";
    for (const auto& e : drums.entries)
        if (e.kind < 0 || e.kind > 2 || e.genreIndex < -1 || e.genreIndex > 19)
            return "entry kind or genre";
    // The pattern is a derived copy, so it is worked out again from the active entry. The index is
    // known to be in range by now.
    if (drums.pattern != drumPatternForEntry (drums.entries[static_cast<size_t> (drums.activeIndex)]))
        return "pattern";
    return {};
}

inline juce::String problemsOf (const StemCacheTable& table)
{
    for (const auto& entry : table.tracks)
        for (const auto& file : entry.files)
            if (! std::isfinite (file.sampleRate) || ! std::isfinite (file.peakScale))
                return "non-finite file info";
    return {};
}

// The ranges are the reader's own: a sound rack is one that reading its written tree leaves as
// it is, with every type once in the order and every number finite.
inline juce::String problemsOf (const Model::EffectsRack& rack)
{
    // Sorted on a copy, so the rack keeps its order. A permutation sorts to 0, 1, 2 and so on; an
    // order that starts 0, 0, 2 fails at place 1.
    auto sorted = rack.order;
    std::sort (sorted.begin(), sorted.end());
    for (int i = 0; i < numEffectTypes; ++i)
        if (sorted[static_cast<size_t> (i)] != i)
            return "order is not a permutation";
    if (! isValidEffectType (rack.selectedEffect))
        return "selected effect";
    // A value that the reader pulls into range comes back changed, and the comparison shows it
    // without the ranges being repeated here.
    Model::EffectsRack again;
    readEffectsRackTree (writeEffectsRackTree (rack), again);
    // Copied over so that a differing revision is not taken for a value out of range.
    again.revision = rack.revision;
    if (! (again == rack))
        return "a value lies outside its range or is not finite";
    return {};
}

// The upper limits come from the record's own constants, so a change there carries over to this
// check. Negative times are rejected.
inline juce::String problemsOf (const Model::SamplerEngineConfig& c)
{
    using C = Model::SamplerEngineConfig;
    if (! within (c.chopFadeInSeconds, 0, C::maxChopFadeInSeconds) || ! within (c.chopFadeOutSeconds, 0, C::maxChopFadeOutSeconds)
        || ! within (c.declickFadeSeconds, 0, C::maxDeclickFadeSeconds) || ! within (c.loopCrossfadeSeconds, 0, C::maxLoopCrossfadeSeconds)
        || ! within (c.retriggerCrossfadeSeconds, 0, C::maxRetriggerCrossfadeSeconds))
        return "fade range";
    return {};
}

// Takes several small records at once and gives one message for all of them. A stem mode is valid
// if sanitiseStemMode leaves it as it is. Speed, click tempo and click volume need only be finite.
inline juce::String problemsOfScalars (const Model::Tempo& tempo, const Model::OriginalTempo& originalTempo,
                                       const Model::TrackTriggerMode& mode, const Model::StopKey& key, const Model::StemMode& stemMode,
                                       const Model::Speed& speed, const Model::ClickTrack& click)
{
    if (! within (tempo.bpmPlusMinus, -120, 120) || ! within (originalTempo.originalTempo, Model::OriginalTempo::minTempo, Model::OriginalTempo::maxTempo) || mode.mode < 0 || mode.mode > 2
        || key.key < 0 || key.key > 1 || sanitiseStemMode (stemMode.stemMode) != stemMode.stemMode || ! std::isfinite (speed.speedSemitone.load())
        || ! std::isfinite (click.bpm.load()) || ! std::isfinite (click.volume.load()))
        return "scalar range";
    return {};
}
} // namespace korvo::test
