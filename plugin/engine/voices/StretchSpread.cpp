#include "StretchSpread.h"

#include "../../dsp/stretch/TrackStretcher.h"

#include <algorithm>
#include <cmath>

void StretchSpread::begin (int blockLength, bool voicesStarted) noexcept
{
    count = 0;
    passLength = std::max (1, blockLength);
    started = voicesStarted;
    forced = framesStarted = urgentWeight = 0;
    spreadWeight = 0.0;
    budget = weightRun = steps = 0;
    done = true;
}

void StretchSpread::add (TrackStretcher& stretcher, int forcedSteps, int framesStartedHere, bool processed) noexcept
{
    forced += forcedSteps;
    framesStarted += framesStartedHere;

    // Steps are counted by what they cost, so that a block never takes the dear ones of
    // several frames at once.
    const auto pending = stretcher.remainingWeight();
    if (! processed || ! stretcher.getSplitComputation() || pending <= 0 || count >= capacity)
        return;
    // Passes left before the frame would be forced: this one, and one after every further
    // block that ends before its deadline. Counting this pass lets frames that started
    // together share their work with the next block instead of all landing in this one.
    const auto passesLeft = std::max (0, stretcher.frameDeadline()) / passLength + 1;
    if (passesLeft <= 1)
        urgentWeight += pending;
    if (started && passesLeft > 2)
        return;
    spreadWeight += (double) pending / (double) passesLeft;
    eligible[(size_t) count++] = &stretcher;
}

void StretchSpread::plan() noexcept
{
    // Frames started this block already cost their share of the block (half a typical step
    // each); nearest deadline first.
    budget = std::max (urgentWeight,
                       (std::int64_t) std::ceil (spreadWeight - (double) framesStarted * 0.5 * typicalStepWeight - 1e-9));
    done = false;
}

bool StretchSpread::runOne() noexcept
{
    if (! done && weightRun < budget)
    {
        TrackStretcher* nearest = nullptr;
        for (int i = 0; i < count; ++i)
        {
            auto* candidate = eligible[(size_t) i];
            if (candidate->remainingSteps() > 0
                && (nearest == nullptr || candidate->frameDeadline() < nearest->frameDeadline()))
                nearest = candidate;
        }
        if (nearest != nullptr)
        {
            const auto weight = nearest->nextStepWeight();
            if (nearest->runPendingStep())
            {
                ++steps;
                weightRun += weight;
                return true;
            }
        }
    }
    done = true;
    return false;
}

void StretchSpread::runAll() noexcept
{
    while (runOne())
    {
    }
}
