#pragma once

// Whole-block tests, fills and mixes the effects chain runs between its units. They work in runs
// of a fixed length over buffers that must not overlap: the compiler turns such a loop into
// vector operations, where a loop of any length stays one sample at a time.
namespace BlockMath
{
constexpr int runLength = 64;

// False as soon as one sample is infinite or not a number.
bool allFinite (const float* data, int numSamples) noexcept;

// True when every magnitude is below level; a sample that is not a number never is.
bool allBelow (const float* data, int numSamples, float level) noexcept;

void fill (float* data, int numSamples, float value) noexcept;
void multiply (float* data, const float* by, int numSamples) noexcept;

// out = 1 - (1 - in) * share: the dip of in below 1, scaled.
void scaleDip (float* out, const float* in, float share, int numSamples) noexcept;

// wet = (1 - g) * dry * d + g * wet per sample, with wetGains g and dryLevels d (none: 1).
void crossfade (float* wet, const float* dry, const float* wetGains, const float* dryLevels, int numSamples) noexcept;
void crossfade (float* wet, const float* dry, float wetGain, int numSamples) noexcept;
} // namespace BlockMath
