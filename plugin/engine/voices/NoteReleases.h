#pragma once

#include "plugin/engine/voices/NoteSlot.h"

class RealtimeManager;

// What a held note, pad or span drives and how its release stops, ends or ignores exactly that
// playback: the note slots, a block's release requests, the marks that the hold rules set, and
// the resets of all voices. Audio thread, inside the per-block synchronisation.
class NoteReleases
{
public:
    // Trigger indices of the two spans.
    static constexpr int frameIndexSpan = -3;
    static constexpr int gapIndexSpan = -4;

    explicit NoteReleases (RealtimeManager& owner) noexcept : engine (owner) {}

    // voiceSlot -1: the note drives the main playback.
    void assignNoteSlot (int note, int voiceSlot, bool finishPass, int offset, bool ignoreRelease) noexcept;
    bool isNoteSlotFree (int note) const noexcept;

    // What a start knows when it registers its note (and a span's slot). savedLoop is the saved
    // chop's own loop; a frame's looping does not count.
    struct StartRegistration
    {
        int note = -1;          // -1: no note
        int index = 0;          // the trigger's chop index (-3 frame, -4 gap span)
        int voiceSlot = -1;     // -1: the main playback
        int triggerMode = 2;
        bool savedLoop = false;
        bool hold = false;
        bool forcedHold = false;
        int sampleOffset = 0;
    };

    // Called by both starts once the playback they start carries its new stamp.
    void registerStart (const StartRegistration& start) noexcept;

    void applyPendingReleases() noexcept;
    void releaseNoteSlot (int slot, int sampleOffset) noexcept;
    void releaseFrameSlot (bool stopNow) noexcept;

    // track -1: every track.
    void markVoicesForRelease (int track, bool savedOnly) noexcept;
    // One playing saved chop that has just gained its hold: its release check runs at the next
    // applyReleaseMarks.
    void markVoiceForRelease (int voiceSlot) noexcept;
    void markMainPlaybackForRelease() noexcept;
    void applyReleaseMarks() noexcept;

    void resetAllVoicesAndStretchers() noexcept;
    void detachVoicesFromSource (const void* sourceBuffer) noexcept;

private:
    // The voice slot the note slot still drives (same allocation), else -1.
    int drivenVoice (const NoteSlot& slot) const noexcept;
    bool drivesCurrentMain (const NoteSlot& slot) const noexcept;
    // Makes every held slot that drives the voice (-1: the main playback) stop it on release;
    // false when nothing held drives it.
    bool gateDrivingSlots (int voiceSlot) noexcept;

    RealtimeManager& engine;
};
