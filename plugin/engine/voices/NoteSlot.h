#pragma once

#include <array>
#include <cstdint>

// What a held note (or span) drives, so that its release stops, ends or ignores exactly that
// playback. Slots 0..127 are MIDI notes, frameSlot the chop frame and gapSlot the gap span.
struct NoteSlot
{
    static constexpr int numNotes = 128;
    static constexpr int frameSlot = 128;
    static constexpr int gapSlot = 129;
    static constexpr int numSlots = 130;

    bool active = false;
    bool drivesVoice = false;          // false: the main playback
    std::int32_t voiceIndex = -1;
    std::uint64_t voiceStamp = 0;
    std::uint64_t mainStamp = 0;
    bool finishPassOnRelease = false;
    bool ignoreRelease = false;
    std::uint64_t blockStamp = 0;
    std::int32_t startOffset = 0;
};

using NoteSlots = std::array<NoteSlot, NoteSlot::numSlots>;

inline void initialiseNoteSlots (NoteSlots& slots) noexcept
{
    slots.fill (NoteSlot {});
}
