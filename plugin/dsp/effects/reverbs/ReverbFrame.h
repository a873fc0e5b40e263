#pragma once

#include "plugin/dsp/effects/OfferedStorage.h"
#include "plugin/dsp/effects/reverbs/HallTank.h"
#include "plugin/dsp/effects/filters/TptFilter.h"

#include "plugin/dsp/effects/reverbs/PlateTank.h"
#include "plugin/dsp/effects/reverbs/ShimmerReverb.h"
#include "plugin/dsp/effects/reverbs/SpringReverb.h"

#include <juce_dsp/juce_dsp.h>

// The reverb effect's four engines (hall, spring, plate, shimmer) behind one pair of wet-path cut
// filters, with an equal-power crossfade whenever the reverb type changes while it sounds.
// Always fully wet on at most the first two channels; the chain mixes it with the dry signal.
//
// An engine (70-180 KB at 48 kHz) can be left out at prepare and made on demand through
// engineStorage(); an engine made later is reset before it first plays, so it sounds as one held
// from the start. Without its engine a type plays silence, as the delay unit echoes silence
// without its line.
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

    static constexpr int numEngines = 4;

    // Not beside process; keeps the engines it holds (prepared for the new rate).
    void prepare (double sampleRate, int maximumBlockSize, int numChannels, int reverbType, bool withEngines = true);

    // The slot of the engine that plays reverbType.
    StorageSlot& engineStorage (int reverbType) noexcept;
    bool holdsEngine (int reverbType) noexcept { return engineStorage (reverbType).isHeld(); }
    bool holdsAnyEngine() noexcept;
    // The processing thread: takes up every engine on offer.
    void takeOfferedEngines() noexcept;

    // Ends every engine's sound, the cut filters' state and any type crossfade.
    void reset() noexcept;

    // Clears the sounding type's engine and snaps its parameter ramps, for a reverb that starts to
    // play: what it plays then depends only on its settings, not on when its engine was made.
    void restart() noexcept;

    // Changes the sounding type; crossfades when the reverb is audible.
    void switchType (int newType, bool audible) noexcept;

    void setCutTargets (float lowCutHz, float highCutHz) noexcept;
    void snapCutsToTargets() noexcept;

    void process (const juce::dsp::AudioBlock<float>& block) noexcept;

    // Null until made.
    HallTank* hall() const noexcept { return hallReverb.get(); }
    SpringReverb* spring() const noexcept { return springReverb.get(); }
    PlateTank* plate() const noexcept { return plateTank.get(); }
    ShimmerReverb* shimmer() const noexcept { return shimmerReverb.get(); }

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

    template <typename Engine>
    using EngineSlot = OfferedStorage<Engine, double>;
    template <typename Engine>
    static void prepareEngine (Engine& engine, const double& rate) { engine.prepare (rate); }

    EngineSlot<HallTank> hallReverb { &prepareEngine<HallTank>, 44100.0 };
    EngineSlot<SpringReverb> springReverb { &prepareEngine<SpringReverb>, 44100.0 };
    EngineSlot<PlateTank> plateTank { &prepareEngine<PlateTank>, 44100.0 };
    EngineSlot<ShimmerReverb> shimmerReverb { &prepareEngine<ShimmerReverb>, 44100.0 };

    TptFilter lowCut, highCut;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> lowCutHz, highCutHz;

    int currentType = 0;
    int previousType = 0;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> typeCrossfade;
    bool crossfadeJustRan = false;
    juce::AudioBuffer<float> previousTypeBuffer;
    double sampleRate = 44100.0;
};
