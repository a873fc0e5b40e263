#pragma once

// Equality within a tolerance for positions and spans: two finite values are equal when they differ
// by at most the smallest normal value of their type, or by at most one unit of the last place
// relative to the larger magnitude. Values that are not finite are equal only when identical.
bool approximatelyEqualDouble (double a, double b) noexcept;
bool approximatelyEqualFloat (float a, float b) noexcept;
