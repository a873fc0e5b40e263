#pragma once

#include <cmath>

// Small numeric helpers shared by the effect units.
namespace EffectMath
{
constexpr double pi = 3.14159265358979323846;
constexpr double twoPi = 2.0 * pi;

// dB to linear gain, with everything at or below -100 dB treated as silence.
inline float dbToGain (float db) noexcept
{
    return db > -100.0f ? std::pow (10.0f, db * 0.05f) : 0.0f;
}

// Zeroes a filter state that has decayed into the denormal range (or gone non-finite).
template <typename T>
inline void snapToZero (T& value, T threshold = static_cast<T> (1.0e-8)) noexcept
{
    if (! (value < -threshold || value > threshold))
        value = static_cast<T> (0);
}

template <typename T>
inline void snapToZeroInclusive (T& value, T threshold) noexcept
{
    if (! (std::abs (value) > threshold))
        value = static_cast<T> (0);
}

template <typename T>
inline T clampValue (T value, T low, T high) noexcept
{
    return value < low ? low : (high < value ? high : value);
}

// Clamps and maps anything that is not a number onto the lower bound.
inline float clampSafe (float value, float low, float high) noexcept
{
    if (! (value >= low))
        return low;
    return value > high ? high : value;
}

// Stores value in field and raises changed when the two differ; the reverb engines mark
// themselves for an update this way, so unchanged settings cost nothing.
template <typename T>
inline void assignMarking (T& field, T value, bool& changed) noexcept
{
    if (field != value)
    {
        field = value;
        changed = true;
    }
}

inline double onePoleCoefficient (double seconds, double sampleRate) noexcept
{
    const auto samples = seconds * sampleRate;
    return std::exp (-1.0 / (samples > 1.0 ? samples : 1.0));
}
} // namespace EffectMath
