/*
 * Averages over a ring of past inputs, adjusting a running sum as each new sample replaces the
 * oldest.
 */
#include "plugin/dsp/effects/filters/BoxFilter.h"

#include <algorithm>
#include <numeric>

BoxFilter::BoxFilter (int length)
    : inputs ((std::size_t) std::max (1, length), 0.0),
      scale (1.0 / (double) std::max (1, length))
{
}

void BoxFilter::fill (double value) noexcept
{
    std::fill (inputs.begin(), inputs.end(), value);
    sum = value * (double) inputs.size();
    index = 0;
}

double BoxFilter::process (double input) noexcept
{
    // index points at the oldest input, which must leave the sum before it is overwritten.
    sum += input - inputs[index];
    inputs[index] = input;
    if (++index == inputs.size())
    {
        index = 0;
        sum = std::accumulate (inputs.begin(), inputs.end(), 0.0);
    }
    return sum * scale;
}
