/*
 * Limits the position to 0 to 100, holds the end values, then finds the two neighbouring points by
 * binary search and blends them. The search needs the points in ascending position order.
 */
#include "plugin/engine/shaping/AutomationLaneEvaluation.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr float linearTensionLimit = 0.0001f;

    float bend (float t, float tension) noexcept
    {
        // Near zero tension the formula below approaches 0 / 0, so the straight line takes over.
        if (std::abs (tension) < linearTensionLimit)
            return t;
        const auto k = 6.0f * tension;
        // Maps 0 to 0 and 1 to 1 for any bend; tension 0.5 takes t = 0.5 to about 0.18.
        return (std::exp (k * t) - 1.0f) / (std::exp (k) - 1.0f);
    }
}

float evaluateAutomationLane (const AutomationLane& lane, float positionPercent, float fallback) noexcept
{
    const auto count = std::min (static_cast<int> (lane.count), AutomationLane::maxPoints);
    if (count <= 0)
        return fallback;

    const auto* first = lane.points.data();
    if (count == 1)
        return first->value;

    // A non-finite position reads as the start of the chop.
    const auto position = positionPercent >= 0.0f ? std::min (positionPercent, 100.0f) : 0.0f;
    const auto* last = first + count - 1;
    if (position <= first->position)
        return first->value;
    if (position >= last->position)
        return last->value;

    // Starting after the first point ensures that next - 1 exists; when nothing in the range lies
    // beyond the position, the search yields the last point.
    const auto* next = std::upper_bound (first + 1, last, position,
                                         [] (float p, const AutomationPoint& point) { return p < point.position; });
    const auto& a = *(next - 1);
    const auto span = next->position - a.position;
    if (! (span > 0.0f))
        return next->value;

    const auto t = bend ((position - a.position) / span, a.tension);
    return a.value + (next->value - a.value) * t;
}
