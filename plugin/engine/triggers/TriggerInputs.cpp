/*
 * Stores one block's start and release requests in fixed arrays, appending at the count and
 * dropping what exceeds capacity. Clearing only resets counts and flags, so old entries stay in
 * the arrays, unreachable through the counts.
 */
#include "plugin/engine/triggers/TriggerInputs.h"

#include <algorithm>
#include <utility>

bool TriggerInputs::appendTrigger (PendingTrigger trigger) noexcept
{
    if (triggerCount >= capacity)
        return false;

    trigger.sampleOffset = std::max (0, trigger.sampleOffset);
    triggers[(size_t) triggerCount++] = trigger;
    return true;
}

bool TriggerInputs::appendNoteOff (PendingNoteOff noteOff) noexcept
{
    if (noteOffCount >= capacity)
        return false;

    noteOff.sampleOffset = std::max (0, noteOff.sampleOffset);
    noteOffs[(size_t) noteOffCount++] = noteOff;
    return true;
}

void TriggerInputs::markNoteOffsBeforeNoteOn (int note, int sampleOffset) noexcept
{
    for (int i = 0; i < noteOffCount; ++i)
    {
        auto& noteOff = noteOffs[(size_t) i];
        // Stored offsets were clamped at zero, so the argument is clamped too: an offset of -3
        // still matches a note-off stored at 0.
        if (noteOff.note == note && noteOff.sampleOffset == std::max (0, sampleOffset))
            noteOff.precedesNoteOn = true;
    }
}

PendingTrigger TriggerInputs::takeMonoTrigger() noexcept
{
    // Leaves a default trigger with code -1, so a second take finds none.
    return std::exchange (monoTrigger, PendingTrigger {});
}

void TriggerInputs::clearReleases() noexcept
{
    noteOffCount = 0;
    allNotesOff = false;
    frameReleaseRequested = false;
    frameReleaseStopNow = false;
    gapReleaseRequested = false;
    gapReleaseFlag = false;
}

void TriggerInputs::requestFrameRelease (bool stopNow) noexcept
{
    frameReleaseRequested = true;
    frameReleaseStopNow = frameReleaseStopNow || stopNow;
}
