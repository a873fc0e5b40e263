#include "plugin/ui/effects/controls/EffectControlTable.h"

#include <algorithm>
#include <cmath>

namespace EffectControls
{
namespace
{
using Rack = Model::EffectsRack;
using T = EffectValueText;
namespace E = EffectTypes;

constexpr int lowEnd = 0, highEnd = Rack::numEqBands - 1;

size_t bandIndex (int band) { return (size_t) std::clamp (band, 0, Rack::numEqBands - 1); }

// Halves go to the even neighbour.
std::int32_t nearestInt (float v) { return (std::int32_t) std::nearbyint (v); }

// Linked amounts move together by the same difference, each kept within 0..1.
void setAirAmount (Rack& r, float value, float Rack::*moved, float Rack::*partner)
{
    const auto old = r.*moved;
    r.*moved = value;
    if (r.AirEnhancerLink)
        r.*partner = std::clamp (r.*partner + value - old, 0.0f, 1.0f);
}

// An end band parked at its off position as a cut comes back where a shelf or bell is audible.
void reviveLowBand (Rack& r)
{
    if (r.EqLowBandType == 0 && r.EqBandFreqHz[lowEnd] <= 20.5f)
    {
        r.EqBandFreqHz[lowEnd] = 120.0f;
        r.EqBandGainDb[lowEnd] = 0.0f;
    }
}

void reviveHighBand (Rack& r)
{
    if (r.EqHighBandType == 0 && r.EqBandFreqHz[highEnd] >= 19999.5f)
    {
        r.EqBandFreqHz[highEnd] = 8000.0f;
        r.EqBandGainDb[highEnd] = 0.0f;
    }
}

std::int32_t& selectedSlope (Rack& r, int band) { return band != lowEnd ? r.EqHighBandSlope : r.EqLowBandSlope; }
std::int32_t selectedSlope (const Rack& r, int band) { return band != lowEnd ? r.EqHighBandSlope : r.EqLowBandSlope; }
} // namespace

#define KORVO_FIELD(field) \
    [] (const Rack& r, int) { return (float) r.field; }, [] (Rack& r, int, float v) { r.field = v; }
#define KORVO_INT_FIELD(field) \
    [] (const Rack& r, int) { return (float) r.field; }, [] (Rack& r, int, float v) { r.field = nearestInt (v); }
#define KORVO_BAND_FIELD(field) \
    [] (const Rack& r, int b) { return r.field[bandIndex (b)]; }, [] (Rack& r, int b, float v) { r.field[bandIndex (b)] = v; }

// clang-format off
const std::array<Knob, numKnobs> knobs { {
    { E::filter, everyReverbType, "Cutoff", "rackFilterCutoffKnob", 20.0, 20000.0, 1.0, 3000.0, 1000.0, false, T::frequency, KORVO_FIELD (FilterCutoffHz) },
    { E::filter, everyReverbType, "Reso", "rackFilterResonanceKnob", 0.5, 8.0, 0.01, 2.91, 0.0, false, T::q, KORVO_FIELD (FilterResonance) },
    { E::distortion, everyReverbType, "Drive", "rackDistortionDriveKnob", 0.0, 1.0, 0.01, 0.3, 0.0, false, T::percent, KORVO_FIELD (DistortionDrive) },
    { E::distortion, everyReverbType, "Mix", "rackDistortionMixKnob", 0.0, 1.0, 0.01, 0.99, 0.0, false, T::percent, KORVO_FIELD (DistortionMix) },
    { E::chorus, everyReverbType, "Rate", "rackChorusRateKnob", 0.05, 10.0, 0.01, 1.0, 1.0, false, T::rate2, KORVO_FIELD (ChorusRate) },
    { E::chorus, everyReverbType, "Depth", "rackChorusDepthKnob", 0.0, 1.0, 0.01, 0.25, 0.0, false, T::percent, KORVO_FIELD (ChorusDepth) },
    { E::chorus, everyReverbType, "Mix", "rackChorusMixKnob", 0.0, 1.0, 0.01, 0.5, 0.0, false, T::percent, KORVO_FIELD (ChorusMix) },
    { E::delay, everyReverbType, "Time", "rackDelayTimeKnob", 10.0, 2000.0, 1.0, 250.0, 300.0, false, T::milliseconds, KORVO_FIELD (DelayTimeMs) },
    { E::delay, everyReverbType, "Fdbk", "rackDelayFeedbackKnob", 0.0, 0.95, 0.01, 0.65, 0.0, false, T::percent, KORVO_FIELD (DelayFeedback) },
    { E::delay, everyReverbType, "Mix", "rackDelayMixKnob", 0.0, 1.0, 0.01, 0.2, 0.0, false, T::percent, KORVO_FIELD (DelayMix) },
    { E::reverb, 0, "Size", "rackReverbSizeKnob", 0.0, 1.0, 0.01, 0.99, 0.0, false, T::percent, KORVO_FIELD (ReverbSize) },
    { E::reverb, 0, "Damp", "rackReverbDampingKnob", 0.0, 1.0, 0.01, 0.8, 0.0, false, T::percent, KORVO_FIELD (ReverbDamping) },
    { E::reverb, 0, "Width", "rackReverbWidthKnob", 0.0, 1.0, 0.01, 0.55, 0.0, false, T::percent, KORVO_FIELD (ReverbWidth) },
    { E::reverb, everyReverbType, "Mix", "rackReverbMixKnob", 0.0, 1.0, 0.01, 0.15, 0.0, false, T::percent, KORVO_FIELD (ReverbMix) },
    { E::reverb, 1, "Bass", "rackReverbSpringBassKnob", 0.0, 1.0, 0.01, 0.5, 0.0, false, T::percent, KORVO_FIELD (ReverbSpringBass) },
    { E::reverb, 1, "Treble", "rackReverbSpringTrebleKnob", 0.0, 1.0, 0.01, 0.5, 0.0, false, T::percent, KORVO_FIELD (ReverbSpringTreble) },
    { E::reverb, 1, "Springs", "rackReverbSpringCountKnob", 1.0, 3.0, 1.0, 2.0, 0.0, false, T::springs, KORVO_INT_FIELD (ReverbSpringCount) },
    { E::reverb, 2, "Decay", "rackReverbPlateDecayKnob", 0.0, 1.0, 0.01, 0.5, 0.0, false, T::percent, KORVO_FIELD (ReverbPlateDecay) },
    { E::reverb, 2, "Damp", "rackReverbPlateDampKnob", 0.0, 1.0, 0.01, 0.5, 0.0, false, T::percent, KORVO_FIELD (ReverbPlateDamp) },
    { E::reverb, 2, "Width", "rackReverbPlateWidthKnob", 0.0, 1.0, 0.01, 1.0, 0.0, false, T::percent, KORVO_FIELD (ReverbPlateWidth) },
    { E::reverb, 3, "Shift", "rackReverbShimmerShiftKnob", -12.0, 24.0, 1.0, 12.0, 0.0, false, T::semitoneSteps, KORVO_INT_FIELD (ReverbShimmerShift) },
    { E::reverb, 3, "Shimmer", "rackReverbShimmerAmountKnob", 0.0, 1.0, 0.01, 0.5, 0.0, false, T::percent, KORVO_FIELD (ReverbShimmerAmount) },
    { E::reverb, 3, "Decay", "rackReverbShimmerDecayKnob", 0.0, 1.0, 0.01, 0.6, 0.0, false, T::percent, KORVO_FIELD (ReverbShimmerDecay) },
    { E::reverb, 3, "Damp", "rackReverbShimmerDampKnob", 0.0, 1.0, 0.01, 0.4, 0.0, false, T::percent, KORVO_FIELD (ReverbShimmerDamp) },
    { E::eq, everyReverbType, "Gain", "rackEqGainKnob", -15.0, 15.0, 0.1, 0.0, 0.0, true, T::signedDecibels, KORVO_BAND_FIELD (EqBandGainDb) },
    { E::eq, everyReverbType, "Q", "rackEqQKnob", 0.3, 10.0, 0.01, 0.71, 0.0, false, T::q, KORVO_BAND_FIELD (EqBandQ) },
    { E::compressor, everyReverbType, "Thresh", "rackCompThresholdKnob", -60.0, 0.0, 0.1, -18.0, 0.0, false, T::decibels, KORVO_FIELD (CompressorThresholdDb) },
    { E::compressor, everyReverbType, "Ratio", "rackCompRatioKnob", 1.0, 20.0, 0.1, 4.0, 0.0, false, T::ratio, KORVO_FIELD (CompressorRatio) },
    { E::compressor, everyReverbType, "Attack", "rackCompAttackKnob", 0.1, 200.0, 0.1, 10.0, 10.0, false, T::attack, KORVO_FIELD (CompressorAttackMs) },
    { E::compressor, everyReverbType, "Release", "rackCompReleaseKnob", 10.0, 1000.0, 1.0, 150.0, 150.0, false, T::milliseconds, KORVO_FIELD (CompressorReleaseMs) },
    { E::compressor, everyReverbType, "Makeup", "rackCompMakeupKnob", 0.0, 24.0, 0.1, 0.0, 0.0, false, T::makeup, KORVO_FIELD (CompressorMakeupDb) },
    { E::compressor, everyReverbType, "Mix", "rackCompMixKnob", 0.0, 1.0, 0.01, 1.0, 0.0, false, T::percent, KORVO_FIELD (CompressorMix) },
    { E::tapesat, everyReverbType, "Drive", "rackTapeSatDriveKnob", 0.0, 1.0, 0.01, 0.3, 0.0, false, T::percent, KORVO_FIELD (TapeSatDrive) },
    { E::tapesat, everyReverbType, "Tone", "rackTapeSatToneKnob", 1000.0, 20000.0, 1.0, 12000.0, 5000.0, false, T::frequency, KORVO_FIELD (TapeSatToneHz) },
    { E::tapesat, everyReverbType, "Mix", "rackTapeSatMixKnob", 0.0, 1.0, 0.01, 0.3, 0.0, false, T::percent, KORVO_FIELD (TapeSatMix) },
    { E::phaser, everyReverbType, "Rate", "rackPhaserRateKnob", 0.05, 10.0, 0.01, 0.4, 1.0, false, T::rate2, KORVO_FIELD (PhaserRate) },
    { E::phaser, everyReverbType, "Depth", "rackPhaserDepthKnob", 0.0, 1.0, 0.01, 0.6, 0.0, false, T::percent, KORVO_FIELD (PhaserDepth) },
    { E::phaser, everyReverbType, "Centre", "rackPhaserCentreKnob", 100.0, 8000.0, 1.0, 800.0, 800.0, false, T::frequency, KORVO_FIELD (PhaserCentreHz) },
    { E::phaser, everyReverbType, "Fdbk", "rackPhaserFeedbackKnob", 0.0, 0.9, 0.01, 0.3, 0.0, false, T::percent, KORVO_FIELD (PhaserFeedback) },
    { E::phaser, everyReverbType, "Mix", "rackPhaserMixKnob", 0.0, 1.0, 0.01, 0.5, 0.0, false, T::percent, KORVO_FIELD (PhaserMix) },
    { E::flanger, everyReverbType, "Rate", "rackFlangerRateKnob", 0.05, 5.0, 0.01, 0.25, 0.5, false, T::rate2, KORVO_FIELD (FlangerRate) },
    { E::flanger, everyReverbType, "Depth", "rackFlangerDepthKnob", 0.0, 1.0, 0.01, 0.7, 0.0, false, T::percent, KORVO_FIELD (FlangerDepth) },
    { E::flanger, everyReverbType, "Fdbk", "rackFlangerFeedbackKnob", 0.0, 0.9, 0.01, 0.5, 0.0, false, T::percent, KORVO_FIELD (FlangerFeedback) },
    { E::flanger, everyReverbType, "Mix", "rackFlangerMixKnob", 0.0, 1.0, 0.01, 0.5, 0.0, false, T::percent, KORVO_FIELD (FlangerMix) },
    { E::freqshift, everyReverbType, "Shift", "rackFreqShiftAmountKnob", -1000.0, 1000.0, 1.0, 0.0, 0.0, true, T::signedHertz, KORVO_FIELD (FreqShiftHz) },
    { E::freqshift, everyReverbType, "Mix", "rackFreqShiftMixKnob", 0.0, 1.0, 0.01, 1.0, 0.0, false, T::percent, KORVO_FIELD (FreqShiftMix) },
    { E::tremolo, everyReverbType, "Rate", "rackTremoloRateKnob", 0.1, 20.0, 0.01, 9.6, 2.0, false, T::rate1, KORVO_FIELD (TremoloRate) },
    { E::tremolo, everyReverbType, "Depth", "rackTremoloDepthKnob", 0.0, 1.0, 0.01, 0.85, 0.0, false, T::percent, KORVO_FIELD (TremoloDepth) },
    { E::autopan, everyReverbType, "Rate", "rackAutoPanRateKnob", 0.1, 20.0, 0.01, 1.0, 2.0, false, T::rate1, KORVO_FIELD (AutoPanRate) },
    { E::autopan, everyReverbType, "Depth", "rackAutoPanDepthKnob", 0.0, 1.0, 0.01, 0.34, 0.0, false, T::percent, KORVO_FIELD (AutoPanDepth) },
    { E::lofi, everyReverbType, "Rate", "rackLoFiRateKnob", 700.0, 36000.0, 1.0, 4400.0, 4400.0, false, T::frequency, KORVO_FIELD (LoFiRateHz) },
    { E::air, everyReverbType, "Mid", "rackAirMidKnob", 0.0, 1.0, 0.01, 0.0, 0.0, false, T::percent,
      [] (const Rack& r, int) { return r.AirEnhancerMidAmount; },
      [] (Rack& r, int, float v) { setAirAmount (r, v, &Rack::AirEnhancerMidAmount, &Rack::AirEnhancerHighAmount); } },
    { E::air, everyReverbType, "High", "rackAirHighKnob", 0.0, 1.0, 0.01, 0.0, 0.0, false, T::percent,
      [] (const Rack& r, int) { return r.AirEnhancerHighAmount; },
      [] (Rack& r, int, float v) { setAirAmount (r, v, &Rack::AirEnhancerHighAmount, &Rack::AirEnhancerMidAmount); } },
    { E::air, everyReverbType, "Trim", "rackAirTrimKnob", -12.0, 12.0, 0.1, 0.0, 0.0, true, T::signedDecibels, KORVO_FIELD (AirEnhancerTrimDb) },
    { E::bitcrush, everyReverbType, "Bit Crush", "rackBitCrushAmountKnob", 0.0, 1.0, 0.01, 0.0, 0.0, false, T::percent, KORVO_FIELD (BitCrushAmount) },
    { E::formant, everyReverbType, "Formant", "rackFormantSemitonesKnob", -12.0, 12.0, 0.1, 0.0, 0.0, true, T::formant, KORVO_FIELD (FormantSemitones) },
    { E::noise, everyReverbType, "White", "rackNoiseWhiteKnob", 0.0, 1.0, 0.01, 0.0, 0.0, false, T::percent, KORVO_FIELD (NoiseWhite) },
    { E::noise, everyReverbType, "Dust", "rackNoiseDustKnob", 0.0, 1.0, 0.01, 0.0, 0.0, false, T::percent, KORVO_FIELD (NoiseDust) },
    { E::noise, everyReverbType, "Static", "rackNoiseStaticKnob", 0.0, 1.0, 0.01, 0.0, 0.0, false, T::percent, KORVO_FIELD (NoiseStatic) },
} };

#define KORVO_CHOICE(field, value) \
    [] (Rack& r, int) { r.field = value; }, [] (const Rack& r, int) { return r.field == value; }

using G = SwitchGroup;

const std::array<Switch, numSwitches> switches { {
    { E::filter, G::always, "LP", "rackFilterLowPassButton", "Low pass: keep the lows, roll off above the cutoff", "Filter Mode", 1, KORVO_CHOICE (FilterMode, 0) },
    { E::filter, G::always, "HP", "rackFilterHighPassButton", "High pass: keep the highs, roll off below the cutoff", "Filter Mode", 2, KORVO_CHOICE (FilterMode, 1) },
    { E::filter, G::always, "BP", "rackFilterBandPassButton", "Band pass: keep the band around the cutoff, roll off both sides", "Filter Mode", 3, KORVO_CHOICE (FilterMode, 2) },
    { E::distortion, G::always, "Soft", "rackDistortionSoftButton", "Soft saturation: warm tanh drive", "Distortion Type", 0, KORVO_CHOICE (DistortionType, 0) },
    { E::distortion, G::always, "Hard", "rackDistortionHardButton", "Hard clip: aggressive flat top drive", "Distortion Type", 0, KORVO_CHOICE (DistortionType, 1) },
    { E::reverb, G::always, "Classic Hall", "rackReverbHallButton", "Classic Hall: the original Freeverb style room algorithm", "Reverb Type", 1, KORVO_CHOICE (ReverbType, 0) },
    { E::reverb, G::always, "Spring", "rackReverbSpringTypeButton", "Spring: dispersive boingy spring tank with one to three springs", "Reverb Type", 2, KORVO_CHOICE (ReverbType, 1) },
    { E::reverb, G::always, "Plate", "rackReverbPlateTypeButton", "Plate: dense smooth plate, great on vocals and percussion", "Reverb Type", 2, KORVO_CHOICE (ReverbType, 2) },
    { E::reverb, G::always, "Shimmer", "rackReverbShimmerTypeButton", "Shimmer: the tail feeds back through a pitch shifter, so it climbs in intervals as it decays", "Reverb Type", 3, KORVO_CHOICE (ReverbType, 3) },
    { E::eq, G::lowBand, "Cut", "rackEqLowCutButton", "Low Cut: a high pass that rolls off everything below the corner", "EQ Low Band", 1, KORVO_CHOICE (EqLowBandType, 0) },
    { E::eq, G::lowBand, "Shelf", "rackEqLowShelfButton", "Low Shelf: lift or dip everything below the corner frequency", "EQ Low Band", 2,
      [] (Rack& r, int) { reviveLowBand (r); r.EqLowBandType = 1; }, [] (const Rack& r, int) { return r.EqLowBandType == 1; } },
    { E::eq, G::lowBand, "Bell", "rackEqLowBellButton", "Low Bell: a focused boost or cut around the frequency", "EQ Low Band", 3,
      [] (Rack& r, int) { reviveLowBand (r); r.EqLowBandType = 2; }, [] (const Rack& r, int) { return r.EqLowBandType == 2; } },
    { E::eq, G::highBand, "Cut", "rackEqHighCutButton", "High Cut: a low pass that rolls off everything above the corner", "EQ High Band", 1, KORVO_CHOICE (EqHighBandType, 0) },
    { E::eq, G::highBand, "Shelf", "rackEqHighShelfButton", "High Shelf: lift or dip everything above the corner frequency", "EQ High Band", 2,
      [] (Rack& r, int) { reviveHighBand (r); r.EqHighBandType = 1; }, [] (const Rack& r, int) { return r.EqHighBandType == 1; } },
    { E::eq, G::highBand, "Bell", "rackEqHighBellButton", "High Bell: a focused boost or cut around the frequency", "EQ High Band", 3,
      [] (Rack& r, int) { reviveHighBand (r); r.EqHighBandType = 2; }, [] (const Rack& r, int) { return r.EqHighBandType == 2; } },
    { E::eq, G::cutSlope, "12", "rackEqSlope12Button", "Cut slope: 12 dB per octave (one filter section)", "EQ Slope", 1,
      [] (Rack& r, int b) { selectedSlope (r, b) = 0; }, [] (const Rack& r, int b) { return selectedSlope (r, b) == 0; } },
    { E::eq, G::cutSlope, "24", "rackEqSlope24Button", "Cut slope: 24 dB per octave (two cascaded sections)", "EQ Slope", 3,
      [] (Rack& r, int b) { selectedSlope (r, b) = 1; }, [] (const Rack& r, int b) { return selectedSlope (r, b) == 1; } },
    { E::air, G::always, "Link", "rackAirLinkButton", "Link the Mid and High amounts so they move together", "Link Air Amounts", 0,
      [] (Rack& r, int) { r.AirEnhancerLink = ! r.AirEnhancerLink; }, [] (const Rack& r, int) { return r.AirEnhancerLink; } },
} };
// clang-format on

#undef KORVO_FIELD
#undef KORVO_INT_FIELD
#undef KORVO_BAND_FIELD
#undef KORVO_CHOICE

bool isEqCutMode (const Model::EffectsRack& rack, int band) noexcept
{
    return (band == lowEnd && rack.EqLowBandType == 0) || (band == highEnd && rack.EqHighBandType == 0);
}
} // namespace EffectControls
