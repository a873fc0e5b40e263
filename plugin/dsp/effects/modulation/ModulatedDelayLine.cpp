/*
 * Allocates and clears the rings' shared storage.
 */
#include "plugin/dsp/effects/modulation/ModulatedDelayLine.h"

void ModulatedDelayLine::prepare (int numChannels, int maximumDelayInSamples)
{
    channels = std::max (1, numChannels);
    // One slot more than the longest delay, because a tap of 0 also needs a slot.
    size = std::max (4, maximumDelayInSamples + 1);
    stride = 2 * size;
    data.assign ((size_t) channels * (size_t) stride, 0.0f);
    writeSlot = 0;
}

void ModulatedDelayLine::reset() noexcept
{
    std::fill (data.begin(), data.end(), 0.0f);
    writeSlot = 0;
}
