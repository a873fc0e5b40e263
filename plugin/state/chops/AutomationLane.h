#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <cstdint>

// One point of a lane: position 0..100 along the chop, the lane's value, and the tension -1..1 of
// the segment that starts here.
struct AutomationPoint
{
    float position = 0.0f;
    float value = 0.0f;
    float tension = 0.0f;
};

// Up to 16 points; only the first count are meaningful. A sound lane has at least two points,
// sorted, the first at 0 and the last at 100.
struct AutomationLane
{
    static constexpr int maxPoints = 16;

    std::array<AutomationPoint, maxPoints> points { AutomationPoint { 0.0f, 0.0f, 0.0f },
                                                    AutomationPoint { 100.0f, 0.0f, 0.0f } };
    std::int32_t count = 2;

    static void makeFlat (AutomationLane& lane, float value);
    static void sanitise (AutomationLane& lane, float minValue, float maxValue, float defaultValue);

    // True for the lane that a default saved chop carries: two points (0, 0, 0) and (100, 0, 0).
    bool isFlatAtZero() const noexcept;
};

bool operator== (const AutomationLane&, const AutomationLane&);
inline bool operator!= (const AutomationLane& a, const AutomationLane& b) { return ! (a == b); }

// Zeroes the 16 points; the count is the caller's.
void clearAutomationLane (AutomationLane& lane);

juce::ValueTree writeAutomationLaneTree (const juce::Identifier& type, const AutomationLane& lane);
bool readAutomationLaneTree (const juce::ValueTree& tree, AutomationLane& out, float minValue, float maxValue, float defaultValue);
