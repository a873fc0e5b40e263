#pragma once

#include <juce_events/juce_events.h>

#include <cstdint>
#include <vector>

class PolledTimer;

// The one framework timer behind every poll of this process's message thread: the interface's
// sections, the engine's queue drainer and the processor's slower checks. Each running
// PolledTimer is due at its own interval, and one tick runs every poll that is due, in the order
// they started, so the whole process wakes once per tick instead of once per poll at its own
// phase. The clock ticks at the shortest running interval and stops while none runs. While a
// window's vertical blanks tick it (frameTick), which the framework's window already wakes for,
// its own timer only watches that frames still come: each frame restarts it well before it is
// due, so while frames come it never wakes, and a quarter second after they stop it takes over.
// A tick before the earliest poll is due returns after one comparison. Message thread only;
// PolledTimers hold a juce::SharedResourcePointer<PollClock>, which keeps it alive as long as any
// of them does.
class PollClock : private juce::Timer
{
public:
    PollClock();
    ~PollClock() override;

    // Called by PolledTimer; starting one that runs restarts its interval.
    void start (PolledTimer&, int intervalMs, std::uint32_t nowMs);
    void stop (PolledTimer&);

    // Runs every poll due at nowMs, as the framework's timer does with the current time.
    void tick (std::uint32_t nowMs) { tick (nowMs, getTimerInterval() / 2); }

    // A window that ticks the clock on its vertical blanks: counted, so several may.
    void beginFramePacing();
    void endFramePacing();
    // One vertical blank of such a window.
    void frameTick (std::uint32_t nowMs);
    // Whether frames tick the clock now rather than its own timer.
    bool isFramePaced() const noexcept { return framesArriving; }

    // The clock's own timer's interval while frames come (each frame restarts it once half of it has
    // passed), and how long frames may stop before it takes over again.
    static constexpr int frameWatchMs = 250;
    static constexpr std::uint32_t frameTimeoutMs = 100;

    int getNumRunning() const noexcept;
    // How often the clock's own timer has called back: never while frames come.
    int getOwnTimerCallbacks() const noexcept { return ownTimerCallbacks; }
    // The framework timer's interval, 0 while it is stopped.
    int getTickMs() const noexcept { return getTimerInterval(); }

private:
    void timerCallback() override;
    void tick (std::uint32_t nowMs, int slackMs);
    void retune();
    void noteDue (std::uint32_t dueMs) noexcept;

    // Far enough ahead to stand for no poll due while none runs.
    static constexpr std::uint32_t noneDueMs = 1u << 30;

    // Slots of polls stopped during a tick are blanked and removed after it.
    std::vector<PolledTimer*> running;
    bool ticking = false;
    bool blanked = false;
    int framePacers = 0;
    bool framesArriving = false;
    std::uint32_t lastFrameMs = 0;
    std::uint32_t watchRestartedMs = 0;
    int ownTimerCallbacks = 0;
    // The earliest due time of any running poll, or earlier; unknown after a nested tick.
    std::uint32_t nextDueMs = 0;
    bool nextDueKnown = false;
};
