#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// A start request of one block: the packed trigger code (-1 none), the MIDI note that drives it
// (-1 none), its velocity gain and its sample offset inside the block.
struct PendingTrigger
{
    std::int32_t code = -1;
    std::int32_t note = -1;
    float gain = 1.0f;
    std::int32_t sampleOffset = 0;
};

struct PendingNoteOff
{
    std::int32_t note = 0;
    std::int32_t sampleOffset = 0;
    // A note-on of the same key at the same offset came after it in the block: a host's
    // back-to-back notes, whose note-off ends the previous note, not the new one.
    bool precedesNoteOn = false;
};

// What the MIDI handling and the interface's tasks ask of one block, taken by the synchronisation
// of the same block. Audio thread only; fixed capacity, so a burst of requests drops the excess
// instead of allocating.
class TriggerInputs
{
public:
    static constexpr int capacity = 32;

    // The monophonic slot: the last request of the block wins.
    PendingTrigger monoTrigger;

    // False when the list is full and the request was dropped.
    bool appendTrigger (PendingTrigger trigger) noexcept;
    bool appendNoteOff (PendingNoteOff noteOff) noexcept;
    // Marks the note-offs of the key at exactly this offset as earlier than its note-on.
    void markNoteOffsBeforeNoteOn (int note, int sampleOffset) noexcept;

    PendingTrigger takeMonoTrigger() noexcept;

    int numPendingTriggers() const noexcept { return triggerCount; }
    const PendingTrigger& pendingTrigger (int index) const noexcept { return triggers[(std::size_t) index]; }
    void clearPendingTriggers() noexcept { triggerCount = 0; }

    int numPendingNoteOffs() const noexcept { return noteOffCount; }
    const PendingNoteOff& pendingNoteOff (int index) const noexcept { return noteOffs[(std::size_t) index]; }

    // Empties the note-offs, the all-notes-off flag and both span releases.
    void clearReleases() noexcept;

    bool allNotesOff = false;

    // Span releases; several frame releases of one block combine their stop-now with or.
    void requestFrameRelease (bool stopNow) noexcept;
    bool frameReleaseRequested = false;
    bool frameReleaseStopNow = false;
    bool gapReleaseRequested = false;
    bool gapReleaseFlag = false;

private:
    std::array<PendingTrigger, capacity> triggers {};
    int triggerCount = 0;
    std::array<PendingNoteOff, capacity> noteOffs {};
    int noteOffCount = 0;
};
