#pragma once

// Converts one channel between rates with 5-point Lagrange interpolation. Fills exactly
// outputCount samples; meant for an output of the same duration as the input (the interpolator
// may read up to 16 samples past the input's end, which read as silence). Equal rates copy.
void resampleChannelLagrange (const float* input, int inputCount, double inputRate,
                              float* output, int outputCount, double outputRate);
