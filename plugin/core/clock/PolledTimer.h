#pragma once

#include "plugin/core/clock/PollClock.h"

#include <cstdint>

// A periodic callback on the message thread, with juce::Timer's interface, that runs on the
// process's one PollClock instead of its own framework timer. Polls that share an interval fire in
// the same tick; one with a longer interval fires at the tick nearest its due time, so its rate
// holds on average. Like juce::Timer, a subclass stops it in its own destructor when its callback
// uses the subclass's members.
class PolledTimer
{
public:
    PolledTimer() = default;
    PolledTimer (const PolledTimer&) = delete;
    PolledTimer& operator= (const PolledTimer&) = delete;
    virtual ~PolledTimer();

    virtual void timerCallback() = 0;

    // The first callback comes one interval from now; starting a running timer restarts it.
    void startTimer (int intervalMs);
    void stopTimer();
    bool isTimerRunning() const noexcept { return polling; }
    int getTimerInterval() const noexcept { return polling ? periodMs : 0; }

    PollClock& getClock() noexcept { return *clock; }

private:
    friend class PollClock;

    juce::SharedResourcePointer<PollClock> clock;
    int periodMs = 0;
    std::uint32_t dueAtMs = 0;
    bool polling = false;
};
