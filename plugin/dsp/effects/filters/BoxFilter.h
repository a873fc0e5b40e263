#pragma once

#include <vector>

// The mean of the last l inputs, one addition, one subtraction and one multiplication per
// sample. The running sum is rebuilt from the stored inputs once per pass round the ring, so
// rounding never accumulates over a long run.
class BoxFilter
{
public:
    explicit BoxFilter (int length = 1);

    // Behaves as if value had been the input forever.
    void fill (double value) noexcept;
    double process (double input) noexcept;
    int length() const noexcept { return (int) inputs.size(); }

private:
    std::vector<double> inputs;
    std::size_t index = 0;
    double sum = 0.0;
    double scale = 1.0;
};
