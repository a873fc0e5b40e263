/*
 * Averages the spacing of taps from the first tap's time and a running count.
 */
#include "plugin/ui/pages/metronome/TapTempo.h"

#include <algorithm>

float TapTempo::tap (std::int64_t nowMs) noexcept
{
    auto bpm = 0.0f;
    if (tapCount > 0 && nowMs - lastTapMs <= countTimeoutMs && nowMs >= lastTapMs)
    {
        // Taps at 0, 500 and 1000 ms give 2 * 60000 / 1000 = 120.
        if (nowMs - firstTapMs > 0)
            bpm = std::clamp ((float) tapCount * 60000.0f / (float) (nowMs - firstTapMs), minimumBpm, maximumBpm);
        ++tapCount;
    }
    else
    {
        firstTapMs = nowMs;
        tapCount = 1;
    }
    lastTapMs = nowMs;
    return bpm;
}
