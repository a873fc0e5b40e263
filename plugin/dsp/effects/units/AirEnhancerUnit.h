#pragma once

#include "plugin/dsp/effects/filters/TptFilter.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <vector>

// Presence and air: two high-passed copies of the signal (above 3 kHz and above 9 kHz) are lifted
// by an upward expander that gives quiet bands more gain than loud ones, softly saturated and
// added to the dry signal; a trim gain follows.
class AirEnhancerUnit
{
public:
    struct BandSettings
    {
        float cornerHz, thresholdDb, ratio, maximumGainDb, kneeDb, attackMs, releaseMs, drive;
    };

    static const std::array<BandSettings, 2> bandSettings;

    struct AirBand
    {
        TptFilter filter;
        float envelope = 0.0f;
        float attack = 0.0f;
        float release = 0.0f;
    };

    void prepare (double sampleRate, int maximumBlockSize, int numChannels);
    void reset() noexcept;
    void process (const juce::dsp::AudioBlock<float>& block) noexcept;

    void setTargets (float midAmount, float highAmount, float trimGain) noexcept;

    // Linear factor added per unit of band signal for a band envelope; 0 when the band gets no gain.
    static float bandFactor (const BandSettings& settings, float envelope) noexcept;
    float bandCornerHz (int band) const noexcept { return bands[(size_t) band].filter.getCutoffFrequency(); }

private:
    static void followEnvelope (AirBand& band, float meanSquare) noexcept;

    std::array<AirBand, 2> bands;
    std::vector<float> midScratch, highScratch;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> midAmount, highAmount;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Multiplicative> trim { 1.0f };
};
