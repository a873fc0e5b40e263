#pragma once

#include "plugin/state/effects/EffectTypeTable.h"

#include <array>
#include <cstdint>

namespace Model
{
// The ducking of the reverb and delay returns behind a chop.
struct EffectsRackTail
{
    bool TailApplyToReverb = true;
    bool TailApplyToDelay = true;
    float TailDuck = 0.85f;          // depth 0..1
    float TailAttackMs = 10.0f;
    float TailHoldMs = 0.0f;
    float TailReleaseMs = 250.0f;
    float TailDryLevel = 1.0f;       // 0..1
    std::int32_t TailMode = 1;       // 0 tail: held back while the gate is open; 1 duck: follows the input level
    float TailEnvFloorDb = -20.0f;

    void setDefaults() noexcept { *this = EffectsRackTail(); }
};

bool operator== (const EffectsRackTail& a, const EffectsRackTail& b) noexcept;
inline bool operator!= (const EffectsRackTail& a, const EffectsRackTail& b) noexcept { return ! (a == b); }

// One track's effects-rack settings: a fixed-size plain value, copied whole into snapshot slots,
// undo commands and effects chains without touching the heap. Field names are the tree keys.
struct EffectsRack
{
    static constexpr int numEqBands = 8;
    using EffectOrder = std::array<std::int32_t, numEffectTypes>;
    using ShownFlags = std::array<bool, numEffectTypes>;

    static constexpr EffectOrder defaultOrder { EffectTypes::formant, EffectTypes::eq, EffectTypes::air,
                                                EffectTypes::compressor, EffectTypes::lofi, EffectTypes::bitcrush,
                                                EffectTypes::tapesat, EffectTypes::distortion, EffectTypes::filter,
                                                EffectTypes::phaser, EffectTypes::flanger, EffectTypes::chorus,
                                                EffectTypes::freqshift, EffectTypes::tremolo, EffectTypes::autopan,
                                                EffectTypes::noise, EffectTypes::delay, EffectTypes::reverb };

    static ShownFlags defaultShown() noexcept;

    bool FilterEnabled = false;
    std::int32_t FilterMode = 0;         // 0 low pass, 1 high pass, 2 band pass
    float FilterCutoffHz = 3000.0f;
    float FilterResonance = 2.91f;

    bool DistortionEnabled = false;
    std::int32_t DistortionType = 0;     // 0 soft saturation, 1 hard clip
    float DistortionDrive = 0.3f;
    float DistortionMix = 0.99f;

    bool ChorusEnabled = false;
    float ChorusRate = 1.0f;
    float ChorusDepth = 0.25f;
    float ChorusMix = 0.5f;

    bool DelayEnabled = false;
    float DelayTimeMs = 250.0f;
    float DelayFeedback = 0.65f;
    float DelayMix = 0.2f;
    float DelayLowCutHz = 150.0f;
    float DelayHighCutHz = 8000.0f;

    bool ReverbEnabled = false;
    float ReverbSize = 0.99f;
    float ReverbDamping = 0.8f;
    float ReverbWidth = 0.55f;
    float ReverbMix = 0.15f;
    std::int32_t ReverbType = 0;         // 0 hall, 1 spring, 2 plate, 3 shimmer
    float ReverbLowCutHz = 300.0f;
    float ReverbHighCutHz = 8000.0f;
    std::int32_t ReverbSpringCount = 2;
    float ReverbSpringBass = 0.5f;
    float ReverbSpringTreble = 0.5f;
    float ReverbPlateDecay = 0.5f;
    float ReverbPlateDamp = 0.5f;
    float ReverbPlateWidth = 1.0f;
    std::int32_t ReverbShimmerShift = 12; // semitones
    float ReverbShimmerAmount = 0.5f;
    float ReverbShimmerDecay = 0.6f;
    float ReverbShimmerDamp = 0.4f;

    bool EqEnabled = false;
    std::array<float, numEqBands> EqBandFreqHz { 20.0f, 150.0f, 300.0f, 600.0f, 1200.0f, 2500.0f, 5000.0f, 20000.0f };
    std::array<float, numEqBands> EqBandGainDb { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f };
    std::array<float, numEqBands> EqBandQ { 0.71f, 0.71f, 0.71f, 0.71f, 0.71f, 0.71f, 0.71f, 0.71f };
    std::int32_t EqLowBandType = 0;      // band 0: 0 cut, 1 shelf, 2 bell
    std::int32_t EqHighBandType = 0;     // band 7: 0 cut, 1 shelf, 2 bell
    std::int32_t EqLowBandSlope = 0;     // 0 12 dB per octave, 1 24 dB per octave
    std::int32_t EqHighBandSlope = 0;

    bool CompressorEnabled = false;
    float CompressorThresholdDb = -18.0f;
    float CompressorRatio = 4.0f;
    float CompressorAttackMs = 10.0f;
    float CompressorReleaseMs = 150.0f;
    float CompressorMakeupDb = 0.0f;
    float CompressorMix = 1.0f;

    bool TapeSatEnabled = false;
    float TapeSatDrive = 0.3f;
    float TapeSatToneHz = 12000.0f;
    float TapeSatMix = 0.3f;

    bool PhaserEnabled = false;
    float PhaserRate = 0.4f;
    float PhaserDepth = 0.6f;
    float PhaserCentreHz = 800.0f;
    float PhaserFeedback = 0.3f;
    float PhaserMix = 0.5f;

    bool FlangerEnabled = false;
    float FlangerRate = 0.25f;
    float FlangerDepth = 0.7f;
    float FlangerFeedback = 0.5f;
    float FlangerMix = 0.5f;

    bool FreqShiftEnabled = false;
    float FreqShiftHz = 0.0f;
    float FreqShiftMix = 1.0f;

    bool TremoloEnabled = false;
    float TremoloRate = 9.6f;
    float TremoloDepth = 0.85f;

    bool AutoPanEnabled = false;
    float AutoPanRate = 1.0f;
    float AutoPanDepth = 0.34f;

    bool LoFiEnabled = false;
    float LoFiRateHz = 4400.0f;

    bool AirEnhancerEnabled = false;
    float AirEnhancerMidAmount = 0.0f;
    float AirEnhancerHighAmount = 0.0f;
    bool AirEnhancerLink = false;
    float AirEnhancerTrimDb = 0.0f;

    bool BitCrushEnabled = false;
    float BitCrushAmount = 0.0f;

    bool FormantEnabled = false;
    float FormantSemitones = 0.0f;

    bool NoiseEnabled = false;
    float NoiseWhite = 0.0f;
    float NoiseDust = 0.0f;
    float NoiseStatic = 0.0f;

    EffectsRackTail tail;

    EffectOrder order = defaultOrder;                  // "OrderKeys": each type exactly once
    ShownFlags shown = defaultShown();                 // "ShownKeys": by effect type
    std::int32_t selectedEffect = EffectTypes::filter; // "SelectedEffectKey"; not read by the chain
    std::int32_t revision = 0;                         // set by the processor's setter, never stored

    void setDefaults() noexcept { *this = EffectsRack(); }

    // The enable flag of a type; false outside 0..17.
    bool isEnabled (EffectType type) const noexcept;
    void setEnabled (EffectType type, bool enabled) noexcept;
};

// Compares every setting; the revision belongs to the setter, as with the other large records.
bool operator== (const EffectsRack& a, const EffectsRack& b) noexcept;
inline bool operator!= (const EffectsRack& a, const EffectsRack& b) noexcept { return ! (a == b); }
} // namespace Model
