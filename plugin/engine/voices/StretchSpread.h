#pragma once

#include <array>
#include <cstdint>

class TrackStretcher;

// The spread frame steps of one group of stretchers in one block: what their split frames still
// owe runs between blocks, nearest deadline first, its cost shared out over the passes left
// before each frame is forced, so that a block never takes the dear steps of several frames at
// once. The plan is fixed by what the group's stretchers processed in the block, and its steps
// touch only the group's own stretchers: a plan can run in pieces, whenever its group is done.
class StretchSpread
{
public:
    static constexpr int capacity = 32;

    void begin (int blockLength, bool voicesStarted) noexcept;
    // One stretcher's block, from its counters (taken once a block): a stretcher that processed
    // and owes steps joins the plan.
    void add (TrackStretcher& stretcher, int forcedSteps, int framesStarted, bool processed) noexcept;
    // Fixes the weight the plan runs: what is due before the next block, or the even share.
    void plan() noexcept;
    // The plan's next step; false once it has run its weight or has nothing left.
    bool runOne() noexcept;
    void runAll() noexcept;

    std::int64_t forcedSteps() const noexcept { return forced; }
    std::int64_t stepsRun() const noexcept { return steps; }

private:
    static constexpr int typicalStepWeight = 4;

    std::array<TrackStretcher*, capacity> eligible {};
    int count = 0;
    int passLength = 1;
    bool started = false;
    std::int64_t forced = 0, framesStarted = 0, urgentWeight = 0;
    double spreadWeight = 0.0;
    std::int64_t budget = 0, weightRun = 0, steps = 0;
    bool done = true;
};
