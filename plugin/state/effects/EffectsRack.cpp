/*
 * Ties the plain rack record to the effect-type numbering and gives it value equality. Access by
 * type goes through one switch that turns a type into the address of its enable flag, so reading
 * and setting share the same mapping and the same null result for an unknown type. Equality
 * gathers the fields into tuples of references and compares those, with the tail record compared
 * by its own operator. A setting added to the record counts in equality only once it is added to a
 * tuple here.
 */
#include "plugin/state/effects/EffectsRack.h"

#include <tuple>

namespace Model
{
namespace
{
// The tuple holds references into t and copies nothing, so it must not outlive that record. Both
// sides of a comparison come from this one list, which keeps the fields paired.
auto tailFields (const EffectsRackTail& t) noexcept
{
    return std::tie (t.TailApplyToReverb, t.TailApplyToDelay, t.TailDuck, t.TailAttackMs, t.TailHoldMs,
                     t.TailReleaseMs, t.TailDryLevel, t.TailMode, t.TailEnvFloorDb);
}

// Rack is deduced as a const or non-const EffectsRack and the return type follows it: const bool*
// for isEnabled, bool* for setEnabled. Every case has to name a bool member for the types to
// agree.
template <typename Rack>
auto enableFlag (Rack& rack, EffectType type) noexcept -> decltype (&rack.FilterEnabled)
{
    switch (type)
    {
        case EffectTypes::filter:     return &rack.FilterEnabled;
        case EffectTypes::distortion: return &rack.DistortionEnabled;
        case EffectTypes::chorus:     return &rack.ChorusEnabled;
        case EffectTypes::delay:      return &rack.DelayEnabled;
        case EffectTypes::reverb:     return &rack.ReverbEnabled;
        case EffectTypes::eq:         return &rack.EqEnabled;
        case EffectTypes::compressor: return &rack.CompressorEnabled;
        case EffectTypes::tapesat:    return &rack.TapeSatEnabled;
        case EffectTypes::phaser:     return &rack.PhaserEnabled;
        case EffectTypes::flanger:    return &rack.FlangerEnabled;
        case EffectTypes::freqshift:  return &rack.FreqShiftEnabled;
        case EffectTypes::tremolo:    return &rack.TremoloEnabled;
        case EffectTypes::autopan:    return &rack.AutoPanEnabled;
        case EffectTypes::lofi:       return &rack.LoFiEnabled;
        case EffectTypes::air:        return &rack.AirEnhancerEnabled;
        case EffectTypes::bitcrush:   return &rack.BitCrushEnabled;
        case EffectTypes::formant:    return &rack.FormantEnabled;
        case EffectTypes::noise:      return &rack.NoiseEnabled;
        // noEffectType (-1) and numbers from 18 up end here; both callers test for null before
        // they dereference.
        default:                      return nullptr;
    }
}
} // namespace

bool operator== (const EffectsRackTail& a, const EffectsRackTail& b) noexcept
{
    return tailFields (a) == tailFields (b);
}

// Also runs for each default-constructed rack, through the initialiser of shown, and so for
// setDefaults. The result is indexed by effect type, not by position in the order.
EffectsRack::ShownFlags EffectsRack::defaultShown() noexcept
{
    ShownFlags flags {};
    for (int type = 0; type < numEffectTypes; ++type)
        flags[(size_t) type] = effectTypeTable[(size_t) type].shownByDefault;
    return flags;
}

bool EffectsRack::isEnabled (EffectType type) const noexcept
{
    const auto* flag = enableFlag (*this, type);
    return flag != nullptr && *flag;
}

// Changes the enable flag alone: shown, order and revision stay as they are, and an unknown type
// changes nothing.
void EffectsRack::setEnabled (EffectType type, bool enabled) noexcept
{
    if (auto* flag = enableFlag (*this, type))
        *flag = enabled;
}

// Floats are compared exactly, without tolerance, and a NaN in a compared field makes a rack
// unequal even to itself.
bool operator== (const EffectsRack& a, const EffectsRack& b) noexcept
{
    const auto head = [] (const EffectsRack& r) {
        return std::tie (r.FilterEnabled, r.FilterMode, r.FilterCutoffHz, r.FilterResonance,
                         r.DistortionEnabled, r.DistortionType, r.DistortionDrive, r.DistortionMix,
                         r.ChorusEnabled, r.ChorusRate, r.ChorusDepth, r.ChorusMix,
                         r.DelayEnabled, r.DelayTimeMs, r.DelayFeedback, r.DelayMix, r.DelayLowCutHz, r.DelayHighCutHz,
                         r.ReverbEnabled, r.ReverbSize, r.ReverbDamping, r.ReverbWidth, r.ReverbMix, r.ReverbType,
                         r.ReverbLowCutHz, r.ReverbHighCutHz, r.ReverbSpringCount, r.ReverbSpringBass,
                         r.ReverbSpringTreble, r.ReverbPlateDecay, r.ReverbPlateDamp, r.ReverbPlateWidth,
                         r.ReverbShimmerShift, r.ReverbShimmerAmount, r.ReverbShimmerDecay, r.ReverbShimmerDamp);
    };
    const auto middle = [] (const EffectsRack& r) {
        // The band settings are std::array members, so all eight bands are compared element by
        // element.
        return std::tie (r.EqEnabled, r.EqBandFreqHz, r.EqBandGainDb, r.EqBandQ, r.EqLowBandType, r.EqHighBandType,
                         r.EqLowBandSlope, r.EqHighBandSlope,
                         r.CompressorEnabled, r.CompressorThresholdDb, r.CompressorRatio, r.CompressorAttackMs,
                         r.CompressorReleaseMs, r.CompressorMakeupDb, r.CompressorMix,
                         r.TapeSatEnabled, r.TapeSatDrive, r.TapeSatToneHz, r.TapeSatMix,
                         r.PhaserEnabled, r.PhaserRate, r.PhaserDepth, r.PhaserCentreHz, r.PhaserFeedback, r.PhaserMix,
                         r.FlangerEnabled, r.FlangerRate, r.FlangerDepth, r.FlangerFeedback, r.FlangerMix);
    };
    const auto tailEnd = [] (const EffectsRack& r) {
        return std::tie (r.FreqShiftEnabled, r.FreqShiftHz, r.FreqShiftMix,
                         r.TremoloEnabled, r.TremoloRate, r.TremoloDepth,
                         r.AutoPanEnabled, r.AutoPanRate, r.AutoPanDepth,
                         r.LoFiEnabled, r.LoFiRateHz,
                         r.AirEnhancerEnabled, r.AirEnhancerMidAmount, r.AirEnhancerHighAmount, r.AirEnhancerLink,
                         r.AirEnhancerTrimDb, r.BitCrushEnabled, r.BitCrushAmount, r.FormantEnabled, r.FormantSemitones,
                         r.NoiseEnabled, r.NoiseWhite, r.NoiseDust, r.NoiseStatic,
                         r.tail, r.order, r.shown, r.selectedEffect);
    };
    // Stops at the first group that differs: a changed filter cutoff settles the result before the
    // other two groups are looked at.
    return head (a) == head (b) && middle (a) == middle (b) && tailEnd (a) == tailEnd (b);
}
} // namespace Model
