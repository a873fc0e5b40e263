#pragma once

class RealtimeManager;

// What a held note, pad or span drives and how its release stops, ends or ignores exactly that
// playback: the note slots, a block's release requests, the marks that the hold rules set, and
// the resets of all voices. Audio thread, inside the per-block synchronisation.
class NoteReleases
{
public:
    explicit NoteReleases (RealtimeManager& owner) noexcept : engine (owner) {}

    // voiceSlot -1: the note drives the main playback.
    void assignNoteSlot (int note, int voiceSlot, bool finishPass, int offset, bool ignoreRelease) noexcept;
    bool isNoteSlotFree (int note) const noexcept;

    void applyPendingReleases() noexcept;
    void releaseNoteSlot (int slot, int sampleOffset) noexcept;
    void releaseFrameSlot (bool stopNow) noexcept;

    // track -1: every track.
    void markVoicesForRelease (int track, bool savedOnly) noexcept;
    void applyReleaseMarks() noexcept;

    void resetAllVoicesAndStretchers() noexcept;
    void detachVoicesFromSource (const void* sourceBuffer) noexcept;

private:
    RealtimeManager& engine;
};
