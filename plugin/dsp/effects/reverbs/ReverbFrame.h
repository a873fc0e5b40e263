#pragma once

#include "plugin/dsp/effects/reverbs/HallTank.h"
#include "plugin/dsp/effects/filters/TptFilter.h"

#include "plugin/dsp/effects/reverbs/PlateTank.h"
#include "plugin/dsp/effects/reverbs/ShimmerReverb.h"
#include "plugin/dsp/effects/reverbs/SpringReverb.h"

#include <juce_dsp/juce_dsp.h>

// The reverb effect's four engines (hall, spring, plate, shimmer) behind one pair of wet-path cut
// filters, with an equal-power crossfade whenever the reverb type changes while it sounds.
// Always fully wet on at most the first two channels; the chain mixes it with the dry signal.
class ReverbFrame
{
public:
    enum Engine
    {
        hallEngine = 0,
        springEngine = 1,
        plateEngine = 2,
        shimmerEngine = 3
    };

    static int engineFor (int reverbType) noexcept { return reverbType >= 1 && reverbType <= 3 ? reverbType : hallEngine; }

    void prepare (double sampleRate, int maximumBlockSize, int numChannels, int reverbType);

    // Ends every engine's sound, the cut filters' state and any type crossfade.
    void reset() noexcept;

    // Changes the sounding type; crossfades when the reverb is audible.
    void switchType (int newType, bool audible) noexcept;

    void setCutTargets (float lowCutHz, float highCutHz) noexcept;
    void snapCutsToTargets() noexcept;

    void process (const juce::dsp::AudioBlock<float>& block) noexcept;

    HallTank& hall() noexcept { return hallReverb; }
    SpringReverb& spring() noexcept { return springReverb; }
    PlateTank& plate() noexcept { return plateTank; }
    ShimmerReverb& shimmer() noexcept { return shimmerReverb; }

    int getCurrentType() const noexcept { return currentType; }
    int getPreviousType() const noexcept { return previousType; }
    bool isCrossfading() const noexcept { return typeCrossfade.isSmoothing(); }
    float getLowCutTarget() const noexcept { return lowCutHz.getTargetValue(); }

private:
    void resetEngine (int engine) noexcept;
    void runEngine (int engine, const juce::dsp::AudioBlock<float>& block) noexcept;
    void applyCut (TptFilter& filter,
                   juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>& smoother, bool active,
                   const juce::dsp::AudioBlock<float>& block) noexcept;

    HallTank hallReverb;
    SpringReverb springReverb;
    PlateTank plateTank;
    ShimmerReverb shimmerReverb;

    TptFilter lowCut, highCut;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> lowCutHz, highCutHz;

    int currentType = 0;
    int previousType = 0;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> typeCrossfade;
    bool crossfadeJustRan = false;
    juce::AudioBuffer<float> previousTypeBuffer;
    double sampleRate = 44100.0;
};
