#pragma once

#include "plugin/state/chops/ChopPoints.h"

namespace korvo::test
{
// A chop point where an analysis placed it, optionally pinned.
inline ChopPoint chopPoint (double position, int priority, bool locked = false, bool frozen = false)
{
    ChopPoint p;
    p.positionPercent = position;
    p.originalPositionPercent = position;
    p.priority = priority;
    p.locked = locked;
    p.frozen = frozen;
    return p;
}
} // namespace korvo::test
