#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <cstdint>

// A span of a track that the user placed, with the musical length and tempo it was sized to.
struct ChopFrame
{
    double startPercent = 0.0;
    double spanPercent = 0.0;     // greater than 0 for a stored frame, at most 100
    std::int32_t lengthId = -1;   // musical length id, -1 without one (not checked on reading)
    float targetBpm = 0.0f;

    // Start plus span, at most 100.
    static double endPercent (const ChopFrame& frame) noexcept;
};

bool operator== (const ChopFrame&, const ChopFrame&);

namespace Model
{
// A track's frames, a fixed-size plain value; only the first count are in use.
struct ChopFrames
{
    static constexpr int maxFrames = 128;

    std::array<ChopFrame, maxFrames> frames {};
    std::int32_t count = 0;
    std::int32_t revision = 0; // kept by the processor's setter; never stored

    static ChopFrames& clear (ChopFrames& record);
};

// Compares all frames and the count; the revision belongs to the setter.
bool operator== (const ChopFrames&, const ChopFrames&);
} // namespace Model

juce::ValueTree writeChopFramesTree (const Model::ChopFrames&);
bool readChopFramesTree (const juce::ValueTree&, Model::ChopFrames& out);
