#pragma once

#include <juce_core/juce_core.h>

// Telling a write that failed for want of room (a full disk, a full quota, or a file that may grow
// no further) from other failures, so that the user is told to make room rather than shown an
// error code.
namespace DiskFull
{
// ENOSPC, EDQUOT and EFBIG.
bool isNoRoomError (int errorNumber) noexcept;

// The same for the failure a framework file stream keeps, which is the system's text of the error.
bool isNoRoomStatus (const juce::Result& status);

// Less than a megabyte left on the folder's volume: what a write that ran out of room leaves.
bool volumeIsFull (const juce::File& folder);

// A file that cannot take more: its volume is full, or it has reached the largest size this
// process may write. A write that stops short says nothing more about why; this is why.
bool fileCannotGrow (const juce::File& file);

// "The disk is full: the <what> could not be written to <folder>".
juce::String message (const juce::String& what, const juce::File& folder);
} // namespace DiskFull
