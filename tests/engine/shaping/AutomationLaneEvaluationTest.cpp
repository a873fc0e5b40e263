/*
 * Checks the value a lane gives at a position. Before the first point and after the last the end
 * values hold, and between two points the left one's tension sets the shape of the curve. A lane
 * without points returns the fallback passed as the third argument, and a count above sixteen is
 * cut to sixteen.
 */
#include "plugin/engine/shaping/AutomationLaneEvaluation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <limits>

namespace
{
    AutomationLane laneOf (std::initializer_list<AutomationPoint> points)
    {
        AutomationLane lane;
        lane.count = 0;
        for (const auto& p : points)
            lane.points[static_cast<size_t> (lane.count++)] = p;
        return lane;
    }
}

TEST (AutomationLaneEvaluation, holdsTheEndsAndInterpolatesBetweenPoints)
{
    const auto lane = laneOf ({ { 20.0f, 2.0f, 0.0f }, { 40.0f, 6.0f, 0.0f }, { 40.0f, -3.0f, 0.0f }, { 80.0f, 1.0f, 0.0f } });
    const auto nan = std::numeric_limits<float>::quiet_NaN();

    struct Case { float position; float value; };
    // At 25 the value is 2 + 5/20 * 4 = 3, and at 60 it is -3 + 20/40 * 4 = -1. NaN gives the
    // first point's value, not the fallback 9.
    const Case cases[] = {
        { -10.0f, 2.0f }, { 0.0f, 2.0f }, { 20.0f, 2.0f },
        { 25.0f, 3.0f }, { 30.0f, 4.0f },
        { 40.0f, -3.0f },   // two points at one position: the later one counts
        { 60.0f, -1.0f },
        { 80.0f, 1.0f }, { 100.0f, 1.0f }, { 250.0f, 1.0f },
        { nan, 2.0f },
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (evaluateAutomationLane (lane, c.position, 9.0f), c.value) << c.position;
}

TEST (AutomationLaneEvaluation, tensionBendsTheCurveAndTinyTensionStaysLinear)
{
    const auto curve = [] (float tension, float position)
    {
        return evaluateAutomationLane (laneOf ({ { 0.0f, 0.0f, tension }, { 100.0f, 1.0f, 0.0f } }), position, 0.0f);
    };

    EXPECT_FLOAT_EQ (curve (0.00005f, 50.0f), 0.5f);
    EXPECT_FLOAT_EQ (curve (0.00005f, 25.0f), 0.25f);
    // The curve is (exp(6tx) - 1) / (exp(6t) - 1), with t the tension and x the fraction of the
    // span; halfway, tension 1 gives about 0.047 and -1 about 0.953.
    EXPECT_NEAR (curve (1.0f, 50.0f), (std::exp (3.0) - 1.0) / (std::exp (6.0) - 1.0), 1.0e-6);
    EXPECT_NEAR (curve (-1.0f, 50.0f), (std::exp (-3.0) - 1.0) / (std::exp (-6.0) - 1.0), 1.0e-6);
    EXPECT_GT (curve (-1.0f, 50.0f), 0.5f);

    // Only the left point's tension shapes a span.
    const auto lane = laneOf ({ { 0.0f, 0.0f, 0.0f }, { 50.0f, 1.0f, 1.0f }, { 100.0f, 0.0f, 0.0f } });
    EXPECT_FLOAT_EQ (evaluateAutomationLane (lane, 25.0f, 0.0f), 0.5f);
    EXPECT_NEAR (evaluateAutomationLane (lane, 75.0f, 0.0f), 1.0 - (std::exp (3.0) - 1.0) / (std::exp (6.0) - 1.0), 1.0e-6);
}

TEST (AutomationLaneEvaluation, emptyAndSinglePointLanesAndTheSixteenPointLimit)
{
    auto lane = laneOf ({ { 30.0f, 4.0f, 0.0f } });
    EXPECT_EQ (evaluateAutomationLane (lane, 90.0f, -1.0f), 4.0f);

    lane.count = 0;
    EXPECT_EQ (evaluateAutomationLane (lane, 50.0f, -1.0f), -1.0f);
    lane.count = -3;
    EXPECT_EQ (evaluateAutomationLane (lane, 50.0f, -1.0f), -1.0f);

    for (int i = 0; i < AutomationLane::maxPoints; ++i)
        lane.points[static_cast<size_t> (i)] = { static_cast<float> (i), static_cast<float> (i * 10), 0.0f };
    // Points sit at 0 to 15 with values 0 to 150, so position 90 holds 150 and 7.5 lies halfway
    // between 70 and 80.
    lane.count = 1000;
    EXPECT_FLOAT_EQ (evaluateAutomationLane (lane, 90.0f, -1.0f), 150.0f) << "the sixteenth point is the last";
    EXPECT_FLOAT_EQ (evaluateAutomationLane (lane, 7.5f, -1.0f), 75.0f);
}
