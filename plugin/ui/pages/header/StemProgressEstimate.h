#pragma once

// The percent the separation pill shows: while one separation runs it never goes down, moves on
// between the engine's reports at the rate measured between the last two, never runs ahead of
// the last report by more than the last step, and reaches 100 only from the engine's own 100.
class StemProgressEstimate
{
public:
    // t: the active track; processing: its separation runs; raw: the engine's percent (clamped
    // here); now: a monotonic clock in seconds. Returns the percent to show.
    int update (int t, bool processing, int raw, double now) noexcept;
    int getShownPercent() const noexcept { return shownPercent; }

private:
    int track = -1;
    int lastRawPercent = -1;
    int lastStep = 0;
    double lastRawTime = 0.0;
    double secondsPerPercent = 0.0;
    bool hasRate = false;
    int shownPercent = 0;
};
