/*
 * Checks how polls share one PollClock, which fires them from a common tick at the shortest
 * running interval. Most tests pass the time in by hand, through startAt and then tick or
 * frameTick, so their results do not depend on real delays; the tests of the framework's timer
 * pump the message loop instead. Polls append their names to the fixture's log, which gives both
 * the count and the order of calls. While window frames pace the clock, its own timer only watches
 * for them to stop.
 */
#include "plugin/core/clock/PolledTimer.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Holds a reference to the log, which must outlive it. The destructor stops the timer while the
// members used by timerCallback still exist.
struct Poll final : PolledTimer
{
    Poll (std::vector<std::string>& logTo, std::string nameToLog) : log (logTo), name (std::move (nameToLog)) {}
    ~Poll() override { stopTimer(); }

    void timerCallback() override
    {
        // Logged before the hook runs, so the name is recorded first even when the hook stops or
        // deletes other polls.
        log.push_back (name);
        if (onCallback != nullptr)
            onCallback();
    }

    // Goes past startTimer so that the test can choose the start time.
    void startAt (int intervalMs, std::uint32_t nowMs) { getClock().start (*this, intervalMs, nowMs); }

    std::vector<std::string>& log;
    std::string name;
    std::function<void()> onCallback;
};

class PollClockTest : public ::testing::Test
{
protected:
    // The shared object lives as long as somebody points to it. This pointer keeps the clock
    // available for questions after the last poll has gone.
    juce::SharedResourcePointer<PollClock> clock;
    std::vector<std::string> log;
    const std::uint32_t t0 = 1000;

    // Clears the log first, so the returned copy holds only the names fired by this tick.
    std::vector<std::string> tickAt (std::uint32_t nowMs)
    {
        log.clear();
        clock->tick (nowMs);
        return log;
    }
};
} // namespace

TEST_F (PollClockTest, PollsOfOneIntervalStartedApartFireInOneTickInStartOrder)
{
    Poll screen (log, "screen"), bar (log, "bar"), drainer (log, "drainer");
    // The polls fall due 16, 21 and 27 ms after t0. At 16, bar is 5 ms early and fires, while
    // drainer is 11 ms early, nearer to the tick at 32, and waits for it.
    screen.startAt (16, t0);
    bar.startAt (16, t0 + 5);
    drainer.startAt (16, t0 + 11);
    EXPECT_EQ (clock->getTickMs(), 16);
    EXPECT_EQ (clock->getNumRunning(), 3);

    EXPECT_TRUE (tickAt (t0 + 7).empty());
    // Each fires at the tick nearest its due time; from the second tick on, all fire together.
    EXPECT_EQ (tickAt (t0 + 16), (std::vector<std::string> { "screen", "bar" }));
    EXPECT_TRUE (tickAt (t0 + 17).empty()) << "a poll that fired waits a whole interval";
    for (const auto tick : { 32u, 48u, 64u })
        EXPECT_EQ (tickAt (t0 + tick), (std::vector<std::string> { "screen", "bar", "drainer" })) << tick;
}

TEST_F (PollClockTest, LongerIntervalsKeepTheirRateOnTheShortestTick)
{
    Poll screen (log, "screen"), strip (log, "strip"), projects (log, "projects"), processor (log, "processor");
    screen.startAt (16, t0);
    strip.startAt (33, t0);
    projects.startAt (100, t0);
    processor.startAt (1000, t0);
    EXPECT_EQ (clock->getTickMs(), 16);

    std::map<std::string, int> fired;
    for (std::uint32_t now = t0 + 16; now <= t0 + 10000; now += 16)
        for (const auto& name : tickAt (now))
            ++fired[name];
    // 10000 / 16 gives 625 ticks, and the shortest poll fires on each. Firing strip on every
    // second tick would give 312 calls and on every third 208, so a count near 303 requires that
    // rounding to ticks does not add up.
    EXPECT_EQ (fired["screen"], 625);
    EXPECT_NEAR (fired["strip"], 10000 / 33, 1);
    EXPECT_NEAR (fired["projects"], 100, 1);
    EXPECT_NEAR (fired["processor"], 10, 1);
}

TEST_F (PollClockTest, ClockTicksAtTheShortestRunningIntervalAndStopsWithTheLastPoll)
{
    auto fast = std::make_unique<Poll> (log, "fast");
    Poll slow (log, "slow");
    slow.startAt (250, t0);
    EXPECT_EQ (clock->getTickMs(), 250);
    fast->startAt (16, t0);
    EXPECT_EQ (clock->getTickMs(), 16);
    // Deleting a running poll must release its interval just as stopping it does, so the tick goes
    // back to 250. A tick of 0 below means that the clock has stopped.
    fast.reset();
    EXPECT_EQ (clock->getTickMs(), 250);
    EXPECT_EQ (clock->getNumRunning(), 1);
    slow.stopTimer();
    EXPECT_FALSE (slow.isTimerRunning());
    EXPECT_EQ (clock->getTickMs(), 0);
    EXPECT_EQ (clock->getNumRunning(), 0);
}

TEST_F (PollClockTest, PollStartedBeforeTheEarliestDueFiresOnTime)
{
    Poll slow (log, "slow"), fast (log, "fast");
    slow.startAt (250, t0);
    EXPECT_TRUE (tickAt (t0 + 10).empty());
    // Due at 26, well before slow at 250. A clock that still waited for the due time it knew at
    // the previous tick would miss it.
    fast.startAt (16, t0 + 10);
    EXPECT_TRUE (tickAt (t0 + 15).empty());
    EXPECT_EQ (tickAt (t0 + 26), (std::vector<std::string> { "fast" }));
    fast.stopTimer();
    EXPECT_EQ (tickAt (t0 + 250), (std::vector<std::string> { "slow" }));
}

TEST_F (PollClockTest, ClockHeldUpFiresOnceAndDoesNotMakeUpMissedCalls)
{
    Poll screen (log, "screen");
    screen.startAt (16, t0);
    // About 31 intervals have passed, yet only one call follows. At 504 just 4 ms have gone by
    // since that call, and at 516 a full interval has.
    EXPECT_EQ (tickAt (t0 + 500), (std::vector<std::string> { "screen" }));
    EXPECT_TRUE (tickAt (t0 + 504).empty());
    EXPECT_EQ (tickAt (t0 + 516), (std::vector<std::string> { "screen" }));
}

TEST_F (PollClockTest, CallbacksThatStopDeleteOrStartPollsLeaveTheTickSound)
{
    Poll first (log, "first"), restarted (log, "restarted");
    auto deleted = std::make_unique<Poll> (log, "deleted");
    Poll stopped (log, "stopped"), last (log, "last");
    std::unique_ptr<Poll> startedInTick;
    // Changes the set of polls in the middle of a tick: one due later in the same tick is deleted,
    // another is stopped and a third is added.
    first.onCallback = [&] {
        deleted.reset();
        stopped.stopTimer();
        startedInTick = std::make_unique<Poll> (log, "new");
        startedInTick->startAt (16, t0 + 16);
    };
    restarted.onCallback = [&] { restarted.startAt (16, t0 + 16); };
    for (auto* poll : { &first, &restarted, deleted.get(), &stopped, &last })
        poll->startAt (16, t0);

    // The deleted and stopped polls were due but must not fire. The added one is due only at 32,
    // which leaves four running: first, restarted, last and new.
    EXPECT_EQ (tickAt (t0 + 16), (std::vector<std::string> { "first", "restarted", "last" }));
    EXPECT_EQ (clock->getNumRunning(), 4);
    // The hook runs again and replaces "new" with another poll started at t0 + 16. That one is
    // already due, so it fires in this same tick, after the others. Restarting itself has not cost
    // "restarted" its place in the order.
    EXPECT_EQ (tickAt (t0 + 32), (std::vector<std::string> { "first", "restarted", "last", "new" }));
}

TEST_F (PollClockTest, RunsOnTheFrameworksTimerWithTheMessageLoop)
{
    Poll a (log, "a"), b (log, "b");
    std::vector<double> times;
    // Runs right after the name is logged, so times[i] belongs to log[i]. Both lists are cleared
    // together below to keep that pairing.
    a.onCallback = b.onCallback = [&] { times.push_back (juce::Time::getMillisecondCounterHiRes()); };
    a.startTimer (16);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (7);
    b.startTimer (16);
    log.clear();
    times.clear();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (250);
    ASSERT_GE (log.size(), 6u);
    // Started 7 ms apart, the two still fire in the same ticks, one straight after the other.
    auto pairs = 0;
    for (size_t i = 0; i + 1 < log.size(); ++i)
        if (log[i] == "a" && log[i + 1] == "b")
        {
            ++pairs;
            EXPECT_LT (times[i + 1] - times[i], 2.0) << "at " << i;
        }
    EXPECT_GE (pairs, 3);
}

TEST_F (PollClockTest, WindowFramesTickThePollsAtTheirOwnRate)
{
    Poll screen (log, "screen"), strip (log, "strip");
    screen.startAt (16, t0);
    strip.startAt (33, t0);
    clock->beginFramePacing();
    // Frames of a display with no rate of its own come every 10 ms.
    std::map<std::string, int> fired;
    for (std::uint32_t now = t0 + 10; now <= t0 + 10000; now += 10)
    {
        // Frames are passed to frameTick and not through tickAt, so the log has to be read and
        // cleared by hand.
        clock->frameTick (now);
        for (const auto& name : log)
            ++fired[name];
        log.clear();
    }
    EXPECT_TRUE (clock->isFramePaced());
    EXPECT_EQ (clock->getTickMs(), PollClock::frameWatchMs) << "its own timer only watches";
    // Frames every 10 ms cannot meet a 16 ms interval exactly. Gaps between calls are multiples of
    // 10 ms and must average out to 16, which gives 625 calls.
    EXPECT_NEAR (fired["screen"], 10000 / 16, 2);
    EXPECT_NEAR (fired["strip"], 10000 / 33, 2);

    clock->endFramePacing();
    EXPECT_FALSE (clock->isFramePaced());
    EXPECT_EQ (clock->getTickMs(), 16);
}

TEST_F (PollClockTest, OwnTimerStaysAsleepWhileFramesCome)
{
    // The window's frames, from a framework timer of their own as on a display with no rate.
    struct Frames final : juce::Timer
    {
        explicit Frames (PollClock& c) : clock (c) {}
        void timerCallback() override { clock.frameTick (juce::Time::getMillisecondCounter()); }
        PollClock& clock;
    } frames (*clock);

    Poll screen (log, "screen");
    screen.startTimer (16);
    clock->beginFramePacing();
    // Gives the clock a first frame at once, before the frame timer's initial 10 ms have passed.
    clock->frameTick (juce::Time::getMillisecondCounter());
    frames.startTimer (10);
    const auto before = clock->getOwnTimerCallbacks();
    log.clear();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (1000);
    // Unwatched it would wake about four times; once at most allows for a stall of the loop.
    EXPECT_LE (clock->getOwnTimerCallbacks() - before, 1);
    EXPECT_TRUE (clock->isFramePaced());
    // One second at 16 ms allows about 62 calls; half of that leaves room for a busy machine.
    EXPECT_GE (log.size(), 30u);
    // Frames stop before pacing ends, so no late frame reaches the clock afterwards.
    frames.stopTimer();
    clock->endFramePacing();
}

TEST_F (PollClockTest, OwnTimerTakesOverWhenFramesStop)
{
    Poll screen (log, "screen");
    screen.startTimer (16);
    clock->beginFramePacing();
    clock->frameTick (juce::Time::getMillisecondCounter());
    ASSERT_TRUE (clock->isFramePaced());
    log.clear();
    // No more frames: the window left the screen.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (PollClock::frameWatchMs + 200);
    EXPECT_FALSE (clock->isFramePaced());
    EXPECT_EQ (clock->getTickMs(), 16);
    // After the watch period about 200 ms remain, enough for some 12 calls at 16 ms. The low bound
    // tolerates delays of the loop.
    EXPECT_GE (log.size(), 5u);
    clock->endFramePacing();
}
