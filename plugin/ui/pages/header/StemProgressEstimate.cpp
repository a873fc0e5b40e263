/*
 * Turns sparse progress reports into a steadily moving percent by extrapolating from the last
 * measured rate.
 */
#include "plugin/ui/pages/header/StemProgressEstimate.h"

#include <algorithm>
#include <cmath>

int StemProgressEstimate::update (int t, bool processing, int raw, double now) noexcept
{
    raw = std::clamp (raw, 0, 100);
    int value = raw;
    if (t == track && processing && raw >= lastRawPercent)
    {
        if (raw > lastRawPercent)
        {
            // The first rise only starts the clock. With 20 at 5 s and 30 at 15 s, the rate is 1 s
            // per percent, so 19 s shows 34 and the guess stops at 40.
            if (hasRate && now - lastRawTime > 0.0)
                secondsPerPercent = (now - lastRawTime) / (raw - lastRawPercent);
            lastStep = raw - lastRawPercent;
            lastRawPercent = raw;
            lastRawTime = now;
            hasRate = true;
        }
        auto predicted = raw;
        if (secondsPerPercent > 0.0)
            predicted = raw + std::min (lastStep, (int) std::floor ((now - lastRawTime) / secondsPerPercent));
        predicted = std::min (predicted, 99);
        value = std::max ({ shownPercent, raw, predicted });
    }
    else
    {
        track = t;
        lastRawPercent = raw;
        lastStep = 0;
        lastRawTime = now;
        secondsPerPercent = 0.0;
        hasRate = false;
    }
    shownPercent = value;
    return value;
}
