#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

// The frequency and level axes that the rack's curve displays share: 20 Hz to 20 kHz on a log
// scale across the inner width, and two decibel scales across the inner height. Inner sizes are
// the component's less the 1 px frame on each side.
namespace CurveGeometry
{
constexpr int numPoints = 128;
constexpr double lowestHz = 20.0, highestHz = 20000.0;

enum class Scale
{
    cut, // -24..+12 dB: filter and cut graphs
    eq   // -18..+18 dB
};

float innerWidth (int componentWidth) noexcept;
float innerHeight (int componentHeight) noexcept;

float xForFrequency (double hz, float w) noexcept;
double frequencyForX (float x, float w) noexcept;
// The i-th of the numPoints sample frequencies, and where it is drawn.
double pointFrequency (int i) noexcept;
float pointX (int i, float w) noexcept;

double bottomDb (Scale) noexcept;
// A level in dB, clamped to the scale.
float yForDb (double db, Scale, float h) noexcept;
// A magnitude: 20 log10 m, floored at the scale's bottom; 0 or less is the bottom.
float yForMagnitude (double magnitude, Scale, float h) noexcept;
// The 0 dB reference line's top row.
float zeroDbLineY (Scale, float h) noexcept;

// A sample rate of 0 or less counts as 44100.
double usableSampleRate (double sampleRate) noexcept;

using Magnitudes = std::array<double, numPoints>;

// The dark rounded frame every display starts with.
void paintBackground (juce::Graphics&, float w, float h);
// The response through the sample points, filled beneath and stroked, then the 0 dB line.
void paintResponse (juce::Graphics&, const Magnitudes&, Scale, float w, float h);
} // namespace CurveGeometry
