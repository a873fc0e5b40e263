#pragma once

#include <cstdint>

// A trigger packed into one integer so that MIDI and the interface share one queue: bits 0..7
// the chop byte, 8..11 the track, 12 the saved-chop flag, 13..19 the frame index.
// The chop byte stores the special indices -2, -3 and -4 as 0xFE, 0xFD and 0xFC.
using TriggerCode = std::int32_t;

// -1 (no trigger) when a field does not fit: a track outside 0..15, a chop outside 0..251 and the
// special indices, a frame index outside 0..127. Cutting it to its bits would play another chop.
TriggerCode makeTriggerCode (int track, bool saved, int chop, int frameIndex) noexcept;

int triggerTrack (TriggerCode code) noexcept;
bool triggerIsSaved (TriggerCode code) noexcept;
int triggerFrameIndex (TriggerCode code) noexcept;
int triggerChop (TriggerCode code) noexcept;
