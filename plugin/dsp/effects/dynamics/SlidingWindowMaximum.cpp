/*
 * Keeps the candidate values in falling order from front to back, so the maximum is at the front.
 */
#include "plugin/dsp/effects/dynamics/SlidingWindowMaximum.h"

#include <algorithm>
#include <limits>

SlidingWindowMaximum::SlidingWindowMaximum (int windowLength)
    : window (std::max (1, windowLength))
{
    std::size_t capacity = 1;
    // One slot more than the window, since a push stores before it expires; a power of two lets
    // mask wrap the indices. A window of 4 gets 8 slots.
    while (capacity < (std::size_t) window + 1)
        capacity <<= 1;
    values.assign (capacity, 0.0);
    positions.assign (capacity, 0);
    mask = capacity - 1;
}

void SlidingWindowMaximum::reset() noexcept
{
    front = 0;
    count = 0;
    pushed = 0;
}

double SlidingWindowMaximum::push (double value) noexcept
{
    ++pushed;

    // Values no larger than the new one can never be the maximum again.
    while (count > 0 && values[(front + count - 1) & mask] <= value)
        --count;

    const auto back = (front + count) & mask;
    values[back] = value;
    positions[back] = pushed;
    ++count;

    // With a window of 3, push 5 drops positions up to 2. The entry just pushed always stays.
    while (positions[front] <= pushed - window)
    {
        front = (front + 1) & mask;
        --count;
    }

    return values[front];
}

double SlidingWindowMaximum::maximum() const noexcept
{
    return count > 0 ? values[front] : std::numeric_limits<double>::lowest();
}
