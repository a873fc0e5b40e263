/*
 * Turns a percentage of a length into a rounded sample index.
 */
#include "plugin/engine/ChopPositions.h"

#include <algorithm>
#include <cmath>

int percentToSampleIndex (double percent, int length) noexcept
{
    if (! std::isfinite (percent))
        return 0;

    const auto index = std::round (std::clamp (percent, 0.0, 100.0) * 0.01 * static_cast<double> (length));
    // Only a negative length gets here, as percent is already clamped.
    if (index < 0.0)
        return 0;
    return std::min (static_cast<int> (index), length);
}
