#include "plugin/engine/SoundingSlice.h"

void SoundingSlice::clearChop() noexcept
{
    const auto reverseJob = reverseInProgress;
    const auto exact = positionExact;
    *this = SoundingSlice {};
    // The reverse job and the playhead are not the chop's: they outlive it.
    reverseInProgress = reverseJob;
    positionExact = exact;
}

void SoundingSlice::clearSourceSwitch() noexcept
{
    sourceSwitchPending = false;
    previousSource = nullptr;
    previousSourcePosition = 0;
    previousSourceReversed = false;
    sourceSwitchFadeSeconds = 0.0f;
    sourceSwitchLength = 0;
    sourceSwitchDone = 0;
}
