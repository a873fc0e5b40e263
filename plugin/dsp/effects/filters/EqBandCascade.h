#pragma once

#include "plugin/state/effects/EffectsRack.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <vector>

// The eight-band equaliser: bells in the middle, cut, shelf or bell at both ends, with an optional
// second cut section for 24 dB per octave. Bands are redesigned only when their settings change.
class EqBandCascade
{
public:
    static constexpr int numBands = Model::EffectsRack::numEqBands;
    static constexpr int numSections = numBands + 2;

    enum BandKind
    {
        cut = 0,
        shelf = 1,
        bell = 2
    };

    // b0, b1, b2, a1, a2 after division by a0.
    struct Section
    {
        float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    };

    void prepare (double sampleRate, int numChannels);
    void reset() noexcept;

    // Designs every band whose settings changed since its last design.
    void design (const Model::EffectsRack& rack) noexcept;

    void process (const juce::dsp::AudioBlock<float>& block) noexcept;

    const Section& sectionCoefficients (int section) const noexcept { return coefficients[(size_t) section]; }
    bool isSectionActive (int section) const noexcept;
    int activeSectionCount() const noexcept { return numActive; }

private:
    void designBand (int band, float freq, float rawFreq, float gainDb, float q, int kind) noexcept;
    static Section makeCut (int band, float freq, float q, double sampleRate) noexcept;
    void rebuildCascade() noexcept;
    void clearSection (int section) noexcept;

    double sampleRate = 44100.0;
    int channels = 0;

    std::array<Section, numSections> coefficients {};
    std::array<float, numBands> lastFreq {}, lastRawFreq {}, lastGainDb {}, lastQ {};
    std::array<int, numBands> lastKind {};
    std::array<bool, numBands> bandBypassed {};
    std::array<int, 2> lastSlope {};
    std::array<bool, 2> extraOn {};

    // per channel: numSections pairs (s1, s2)
    std::vector<float> sectionState;

    std::array<int, numSections> cascade {};
    int numActive = 0;
};
