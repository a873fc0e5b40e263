#include "plugin/core/clock/PollClock.h"

#include "plugin/core/clock/PolledTimer.h"

#include <algorithm>
#include <utility>

// Room for every poll of a few editors, so starting one as a section shows does not allocate.
PollClock::PollClock() { running.reserve (64); }

PollClock::~PollClock()
{
    stopTimer();
    for (auto* timer : running)
        if (timer != nullptr)
            timer->polling = false;
}

void PollClock::start (PolledTimer& timer, int intervalMs, std::uint32_t nowMs)
{
    const auto interval = std::max (1, intervalMs);
    const auto retuneNeeded = ! timer.polling || interval != timer.periodMs;
    timer.periodMs = interval;
    timer.dueAtMs = nowMs + static_cast<std::uint32_t> (interval);
    noteDue (timer.dueAtMs);
    if (! timer.polling)
    {
        timer.polling = true;
        running.push_back (&timer);
    }
    if (retuneNeeded)
        retune();
}

void PollClock::stop (PolledTimer& timer)
{
    timer.polling = false;
    if (ticking)
    {
        std::replace (running.begin(), running.end(), &timer, static_cast<PolledTimer*> (nullptr));
        blanked = true;
    }
    else
    {
        running.erase (std::remove (running.begin(), running.end(), &timer), running.end());
    }
    retune();
}

int PollClock::getNumRunning() const noexcept
{
    return static_cast<int> (std::count_if (running.begin(), running.end(), [] (auto* t) { return t != nullptr; }));
}

void PollClock::retune()
{
    auto shortest = 0;
    for (const auto* timer : running)
        if (timer != nullptr && (shortest == 0 || timer->periodMs < shortest))
            shortest = timer->periodMs;

    const auto wanted = shortest == 0 ? 0 : framesArriving ? std::max (shortest, frameWatchMs) : shortest;
    if (wanted == 0)
        stopTimer();
    else if (wanted != getTimerInterval())
        startTimer (wanted);
}

void PollClock::beginFramePacing() { ++framePacers; }

void PollClock::endFramePacing()
{
    framePacers = std::max (0, framePacers - 1);
    if (framePacers == 0 && std::exchange (framesArriving, false))
        retune();
}

void PollClock::frameTick (std::uint32_t nowMs)
{
    if (framePacers == 0)
        return;
    const auto sinceLast = framesArriving ? static_cast<int> (nowMs - lastFrameMs) : 0;
    lastFrameMs = nowMs;
    if (! std::exchange (framesArriving, true))
        retune();
    // Restarted from inside the frame's own callback, the watch costs the framework no wake-up.
    const auto watchMs = getTimerInterval();
    if (watchMs > 0 && nowMs - watchRestartedMs >= static_cast<std::uint32_t> (watchMs / 2))
    {
        watchRestartedMs = nowMs;
        startTimer (watchMs);
    }
    tick (nowMs, std::clamp (sinceLast / 2, 1, 8));
}

void PollClock::timerCallback()
{
    ++ownTimerCallbacks;
    const auto now = juce::Time::getMillisecondCounter();
    if (framesArriving)
    {
        // A window that lost its screen peer sends no more frames.
        if (now - lastFrameMs <= frameTimeoutMs)
            return;
        framesArriving = false;
        retune();
    }
    tick (now);
}

void PollClock::noteDue (std::uint32_t dueMs) noexcept
{
    if (nextDueKnown && static_cast<std::int32_t> (dueMs - nextDueMs) < 0)
        nextDueMs = dueMs;
}

void PollClock::tick (std::uint32_t nowMs, int slackMs)
{
    // A poll due within half a tick fires now: waiting for the next tick would be later still.
    const auto slack = std::max (0, slackMs);
    if (! ticking && nextDueKnown && static_cast<std::int32_t> (nowMs - nextDueMs) + slack < 0)
        return;
    const auto wasTicking = std::exchange (ticking, true);
    // The outermost tick finds the earliest due time again; a nested one (a callback that ran the
    // message loop) leaves it unknown, so the next tick looks at every poll.
    nextDueKnown = ! wasTicking;
    nextDueMs = nowMs + noneDueMs;
    // Polls started from a callback join the end and are not due yet; stopped ones are blanked.
    for (size_t i = 0; i < running.size(); ++i)
    {
        auto* timer = running[i];
        if (timer == nullptr)
            continue;
        const auto late = static_cast<std::int32_t> (nowMs - timer->dueAtMs);
        if (late + slack < 0)
        {
            noteDue (timer->dueAtMs);
            continue;
        }
        const auto interval = static_cast<std::uint32_t> (timer->periodMs);
        // A clock held up for more than an interval does not make up the missed calls.
        timer->dueAtMs = late >= timer->periodMs ? nowMs + interval : timer->dueAtMs + interval;
        noteDue (timer->dueAtMs);
        timer->timerCallback();
    }
    ticking = wasTicking;
    if (! ticking && std::exchange (blanked, false))
        running.erase (std::remove (running.begin(), running.end(), nullptr), running.end());
}
