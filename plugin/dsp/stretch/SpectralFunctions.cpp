/*
 * Picks transform sizes and sums the Bessel series behind the window, as plain functions without
 * state.
 */
#include "plugin/dsp/stretch/SpectralFunctions.h"

int fastFftSizeAbove (int n) noexcept
{
    static constexpr int allowed[] = { 1, 2, 3, 4, 6, 8, 9, 12, 16, 18, 24 };

    int h = (n + 1) / 2;
    int p = 1;
    while (h >= 32)
    {
        // Halves rounding up: 5292 samples start at 2646 and end at 21 with p at 128, then 21 is
        // raised to 24, giving 6144.
        h = (h - 1) / 2 + 1;
        p *= 2;
    }

    int raised = 32;
    for (int candidate : allowed)
        if (candidate >= h)
        {
            raised = candidate;
            break;
        }
    if (h <= 0)
        raised = h < 0 ? 1 : 0;

    return 2 * p * raised;
}

double besselI0 (double x) noexcept
{
    double sum = 0.0, term = 1.0;
    const double quarterSquare = x * x / 4.0;
    for (int m = 0; term > 1e-4;)
    {
        ++m;
        sum += term;
        term *= quarterSquare / ((double) m * (double) m);
    }
    return sum;
}
