#pragma once

// The smallest FFT size of the form 2^a * {1, 3, 9} (and at least twice 16) that holds n samples,
// so that only radix-2, -3 and -4 steps ever run.
int fastFftSizeAbove (int n) noexcept;

// Modified Bessel function of the first kind, order 0, summed until the terms fall to 1e-4.
double besselI0 (double x) noexcept;
