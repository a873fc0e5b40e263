#pragma once

#include "plugin/state/chops/AutomationLane.h"

// The lane's value at a position in percent of the chop: the end values are held outside the
// points, and between two points the curve bends by the left point's tension. A lane without
// points gives the fallback. Audio thread safe.
float evaluateAutomationLane (const AutomationLane& lane, float positionPercent, float fallback) noexcept;
