#include "plugin/ui/editor/commands/ApproximateEquality.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
template <typename T>
bool approximatelyEqualOf (T a, T b) noexcept
{
    if (! std::isfinite (a) || ! std::isfinite (b))
        return a == b || (std::isnan (a) && std::isnan (b));

    const auto difference = std::abs (a - b);
    return difference <= std::numeric_limits<T>::min()
           || difference <= std::numeric_limits<T>::epsilon() * std::max (std::abs (a), std::abs (b));
}
} // namespace

bool approximatelyEqualDouble (double a, double b) noexcept { return approximatelyEqualOf (a, b); }
bool approximatelyEqualFloat (float a, float b) noexcept { return approximatelyEqualOf (a, b); }
