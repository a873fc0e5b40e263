#pragma once

#include "plugin/core/clock/PolledTimer.h"
#include "plugin/engine/queues/FreeBin.h"

#include <juce_events/juce_events.h>

// Frees what the audio thread retired, on the message thread, every 200 ms.
class FreeBinReaper : private PolledTimer
{
public:
    static constexpr int intervalMs = 200;

    explicit FreeBinReaper (FreeBin& binToReap) : bin (binToReap) {}
    ~FreeBinReaper() override { stopTimer(); }

    void start() { startTimer (intervalMs); }
    void stop() { stopTimer(); }

private:
    void timerCallback() override { bin.reap(); }

    FreeBin& bin;
};
