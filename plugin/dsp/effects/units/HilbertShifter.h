#pragma once

#include "plugin/dsp/effects/modulation/ShiftRotation.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <vector>

// Single-sideband frequency shifter: two all-pass chains form a 90-degree phase-difference pair,
// and the analytic signal they give is rotated by a running phase. A positive shift lowers every
// frequency by that many hertz, a negative shift raises it.
class HilbertShifter
{
public:
    static constexpr int numSections = 4;

    struct AllpassSection
    {
        float x1 = 0.0f, x2 = 0.0f, y1 = 0.0f, y2 = 0.0f;
    };

    struct HilbertState
    {
        std::array<AllpassSection, numSections> pathA {};
        std::array<AllpassSection, numSections> pathB {};
        float delayedA = 0.0f;
    };

    void prepare (double sampleRate, int numChannels);
    void reset() noexcept;
    void snapShiftToTarget() noexcept { rotation.snapShiftToTarget(); }

    void setShiftHz (float hz) noexcept { rotation.setShiftHz (hz); }

    // Reads the dry input and writes the shifted signal; both hold at least the block's channels.
    void process (const juce::dsp::AudioBlock<const float>& dry, const juce::dsp::AudioBlock<float>& out) noexcept;

private:
    ShiftRotation rotation;
    std::vector<HilbertState> states;
};
