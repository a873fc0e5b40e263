/*
 * Runs one table of value pairs through approxEqual for doubles and approxEqualF for floats,
 * holding both precisions to the same expectations. approxCases builds the pairs from the numeric
 * limits of its type, and checkCases feeds them to the comparison it is handed.
 */
#include "plugin/core/ApproxEqual.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
template <typename Float>
struct ApproxCase
{
    const char* what;
    Float a, b;
    bool equal;
};

// The tolerance has to grow with magnitude: for double, one step below 100 is about 1.4e-14, far
// more than epsilon (2.2e-16) but less than 100 * epsilon (2.2e-14). Near zero it has to stop
// shrinking: zero matches limits::min() but not twice that.
template <typename Float>
std::vector<ApproxCase<Float>> approxCases()
{
    using limits = std::numeric_limits<Float>;
    const Float one = 1, hundred = 100;
    const auto inf = limits::infinity();
    const auto nan = limits::quiet_NaN();
    return {
        { "identical", Float (12.5), Float (12.5), true },
        { "one step above one", one, std::nextafter (one, Float (2)), true },
        { "four steps above one", one, one + 4 * limits::epsilon(), false },
        { "a position after arithmetic", Float (0.1) * 3, Float (0.3), true },
        { "one step below a hundred", hundred, std::nextafter (hundred, Float (0)), true },
        { "a hundredth apart at a hundred", hundred, hundred + Float (0.01), false },
        { "negative pair one step apart", -one, std::nextafter (-one, Float (-2)), true },
        { "opposite signs", -one, one, false },
        { "zero and a subnormal", Float (0), limits::denorm_min(), true },
        { "zero and the smallest normal", Float (0), limits::min(), true },
        { "zero and twice the smallest normal", Float (0), 2 * limits::min(), false },
        { "both infinite", inf, inf, true },
        { "infinities of opposite signs", inf, -inf, false },
        { "infinity and the largest value", inf, limits::max(), false },
        { "not a number and a value", nan, one, false },
        { "not a number twice", nan, nan, false },
    };
}

template <typename Float, typename Compare>
void checkCases (Compare compare)
{
    for (const auto& c : approxCases<Float>())
    {
        EXPECT_EQ (compare (c.a, c.b), c.equal) << c.what;
        // The result must not depend on argument order. The case's text goes into the message
        // because all cases fail on the same two lines.
        EXPECT_EQ (compare (c.b, c.a), c.equal) << c.what << " (swapped)";
    }
}
} // namespace

TEST (ApproxEqual, DoublesWithinOneEpsilonOfTheLargerMagnitude)
{
    checkCases<double> ([] (double a, double b) { return approxEqual (a, b); });
}

TEST (ApproxEqual, FloatsWithinOneEpsilonOfTheLargerMagnitude)
{
    checkCases<float> ([] (float a, float b) { return approxEqualF (a, b); });
}
