#pragma once

#include <cstring>

// Four floats in one vector register, as the compiler's vector type (GCC and clang alike), with
// loads and stores that take any alignment.
using FloatLanes = float __attribute__ ((vector_size (16)));

inline FloatLanes loadLanes (const float* p) noexcept
{
    FloatLanes v;
    std::memcpy (&v, p, sizeof (v));
    return v;
}

inline void storeLanes (float* p, FloatLanes v) noexcept { std::memcpy (p, &v, sizeof (v)); }
