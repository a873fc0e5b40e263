#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>

// The fixed musical lengths a chop frame can take, and the caption a frame carries.
struct MusicalLength
{
    std::int32_t id;
    const char* menuLabel;
    const char* frameLabel;
    double beats;

    static constexpr std::int32_t defaultId = 5;
    static const std::array<MusicalLength, 9>& table() noexcept;
};

// The row with that id; the default row ("1 Bar") when there is none.
const MusicalLength& findMusicalLength (std::int32_t id) noexcept;

// "1 Bar @ 120 BPM"; empty for a negative length id.
juce::String formatFrameLabel (int lengthId, float bpm);
