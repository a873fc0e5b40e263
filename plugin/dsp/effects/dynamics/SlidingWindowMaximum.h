#pragma once

#include <cstdint>
#include <vector>

// The maximum of exactly the last W pushed values, in amortised constant time per push and with
// no allocation after construction: a monotonic queue in a ring sized to the window. Before W
// values have been pushed, the missing ones count as the lowest double.
class SlidingWindowMaximum
{
public:
    explicit SlidingWindowMaximum (int windowLength = 1);

    void reset() noexcept;
    double push (double value) noexcept;
    double maximum() const noexcept;
    int windowLength() const noexcept { return window; }

private:
    std::vector<double> values;
    std::vector<std::int64_t> positions;
    std::size_t mask = 0;
    std::size_t front = 0;
    std::size_t count = 0;
    std::int64_t pushed = 0;
    int window = 1;
};
