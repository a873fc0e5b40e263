#pragma once

// One bin of a track's overview: min is never above 0, max never below 0.
struct WaveformPeak
{
    float min = 0.0f;
    float max = 0.0f;
};
