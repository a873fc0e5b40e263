/*
 * Converts model records and voice slots, whose positions are percentages, into spans in track
 * fractions. The builders leave every span in row 0 of 1; assignJointRows then stacks saved chops
 * and frames together, so it has to run after both lists are built. The functions keep no state of
 * their own.
 */
#include "plugin/ui/waveform/WaveformOverlaySpans.h"

#include "plugin/ui/waveform/MusicalLength.h"

#include <algorithm>
#include <cmath>

namespace WaveformOverlaySpans
{
namespace
{
constexpr int frameSlotCode = -3;
constexpr int gapSlotCode = -4;
constexpr int savedChopKind = 1;
} // namespace

float percentToFraction (double percent) noexcept
{
    // Infinities go to the nearer end of the track, and a NaN becomes 0 before it can reach clamp,
    // which would pass it through.
    if (! std::isfinite (percent))
        return std::isnan (percent) ? 0.0f : (percent > 0.0 ? 1.0f : 0.0f);
    return static_cast<float> (std::clamp (percent * 0.01, 0.0, 1.0));
}

std::vector<ChopFrameSpan> chopFrameSpansOf (const Model::ChopFrames& record)
{
    std::vector<ChopFrameSpan> spans;
    // The stored count is limited to the array, so a count out of range cannot index past it.
    const auto count = std::clamp (static_cast<int> (record.count), 0, Model::ChopFrames::maxFrames);
    for (int i = 0; i < count; ++i)
    {
        const auto& frame = record.frames[static_cast<std::size_t> (i)];
        // The end stops at the track's end: start 90 with span 20 gives 100, fraction 1.
        spans.push_back ({ percentToFraction (frame.startPercent),
                           percentToFraction (std::min (frame.startPercent + frame.spanPercent, 100.0)), i, 0, 1,
                           formatFrameLabel (frame.lengthId, frame.targetBpm) });
    }
    return spans;
}

std::vector<SavedChopSpan> savedChopSpansOf (const Model::SavedChops& pool, int draggedSavedChop, float previewStart, float previewEnd)
{
    std::vector<SavedChopSpan> spans;
    const auto count = std::clamp (static_cast<int> (pool.count), 0, static_cast<int> (pool.chops.size()));
    for (int i = 0; i < count; ++i)
    {
        const auto& chop = pool.chops[static_cast<std::size_t> (i)];
        SavedChopSpan span { percentToFraction (chop.startPercent), percentToFraction (chop.endPercent), i, 0, 1 };
        if (i == draggedSavedChop)
        {
            // The two bounds are replaced separately, so an edge drag can pass only the one it
            // moves.
            if (previewStart >= 0.0f)
                span.startFraction = previewStart;
            if (previewEnd >= 0.0f)
                span.endFraction = previewEnd;
        }
        spans.push_back (span);
    }
    return spans;
}

void assignJointRows (std::vector<SavedChopSpan>& savedChops, std::vector<ChopFrameSpan>& frames)
{
    const auto pool = static_cast<std::int32_t> (savedChops.size());
    // Frames join the list for a moment with ids after the pool's, so they do not collide: with 3
    // saved chops, frame 1 gets id 4.
    for (const auto& frame : frames)
        savedChops.push_back ({ frame.startFraction, frame.endFraction, pool + frame.frameIndex, 0, 1 });
    WaveformGeometry::assignSavedChopRows (savedChops);
    // The frames were appended last, so taking them off the back in reverse pairs each with its
    // own entry and leaves savedChops at its former length. This relies on the row assignment
    // keeping the list's order.
    for (auto it = frames.rbegin(); it != frames.rend(); ++it)
    {
        it->overlapRow = savedChops.back().overlapRow;
        it->overlapRowCount = savedChops.back().overlapRowCount;
        savedChops.pop_back();
    }
}

std::array<VoiceSpan, 8> voiceSpansOf (int track, const std::array<VoiceSlotInfo, 8>& slots)
{
    std::array<VoiceSpan, 8> spans;
    for (std::size_t k = 0; k < slots.size(); ++k)
    {
        const auto& slot = slots[k];
        // A negative track marks a free slot, which must not match even when the caller passes a
        // negative track.
        if (slot.track < 0 || slot.track != track)
            continue;
        auto& span = spans[k];
        span.start = percentToFraction (slot.start);
        // A negative position means none is known yet, so the voice is shown at its start.
        span.position = slot.position < 0.0f ? span.start : percentToFraction (slot.position);
        span.end = percentToFraction (slot.end);
        span.savedChopId = slot.savedChop == savedChopKind ? slot.savedChopIndex : -1;
        span.isFrame = slot.chop == frameSlotCode;
        span.isGap = slot.chop == gapSlotCode;
        span.active = true;
    }
    return spans;
}
} // namespace WaveformOverlaySpans
