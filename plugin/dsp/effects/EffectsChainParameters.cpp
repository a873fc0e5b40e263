/*
 * Turns the stored rack settings into the values the units run on. applyRackParameters goes
 * through the effect types in turn: it limits each setting to a range the unit's arithmetic can
 * bear, hands it to the unit or keeps it in a member, and then gives that type's wet ramp its
 * target. Reverb settings go through applyReverbParameters, called partway. Both read the rack and
 * sample rate already held by the chain, so these must be in place first. Only ramp targets are
 * set here, so switching an effect on or off becomes a fade while audio runs.
 */
#include "plugin/dsp/effects/EffectsChain.h"

#include "plugin/dsp/effects/EffectMath.h"

#include <algorithm>
#include <cmath>

namespace
{
namespace T = EffectTypes;
using EffectMath::clampValue;

// Bounds beyond which the arithmetic of a unit stops being finite or stable. The editor's ranges
// sit well inside them; they only catch values from stored or hand-made racks.
constexpr float minimumResonance = 0.025f;
constexpr float maximumResonance = 100.0f;
// Below 1 in magnitude, so that repeats die away: at 0.98, a hundred passes leave about 13 percent
// of the level.
constexpr float maximumDelayFeedback = 0.98f;
// Shared by the phaser and the flanger, in both signs.
constexpr float maximumModulationFeedback = 0.95f;
constexpr float lowestFrequency = 1.0f;
constexpr float highestLfoRate = 1000.0f;
// The compressor's gain law divides by the threshold's gain, which is exactly 0 from -200 dB down.
constexpr float lowestThresholdDb = -100.0f;
constexpr float highestThresholdDb = 24.0f;

// The constant comes first because std::max returns its first argument when the comparison is
// false, so a NaN frequency also ends up as 1 Hz.
float positiveFrequency (float hz) noexcept { return std::max (lowestFrequency, hz); }
float lfoRate (float hz) noexcept { return clampValue (hz, 0.0f, highestLfoRate); }
} // namespace

void EffectsChain::applyRackParameters() noexcept
{
    parametersStale = false;
    // The noise amounts below depend on this flag, so the mapping records which value it was made
    // with.
    mappedNoiseSuppressed = noiseSuppressed;
    const auto fs = sampleRate;
    // Both limits keep cutoffs below half the sample rate; at 44.1 kHz they are 21609 Hz and 19845
    // Hz.
    const auto limit49 = 0.49f * (float) fs;
    const auto limit45 = (float) (0.45 * fs);
    auto& ramps = wetRamps;
    // Mixes outside 0..1 would scale the wet signal without bound.
    const auto wetTarget = [&ramps] (EffectType type, bool enabled, float amount) {
        // A disabled type aims at 0 whatever its mix says. Setting the target rather than the
        // current value lets the ramp glide there.
        ramps[(size_t) type].setTargetValue (enabled ? clampValue (amount, 0.0f, 1.0f) : 0.0f);
    };

    // filter
    filter.setType (rack.FilterMode == 1 ? TptFilter::Type::highpass
                                         : (rack.FilterMode == 2 ? TptFilter::Type::bandpass
                                                                 : TptFilter::Type::lowpass));
    filter.setCutoffFrequency (positiveFrequency (std::min (limit49, rack.FilterCutoffHz)));
    filter.setResonance (clampValue (rack.FilterResonance, minimumResonance, maximumResonance));
    // Types without a mix setting in the rack aim at fully wet when enabled.
    wetTarget (T::filter, rack.FilterEnabled, 1.0f);

    // distortion
    distortionDrive = std::max (0.0f, rack.DistortionDrive);
    // Distortion has no unit object among the chain's members, so its drive is just kept in
    // distortionDrive above.
    wetTarget (T::distortion, rack.DistortionEnabled, rack.DistortionMix);

    // chorus
    chorus.setRate (lfoRate (std::min (rack.ChorusRate, 99.0f)));
    chorus.setDepth (clampValue (rack.ChorusDepth, 0.0f, 1.0f));
    // The unit delivers wet signal only, since the chain's own ramp does the mixing; a second mix
    // in here would apply the amount twice.
    chorus.setMix (1.0f);
    // Chorus and flanger are the same class. The chorus gets the longer centre delay and no
    // feedback, the flanger 1.5 and the rack's feedback.
    chorus.setCentreDelay (7.0f);
    chorus.setFeedback (0.0f);
    wetTarget (T::chorus, rack.ChorusEnabled, rack.ChorusMix);

    // delay
    delayTargetSamples = clampValue ((float) (rack.DelayTimeMs * 0.001 * fs), 1.0f, (float) (2.0 * fs));
    delayFeedback = clampValue (rack.DelayFeedback, -maximumDelayFeedback, maximumDelayFeedback);
    // The delay time is held between one sample and two seconds, the length of the delay's line:
    // 500 ms at 48 kHz gives 24000 samples, and 3000 ms is cut to 96000.
    delay.setTargets (delayTargetSamples, positiveFrequency (std::min (limit45, rack.DelayLowCutHz)),
                      positiveFrequency (std::min (limit45, rack.DelayHighCutHz)));
    delay.setFeedback (delayFeedback);
    wetTarget (T::delay, rack.DelayEnabled, rack.DelayMix);

    applyReverbParameters();

    // eq
    eq.design (rack);
    wetTarget (T::eq, rack.EqEnabled, 1.0f);

    // compressor
    makeupTarget = EffectMath::dbToGain (rack.CompressorMakeupDb);
    compressor.setParameters (clampValue (rack.CompressorThresholdDb, lowestThresholdDb, highestThresholdDb), clampValue (rack.CompressorRatio, 1.0f, 1000.0f),
                              std::max (0.0f, rack.CompressorAttackMs), std::max (0.0f, rack.CompressorReleaseMs),
                              makeupTarget);
    wetTarget (T::compressor, rack.CompressorEnabled, rack.CompressorMix);

    // tape saturation
    tape.setToneCutoff (positiveFrequency (std::min (limit49, rack.TapeSatToneHz)));
    tapeDrive = std::max (0.0f, rack.TapeSatDrive);
    wetTarget (T::tapesat, rack.TapeSatEnabled, rack.TapeSatMix);

    // lo-fi
    {
        const auto wanted = (double) rack.LoFiRateHz;
        // The inner maximum keeps the upper bound from falling below 700. At a 44.1 kHz sample
        // rate, a wanted 500 becomes 700 and a wanted 48000 becomes 44100.
        lofi.setRate (wanted < 700.0 ? 700.0 : std::min (std::max (fs, 700.0), wanted));
        wetTarget (T::lofi, rack.LoFiEnabled, 1.0f);
    }

    // phaser
    {
        phaserFeedback = clampValue (rack.PhaserFeedback, -maximumModulationFeedback, maximumModulationFeedback);
        const auto centre = positiveFrequency (std::min (limit49, rack.PhaserCentreHz));
        const auto logLow = std::log10 (20.0f);
        phaser.rate = lfoRate (rack.PhaserRate);
        phaser.depth = rack.PhaserDepth;
        phaser.centreFrequency = centre;
        // Position of the centre on a logarithmic scale, 0 at 20 Hz and 1 at the top, which is 20
        // kHz or 0.49 of the phaser's rate if that is lower. With a 20 kHz top, 200 Hz gives one
        // third.
        phaser.normCentre = (std::log10 (centre) - logLow)
                            / ((float) std::log10 (std::min (0.49 * phaser.getSampleRate(), 20000.0)) - logLow);
        phaser.feedback = phaserFeedback;
        phaser.mix = 1.0f;
        phaser.update();
        wetTarget (T::phaser, rack.PhaserEnabled, rack.PhaserMix);
    }

    // flanger
    flangerFeedback = clampValue (rack.FlangerFeedback, -maximumModulationFeedback, maximumModulationFeedback);
    flanger.setRate (lfoRate (std::min (rack.FlangerRate, 99.0f)));
    flanger.setDepth (clampValue (rack.FlangerDepth, 0.0f, 1.0f));
    flanger.setFeedback (flangerFeedback);
    flanger.setCentreDelay (1.5f);
    flanger.setMix (1.0f);
    wetTarget (T::flanger, rack.FlangerEnabled, rack.FlangerMix);

    // frequency shifter
    frequencyShifter.setShiftHz (clampValue (rack.FreqShiftHz, -0.5f * (float) fs, 0.5f * (float) fs));
    wetTarget (T::freqshift, rack.FreqShiftEnabled, rack.FreqShiftMix);

    // tremolo and auto pan
    tremolo.setDepth (clampValue (rack.TremoloDepth, 0.0f, 1.0f));
    // Depth goes to the unit, but the rate is kept in a member, as for auto pan below.
    tremoloRate = lfoRate (rack.TremoloRate);
    wetTarget (T::tremolo, rack.TremoloEnabled, 1.0f);
    autoPan.setDepth (clampValue (rack.AutoPanDepth, 0.0f, 1.0f));
    autoPanRate = lfoRate (rack.AutoPanRate);
    wetTarget (T::autopan, rack.AutoPanEnabled, 1.0f);

    // air
    airTargets = { std::pow (clampValue (rack.AirEnhancerMidAmount, 0.0f, 1.0f), 1.3f),
                   std::pow (clampValue (rack.AirEnhancerHighAmount, 0.0f, 1.0f), 0.65f),
                   EffectMath::dbToGain (clampValue (rack.AirEnhancerTrimDb, -12.0f, 12.0f)) };
    // The clamps come before the powers because a negative base with a fractional exponent gives
    // NaN. 0 and 1 map to themselves; a setting of 0.5 becomes about 0.41 for mid and 0.64 for
    // high.
    air.setTargets (airTargets[0], airTargets[1], airTargets[2]);
    wetTarget (T::air, rack.AirEnhancerEnabled, 1.0f);

    // bit crush
    bitCrush.setAmountSetting (clampValue (rack.BitCrushAmount, 0.0f, 1.0f));
    wetTarget (T::bitcrush, rack.BitCrushEnabled, 1.0f);

    // formant
    formant.setSemitones (clampValue (rack.FormantSemitones, -12.0f, 12.0f));
    wetTarget (T::formant, rack.FormantEnabled, 1.0f);

    // noise
    noiseAmounts = { noiseSuppressed ? 0.0f : clampValue (rack.NoiseWhite, 0.0f, 1.0f) * 0.25f,
                     noiseSuppressed ? 0.0f : clampValue (rack.NoiseDust, 0.0f, 1.0f) * 0.25f,
                     noiseSuppressed ? 0.0f : clampValue (rack.NoiseStatic, 0.0f, 1.0f) * 0.25f };
    // Each amount reaches 0.25 at most, so a setting of 0.8 gives 0.2. Suppression zeroes the
    // amounts but leaves the wet target below to the rack.
    noise.setAmounts (noiseAmounts[0], noiseAmounts[1], noiseAmounts[2]);
    wetTarget (T::noise, rack.NoiseEnabled, 1.0f);

    // tail
    dryLevelRamp.setTargetValue (rack.tail.TailMode == 1 ? 0.0f : 1.0f - clampValue (rack.tail.TailDryLevel, 0.0f, 1.0f));
}

// Sets up whichever engines exist, not just the selected one, so a newly chosen type already has
// its settings when switchType is called at the end. Engine pointers are null while their storage
// has not been made, hence the checks.
void EffectsChain::applyReverbParameters() noexcept
{
    const auto limit45 = (float) (0.45 * sampleRate);

    juce::Reverb::Parameters hall;
    // A room size above 1 gives the hall's comb filters a loop gain above 1.
    hall.roomSize = clampValue (rack.ReverbSize, 0.0f, 1.0f);
    hall.damping = clampValue (rack.ReverbDamping, 0.0f, 1.0f);
    // Wet only, as the chain's reverb ramp blends in the dry signal.
    hall.wetLevel = 1.0f;
    hall.dryLevel = 0.0f;
    hall.width = clampValue (rack.ReverbWidth, 0.0f, 1.0f);
    hall.freezeMode = 0.0f;
    if (auto* engine = reverb.hall())
        engine->setParameters (hall);

    auto& ramp = wetRamps[(size_t) T::reverb];
    // Only the target changes here; the current value stays as it was, and the switch at the end
    // relies on that.
    ramp.setTargetValue (rack.ReverbEnabled ? clampValue (rack.ReverbMix, 0.0f, 1.0f) : 0.0f);

    // This limited value is for the engines' own high cuts; the frame's cut further down takes the
    // rack's value with wider limits.
    const auto highCut = clampValue (rack.ReverbHighCutHz, 1500.0f, 20000.0f);

    if (auto* spring = reverb.spring())
    {
        spring->setSpringCount (rack.ReverbSpringCount);
        spring->setBass (clampValue (rack.ReverbSpringBass, 0.0f, 1.0f));
        spring->setTreble (clampValue (rack.ReverbSpringTreble, 0.0f, 1.0f));
        spring->setHighCut (highCut);
    }

    if (auto* plate = reverb.plate())
    {
        plate->setDecay (clampValue (rack.ReverbPlateDecay, 0.0f, 1.0f));
        plate->setDamp (clampValue (rack.ReverbPlateDamp, 0.0f, 1.0f));
        plate->setWidth (clampValue (rack.ReverbPlateWidth, 0.0f, 1.0f));
        plate->setHighCut (highCut);
    }

    if (auto* shimmer = reverb.shimmer())
    {
        shimmer->setShift (std::clamp (rack.ReverbShimmerShift, -12, 24));
        shimmer->setAmount (clampValue (rack.ReverbShimmerAmount, 0.0f, 1.0f));
        shimmer->setDecay (clampValue (rack.ReverbShimmerDecay, 0.0f, 1.0f));
        shimmer->setDamp (clampValue (rack.ReverbShimmerDamp, 0.0f, 1.0f));
        // The low cut ends at 1500 Hz, where the high cut range begins, so the two cannot cross.
        shimmer->setLowCut (clampValue (rack.ReverbLowCutHz, 20.0f, 1500.0f));
        shimmer->setHighCut (highCut);
    }

    // With a 44.1 kHz rate, a high cut of 20000 Hz becomes 19845 Hz here, while the engines above
    // still receive 20000.
    reverb.setCutTargets (std::max (lowestFrequency, std::min (limit45, rack.ReverbLowCutHz)),
                          std::max (lowestFrequency, std::min (limit45, rack.ReverbHighCutHz)));

    // A reverb only now switched on is silent still: its new type needs no crossfade from the old.
    if (rack.ReverbType != reverb.getCurrentType())
        reverb.switchType (rack.ReverbType, ramp.getCurrentValue() > 0.0f);
}
