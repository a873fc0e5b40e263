#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

// Equality of rates, times and spans that came through arithmetic: equal within the smallest
// normal value or within one epsilon of the larger magnitude. Values that are not finite are
// equal only when identical (the framework's own test gets negative pairs and infinities wrong).
template <typename Float>
inline bool approxEqualValues (Float a, Float b) noexcept
{
    if (! std::isfinite (a) || ! std::isfinite (b))
        return a == b;

    const auto difference = std::abs (a - b);
    return difference <= std::numeric_limits<Float>::min()
        || difference <= std::max (std::abs (a), std::abs (b)) * std::numeric_limits<Float>::epsilon();
}

inline bool approxEqual (double a, double b) noexcept { return approxEqualValues (a, b); }
inline bool approxEqualF (float a, float b) noexcept { return approxEqualValues (a, b); }
