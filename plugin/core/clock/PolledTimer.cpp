/*
 * Forwards start and stop requests to the shared clock, skipping stops while not polling.
 */
#include "plugin/core/clock/PolledTimer.h"

PolledTimer::~PolledTimer() { stopTimer(); }

void PolledTimer::startTimer (int newIntervalMs)
{
    clock->start (*this, newIntervalMs, juce::Time::getMillisecondCounter());
}

void PolledTimer::stopTimer()
{
    if (polling)
        clock->stop (*this);
}
