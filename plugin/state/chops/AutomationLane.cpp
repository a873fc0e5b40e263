/*
 * Keeps automation lanes in a sound form and moves them to and from a ValueTree. Reading collects
 * up to 16 points with finite numbers and then relies on sanitise for ranges, order and end
 * points, so a caller gets a usable lane even from a missing or damaged tree. The count decides
 * which points matter in writing and comparing.
 */
#include "plugin/state/chops/AutomationLane.h"

#include "plugin/state/tree/StateTreeProperties.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
const juce::Identifier pointType { "AutomationPoint" };
const juce::Identifier positionId { "positionNormalized" };
const juce::Identifier valueId { "value" };
const juce::Identifier tensionId { "tension" };

// The range is tested before the cast because converting a double that is too large for a float is
// undefined. NaN fails the test as well, so NaN, infinity and 1e300 all take the infinity branch
// and come out as 0.
float finiteOrZero (double value)
{
    const auto narrowed = std::abs (value) <= static_cast<double> (std::numeric_limits<float>::max())
                              ? static_cast<float> (value)
                              : std::numeric_limits<float>::infinity();
    return std::isfinite (narrowed) ? narrowed : 0.0f;
}
} // namespace

void AutomationLane::makeFlat (AutomationLane& lane, float value)
{
    clearAutomationLane (lane);
    lane.points[0] = { 0.0f, value, 0.0f };
    lane.points[1] = { 100.0f, value, 0.0f };
    lane.count = 2;
}

// Expects defaultValue to lie within minValue and maxValue, since the flat lane takes it
// unchanged.
void AutomationLane::sanitise (AutomationLane& lane, float minValue, float maxValue, float defaultValue)
{
    if (lane.count < 0 || std::min (lane.count, std::int32_t { maxPoints }) < 2)
    {
        makeFlat (lane, defaultValue);
        return;
    }

    lane.count = std::min (lane.count, std::int32_t { maxPoints });
    const auto end = lane.points.begin() + lane.count;
    for (auto it = lane.points.begin(); it != end; ++it)
    {
        it->position = juce::jlimit (0.0f, 100.0f, it->position);
        if (it->value < minValue)
            it->value = minValue;
        else if (it->value > maxValue)
            it->value = maxValue;
        it->tension = juce::jlimit (-1.0f, 1.0f, it->tension);
    }

    // Positions are limited before sorting, so points beyond an end gather at that end. The stable
    // sort keeps points at the same position in their given order, which preserves the direction
    // of a vertical step.
    std::stable_sort (lane.points.begin(), end, [] (const AutomationPoint& a, const AutomationPoint& b)
                      { return a.position < b.position; });
    // Must follow the sort, when the outermost points are known. Positions 10, 40, 90 become 0,
    // 40, 100; the values stay, and the order still holds because everything already lies within 0
    // to 100.
    lane.points[0].position = 0.0f;
    lane.points[static_cast<size_t> (lane.count - 1)].position = 100.0f;
}

bool AutomationLane::isFlatAtZero() const noexcept
{
    const auto& first = points[0];
    const auto& last = points[1];
    return count == 2 && first.position == 0.0f && first.value == 0.0f && first.tension == 0.0f
           && last.position == 100.0f && last.value == 0.0f && last.tension == 0.0f;
}

bool operator== (const AutomationLane& a, const AutomationLane& b)
{
    if (a.count != b.count)
        return false;
    // Points past the count are ignored, so leftovers there do not make lanes differ. The limit
    // keeps the index inside the array if a count is above 16.
    const auto n = std::min (a.count, std::int32_t { AutomationLane::maxPoints });
    for (std::int32_t i = 0; i < n; ++i)
    {
        const auto& p = a.points[static_cast<size_t> (i)];
        const auto& q = b.points[static_cast<size_t> (i)];
        if (! (p.position == q.position && p.value == q.value && p.tension == q.tension))
            return false;
    }
    return true;
}

void clearAutomationLane (AutomationLane& lane)
{
    lane.points.fill (AutomationPoint {});
}

juce::ValueTree writeAutomationLaneTree (const juce::Identifier& type, const AutomationLane& lane)
{
    juce::ValueTree tree { type };
    const auto n = juce::jlimit (0, AutomationLane::maxPoints, static_cast<int> (lane.count));
    for (int i = 0; i < n; ++i)
    {
        const auto& point = lane.points[static_cast<size_t> (i)];
        juce::ValueTree child { pointType };
        child.setProperty (positionId, static_cast<double> (point.position), nullptr);
        child.setProperty (valueId, static_cast<double> (point.value), nullptr);
        child.setProperty (tensionId, static_cast<double> (point.tension), nullptr);
        tree.appendChild (child, nullptr);
    }
    return tree;
}

// Returns false only for an invalid tree, and out is then flat at the default. A valid tree with
// fewer than two usable points also ends up flat, but returns true.
bool readAutomationLaneTree (const juce::ValueTree& tree, AutomationLane& out, float minValue, float maxValue, float defaultValue)
{
    if (! tree.isValid())
    {
        AutomationLane::makeFlat (out, defaultValue);
        return false;
    }

    clearAutomationLane (out);
    out.count = 0;
    for (const auto& child : tree)
    {
        if (out.count >= AutomationLane::maxPoints)
            break;
        // Position and value are required; a missing tension counts as 0. A skipped child takes no
        // place in the lane.
        if (! child.hasType (pointType) || ! child.hasProperty (positionId) || ! child.hasProperty (valueId))
            continue;
        AutomationPoint point;
        point.position = finiteOrZero (StateTree::toDouble (child[positionId]));
        point.value = finiteOrZero (StateTree::toDouble (child[valueId]));
        point.tension = child.hasProperty (tensionId) ? finiteOrZero (StateTree::toDouble (child[tensionId])) : 0.0f;
        out.points[static_cast<size_t> (out.count++)] = point;
    }

    AutomationLane::sanitise (out, minValue, maxValue, defaultValue);
    return true;
}
