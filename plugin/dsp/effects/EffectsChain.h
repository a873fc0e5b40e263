#pragma once

#include "plugin/dsp/effects/units/AirEnhancerUnit.h"
#include "plugin/dsp/effects/units/AutoPanUnit.h"
#include "plugin/dsp/effects/units/BitCrushUnit.h"
#include "plugin/dsp/effects/units/ChorusUnit.h"
#include "plugin/dsp/effects/dynamics/CompressorActivity.h"
#include "plugin/dsp/effects/dynamics/CompressorUnit.h"
#include "plugin/dsp/effects/units/DelayUnit.h"
#include "plugin/dsp/effects/filters/EqBandCascade.h"
#include "plugin/dsp/effects/units/FormantShifterUnit.h"
#include "plugin/dsp/effects/units/HilbertShifter.h"
#include "plugin/dsp/effects/units/KorvoPhaser.h"
#include "plugin/dsp/effects/units/LoFiUnit.h"
#include "plugin/dsp/effects/reverbs/ReverbFrame.h"
#include "plugin/dsp/effects/units/TapeSaturationUnit.h"
#include "plugin/dsp/effects/filters/TptFilter.h"
#include "plugin/dsp/effects/units/TremoloUnit.h"
#include "plugin/dsp/effects/units/VinylNoiseUnit.h"
#include "plugin/state/effects/EffectsRack.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <vector>

// Runs one track's effects rack over audio, in place, block by block: one unit per effect type
// in the rack's order, a wet ramp per type that fades it in and out, and the tail envelope that
// lets a chop hold back the wet return of the delay and the reverb. Nothing here allocates,
// locks or waits once prepared; every call comes from one thread at a time.
class EffectsChain
{
public:
    using SmoothedFloat = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    // Longest sub-block the chain works in, whatever block size it is prepared for, so that an
    // offline render of a whole track does not size every internal buffer to the track.
    static constexpr int largestSubBlock = 8192;

    EffectsChain();

    // Without withStorage the delay's line (two seconds of every channel), the reverb's engines
    // and the chorus's and the flanger's lines are left out until a rack that switches them on is
    // given to prepareStorageFor or offerStorageFor. Storage once made is kept, resized by a
    // prepare for a new rate.
    void prepare (double sampleRate, int largestBlockSize, int numChannels, bool withStorage = true);
    // Not beside process: makes now what the rack plays through and the chain lacks.
    void prepareStorageFor (const Model::EffectsRack& upcoming);
    // Any thread beside process, before the rack reaches setRack: makes it for setRack to take up.
    void offerStorageFor (const Model::EffectsRack& upcoming);
    void reset() noexcept;
    void setRack (const Model::EffectsRack& newRack) noexcept;
    bool isActive() const noexcept;
    void process (juce::AudioBuffer<float>& buffer) noexcept;

    // Caller inputs, set before process.
    bool tailGate = false;
    bool noiseSuppressed = false;
    bool fedSinceReset = false;
    // Set while nothing feeds the chain and its tails ring out: a unit that has turned near
    // silence into near silence for longer than it can remember anything is then skipped.
    bool ringingOut = false;

    // Lets the types the editor hides sound when a rack enables them. Off in the product (a hidden
    // type could be neither seen nor switched off); tests and benchmarks turn it on to drive
    // every unit through the chain.
    bool playsHiddenTypes = false;
    void setCompressorActivity (CompressorActivity* activity) noexcept { compressorActivity = activity; }

    int getRackChangeCountdown() const noexcept { return rackChangeCountdown; }
    bool isPrepared() const noexcept { return maxBlockSize > 0; }
    int getMaxBlockSize() const noexcept { return maxBlockSize; }
    const Model::EffectsRack& getRack() const noexcept { return rack; }

    // State the tests and the diagnostics look at.
    int getTailTarget() const noexcept { return tailTarget; }
    bool isTailActive() const noexcept { return tailActive; }
    float getTailLevel() const noexcept { return tailLevel; }
    const std::vector<float>& getTailEnvelope() const noexcept { return tailEnvelope; }
    const std::vector<float>& getDryLevelEnvelope() const noexcept { return dryLevelEnvelope; }
    const SmoothedFloat& wetRamp (EffectType type) const noexcept { return wetRamps[(size_t) type]; }
    int getNonFiniteBlockCount() const noexcept { return nonFiniteBlocks; }
    std::int64_t getSkippedUnitPasses() const noexcept { return skippedUnitPasses; }

    const TptFilter& filterUnit() const noexcept { return filter; }
    const DelayUnit& delayUnit() const noexcept { return delay; }
    const ChorusUnit& chorusUnit() const noexcept { return chorus; }
    const ChorusUnit& flangerUnit() const noexcept { return flanger; }
    const ReverbFrame& reverbUnit() const noexcept { return reverb; }
    ReverbFrame& reverbUnit() noexcept { return reverb; }
    const EqBandCascade& eqUnit() const noexcept { return eq; }
    const KorvoPhaser& phaserUnit() const noexcept { return phaser; }
    const LoFiUnit& lofiUnit() const noexcept { return lofi; }
    const FormantShifterUnit& formantUnit() const noexcept { return formant; }
    float getDelayTargetSamples() const noexcept { return delayTargetSamples; }
    float getMakeupTarget() const noexcept { return makeupTarget; }
    float getFilterResonance() const noexcept { return filter.getResonance(); }
    std::array<float, 3> getNoiseAmounts() const noexcept { return noiseAmounts; }
    std::array<float, 3> getAirTargets() const noexcept { return airTargets; }
    float getDryLevelTarget() const noexcept { return dryLevelRamp.getTargetValue(); }
    float getFeedbackInUse (EffectType type) const noexcept;

private:
    using Block = juce::dsp::AudioBlock<float>;

    bool sounds (const Model::EffectsRack& someRack, EffectType type) const noexcept;
    std::array<StorageSlot*, 4> storageFor (const Model::EffectsRack& upcoming) noexcept;
    void takeOfferedStorage() noexcept;
    void applyRackParameters() noexcept;
    void applyReverbParameters() noexcept;
    void processSubBlock (const Block& block, int offset) noexcept;
    void computeTailEnvelope (const Block& input) noexcept;
    void computeDryLevelEnvelope (int numSamples) noexcept;
    void chooseTailTarget() noexcept;
    void runWetStep (EffectType type, const Block& block, int offset) noexcept;
    void runUnit (EffectType type, const Block& block, const juce::dsp::AudioBlock<const float>& dry, int offset) noexcept;
    void clearUnitState (EffectType type) noexcept;
    void resetUnits() noexcept;
    void mixDryWet (SmoothedFloat& ramp, bool useTailEnvelope, bool useDryLevelEnvelope, const Block& wet) noexcept;
    bool typeIsOff (EffectType type) const noexcept;
    static bool copiesInputAlways (EffectType type) noexcept;
    static bool guardFinite (const Block& block) noexcept;
    static bool isAtRestLevel (const Block& block) noexcept;
    bool parametersNeedMapping() const noexcept;
    bool blockIsAtRest (const Block& block) noexcept;
    bool mayRest (EffectType type) const noexcept;
    int restSamples() const noexcept;

    Model::EffectsRack rack;
    double sampleRate = 44100.0;
    int numChannels = 2;
    int maxBlockSize = 0;

    TptFilter filter;
    ChorusUnit chorus;
    DelayUnit delay;
    ReverbFrame reverb;
    EqBandCascade eq;
    CompressorUnit compressor;
    TapeSaturationUnit tape;
    KorvoPhaser phaser;
    ChorusUnit flanger;
    HilbertShifter frequencyShifter;
    TremoloUnit tremolo;
    AutoPanUnit autoPan;
    LoFiUnit lofi;
    AirEnhancerUnit air;
    BitCrushUnit bitCrush;
    FormantShifterUnit formant;
    VinylNoiseUnit noise;

    std::array<SmoothedFloat, numEffectTypes> wetRamps;
    std::array<bool, numEffectTypes> wasRunning {};
    // Samples each unit has turned near silence into near silence while the chain rang out.
    std::array<int, numEffectTypes> silentRun {};
    std::int64_t skippedUnitPasses = 0;
    juce::AudioBuffer<float> dryBuffer;
    std::vector<float> tailEnvelope;
    std::vector<float> dryLevelEnvelope;
    float tailLevel = 1.0f;
    int tailHoldCounter = 0;
    float duckFollower = 0.0f;
    SmoothedFloat dryLevelRamp;
    bool tailActive = false;
    int tailTarget = noEffectType;
    int rackChangeCountdown = 0;
    CompressorActivity* compressorActivity = nullptr;
    int subBlockChannels = 0;
    int nonFiniteBlocks = 0;
    // The units hold the settings last mapped from the rack until it or the noise suppression changes.
    bool parametersStale = true;
    bool mappedNoiseSuppressed = false;
    std::vector<float> mixGains;
    // Whether the sub-block as it stands is at the rest level: 1 or 0, -1 until a unit asks.
    int blockAtRest = -1;

    // settings as last mapped, kept for the processors that read them per sample
    float delayTargetSamples = 1.0f;
    float makeupTarget = 1.0f;
    float delayFeedback = 0.0f;
    float phaserFeedback = 0.0f;
    float flangerFeedback = 0.0f;
    float distortionDrive = 0.0f;
    float tapeDrive = 0.0f;
    float tremoloRate = 0.0f;
    float autoPanRate = 0.0f;
    std::array<float, 3> noiseAmounts {};
    std::array<float, 3> airTargets {};
};
