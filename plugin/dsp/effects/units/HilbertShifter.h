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

    // The two chains' all-pass coefficients, section by section.
    static constexpr float coefficientsA[numSections] = { 0.4794008f, 0.8762185f, 0.97659755f, 0.9974992f };
    static constexpr float coefficientsB[numSections] = { 0.1617585f, 0.7330289f, 0.94534963f, 0.99059916f };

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
