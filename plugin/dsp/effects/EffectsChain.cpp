/*
 * Runs the rack's effects over a buffer in place and in rack order, in sub-blocks of at most
 * maxBlockSize samples. setRack stores cleaned settings and marks them stale; the next sub-block
 * applies them before any unit runs. Each sub-block first computes the tail envelopes from the
 * chain's input, then takes every effect through runWetStep, which skips it, lets it rest, or runs
 * it and blends the result with a copy of its input. A final check silences the sub-block and
 * resets the units if a value is no longer finite.
 */
#include "plugin/dsp/effects/EffectsChain.h"

#include "plugin/dsp/effects/BlockMath.h"
#include "plugin/dsp/effects/units/DistortionShaper.h"
#include "plugin/dsp/effects/EffectMath.h"

#include <algorithm>
#include <cmath>

namespace
{
namespace T = EffectTypes;

constexpr float wetRampSeconds = 0.03f;

// Rounds down: 0.03f lies slightly under 0.03, so 44.1 kHz gives 1322 steps and not 1323.
int rampSamples (float seconds, double sampleRate) noexcept
{
    return (int) std::floor ((double) seconds * sampleRate);
}

// Replaces every setting that is not a number with its default, so no unit ever sees one.
void replaceNonFinite (Model::EffectsRack& rack) noexcept
{
    // Built here rather than kept in a function-local static, whose first use would take the
    // initialisation guard on the audio thread.
    const Model::EffectsRack defaults;
    // Infinities are replaced as well, since isfinite rejects them too.
    const auto fix = [] (float& value, float fallback) {
        if (! std::isfinite (value))
            value = fallback;
    };

// Names the field once for both the value and its default, so the two cannot drift apart. A float
// setting added to the rack is covered only if it is listed here.
#define KORVO_FIX_FIELD(field) fix (rack.field, defaults.field)
    KORVO_FIX_FIELD (FilterCutoffHz);
    KORVO_FIX_FIELD (FilterResonance);
    KORVO_FIX_FIELD (DistortionDrive);
    KORVO_FIX_FIELD (DistortionMix);
    KORVO_FIX_FIELD (ChorusRate);
    KORVO_FIX_FIELD (ChorusDepth);
    KORVO_FIX_FIELD (ChorusMix);
    KORVO_FIX_FIELD (DelayTimeMs);
    KORVO_FIX_FIELD (DelayFeedback);
    KORVO_FIX_FIELD (DelayMix);
    KORVO_FIX_FIELD (DelayLowCutHz);
    KORVO_FIX_FIELD (DelayHighCutHz);
    KORVO_FIX_FIELD (ReverbSize);
    KORVO_FIX_FIELD (ReverbDamping);
    KORVO_FIX_FIELD (ReverbWidth);
    KORVO_FIX_FIELD (ReverbMix);
    KORVO_FIX_FIELD (ReverbLowCutHz);
    KORVO_FIX_FIELD (ReverbHighCutHz);
    KORVO_FIX_FIELD (ReverbSpringBass);
    KORVO_FIX_FIELD (ReverbSpringTreble);
    KORVO_FIX_FIELD (ReverbPlateDecay);
    KORVO_FIX_FIELD (ReverbPlateDamp);
    KORVO_FIX_FIELD (ReverbPlateWidth);
    KORVO_FIX_FIELD (ReverbShimmerAmount);
    KORVO_FIX_FIELD (ReverbShimmerDecay);
    KORVO_FIX_FIELD (ReverbShimmerDamp);
    KORVO_FIX_FIELD (CompressorThresholdDb);
    KORVO_FIX_FIELD (CompressorRatio);
    KORVO_FIX_FIELD (CompressorAttackMs);
    KORVO_FIX_FIELD (CompressorReleaseMs);
    KORVO_FIX_FIELD (CompressorMakeupDb);
    KORVO_FIX_FIELD (CompressorMix);
    KORVO_FIX_FIELD (TapeSatDrive);
    KORVO_FIX_FIELD (TapeSatToneHz);
    KORVO_FIX_FIELD (TapeSatMix);
    KORVO_FIX_FIELD (PhaserRate);
    KORVO_FIX_FIELD (PhaserDepth);
    KORVO_FIX_FIELD (PhaserCentreHz);
    KORVO_FIX_FIELD (PhaserFeedback);
    KORVO_FIX_FIELD (PhaserMix);
    KORVO_FIX_FIELD (FlangerRate);
    KORVO_FIX_FIELD (FlangerDepth);
    KORVO_FIX_FIELD (FlangerFeedback);
    KORVO_FIX_FIELD (FlangerMix);
    KORVO_FIX_FIELD (FreqShiftHz);
    KORVO_FIX_FIELD (FreqShiftMix);
    KORVO_FIX_FIELD (TremoloRate);
    KORVO_FIX_FIELD (TremoloDepth);
    KORVO_FIX_FIELD (AutoPanRate);
    KORVO_FIX_FIELD (AutoPanDepth);
    KORVO_FIX_FIELD (LoFiRateHz);
    KORVO_FIX_FIELD (AirEnhancerMidAmount);
    KORVO_FIX_FIELD (AirEnhancerHighAmount);
    KORVO_FIX_FIELD (AirEnhancerTrimDb);
    KORVO_FIX_FIELD (BitCrushAmount);
    KORVO_FIX_FIELD (FormantSemitones);
    KORVO_FIX_FIELD (NoiseWhite);
    KORVO_FIX_FIELD (NoiseDust);
    KORVO_FIX_FIELD (NoiseStatic);
    KORVO_FIX_FIELD (tail.TailDuck);
    KORVO_FIX_FIELD (tail.TailAttackMs);
    KORVO_FIX_FIELD (tail.TailHoldMs);
    KORVO_FIX_FIELD (tail.TailReleaseMs);
    KORVO_FIX_FIELD (tail.TailDryLevel);
    KORVO_FIX_FIELD (tail.TailEnvFloorDb);
#undef KORVO_FIX_FIELD

    for (int band = 0; band < Model::EffectsRack::numEqBands; ++band)
    {
        fix (rack.EqBandFreqHz[(size_t) band], defaults.EqBandFreqHz[(size_t) band]);
        fix (rack.EqBandGainDb[(size_t) band], defaults.EqBandGainDb[(size_t) band]);
        fix (rack.EqBandQ[(size_t) band], defaults.EqBandQ[(size_t) band]);
    }
}
} // namespace

EffectsChain::EffectsChain()
{
    // One neutral element each, so the envelopes are not empty before prepare sizes them for a
    // block.
    tailEnvelope.assign (1, 1.0f);
    dryLevelEnvelope.assign (1, 1.0f);
}

// An effect sounds only if it is switched on, has a place on the rack, and is not hidden, unless
// playsHiddenTypes lets hidden ones through. setRack switches off whatever fails this test, and
// storageFor asks it of a rack that is not set yet, so both agree on what will play.
bool EffectsChain::sounds (const Model::EffectsRack& someRack, EffectType type) const noexcept
{
    return someRack.isEnabled (type) && someRack.shown[(size_t) type] && (! isHiddenEffectType (type) || playsHiddenTypes);
}

// A reverb that has played may still ring when a rack that switches it off changes its type, and
// the type crossfade then plays the new type's engine.
std::array<StorageSlot*, 4> EffectsChain::storageFor (const Model::EffectsRack& upcoming) noexcept
{
    const auto reverbEngine = sounds (upcoming, T::reverb) || reverb.holdsAnyEngine();
    return { sounds (upcoming, T::delay) ? &delay.lineStorage() : nullptr,
             sounds (upcoming, T::chorus) ? &chorus.lineStorage() : nullptr,
             sounds (upcoming, T::flanger) ? &flanger.lineStorage() : nullptr,
             reverbEngine ? &reverb.engineStorage (upcoming.ReverbType) : nullptr };
}

void EffectsChain::prepareStorageFor (const Model::EffectsRack& upcoming)
{
    for (auto* slot : storageFor (upcoming))
        if (slot != nullptr && slot->make())
            parametersStale = true; // a new reverb engine has none of the rack's settings yet
}

// Unlike prepareStorageFor, this leaves parametersStale alone: the offers are taken up in setRack,
// which marks the settings stale itself.
void EffectsChain::offerStorageFor (const Model::EffectsRack& upcoming)
{
    for (auto* slot : storageFor (upcoming))
        if (slot != nullptr)
            slot->offer();
}

void EffectsChain::takeOfferedStorage() noexcept
{
    for (auto* slot : { &delay.lineStorage(), &chorus.lineStorage(), &flanger.lineStorage() })
        slot->take();
    reverb.takeOfferedEngines();
}

void EffectsChain::prepare (double newSampleRate, int largestBlockSize, int channelCount, bool withStorage)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    numChannels = std::max (1, channelCount);
    // Capping the size bounds the work buffers. A longer buffer is still accepted, since process
    // cuts it into pieces of this length.
    maxBlockSize = std::clamp (largestBlockSize, 1, largestSubBlock);

    const juce::dsp::ProcessSpec spec { sampleRate, (juce::uint32) maxBlockSize, (juce::uint32) numChannels };

    filter.prepare (spec);
    chorus.prepare (spec, withStorage);
    delay.prepare (spec, withStorage);
    reverb.prepare (sampleRate, maxBlockSize, numChannels, rack.ReverbType, withStorage);
    eq.prepare (sampleRate, numChannels);
    compressor.prepare (spec);
    tape.prepare (spec);
    phaser.prepare (sampleRate, maxBlockSize, numChannels);
    flanger.prepare (spec, withStorage);
    frequencyShifter.prepare (sampleRate, numChannels);
    tremolo.prepare (sampleRate);
    autoPan.prepare (sampleRate);
    lofi.prepare (sampleRate, maxBlockSize, numChannels);
    air.prepare (sampleRate, maxBlockSize, numChannels);
    bitCrush.prepare (sampleRate, maxBlockSize, numChannels);
    formant.prepare (sampleRate, maxBlockSize, numChannels);
    noise.prepare (sampleRate, maxBlockSize, numChannels);

    dryBuffer.setSize (numChannels, maxBlockSize);
    dryBuffer.clear();
    // Sized to the longest sub-block, which lets the per-sample loops index these three without a
    // check.
    tailEnvelope.assign ((size_t) maxBlockSize, 1.0f);
    dryLevelEnvelope.assign ((size_t) maxBlockSize, 1.0f);
    mixGains.assign ((size_t) maxBlockSize, 0.0f);

    for (auto& ramp : wetRamps)
    {
        ramp.reset (rampSamples (wetRampSeconds, sampleRate));
        ramp.setCurrentAndTargetValue (ramp.getTargetValue());
    }
    dryLevelRamp.reset (rampSamples (wetRampSeconds, sampleRate));
    dryLevelRamp.setCurrentAndTargetValue (dryLevelRamp.getTargetValue());

    // Has to come before the snaps below: they make the ramps start at the targets set here, so
    // playback does not open with a glide from older values.
    applyRackParameters();

    for (auto& ramp : wetRamps)
        ramp.setCurrentAndTargetValue (ramp.getTargetValue());
    dryLevelRamp.setCurrentAndTargetValue (dryLevelRamp.getTargetValue());
    compressor.snapMakeupToTarget();
    tremolo.snapDepthToTarget();
    autoPan.snapDepthToTarget();
    delay.snapToTargets();
    reverb.snapCutsToTargets();
    frequencyShifter.snapShiftToTarget();

    reset();
    // Nothing is gliding after the snaps, so the wait that setRack started, which keeps units from
    // resting, can be dropped.
    rackChangeCountdown = 0;
}

void EffectsChain::resetUnits() noexcept
{
    filter.reset();
    chorus.reset();
    delay.reset();
    reverb.reset();
    eq.reset();
    compressor.reset();
    tape.reset();
    phaser.reset();
    flanger.reset();
    frequencyShifter.reset();
    tremolo.reset();
    autoPan.reset();
    lofi.reset();
    air.reset();
    bitCrush.reset();
    bitCrush.snapSmoothersToTargets();
    formant.reset();
    formant.snapSmoothersToTargets();
    noise.reset();
}

// Also clears what the chain itself carries from one sub-block to the next: the silence counts,
// the gate, and the tail level with its follower. The wet ramps are not touched, so a fade in
// progress goes on from where it stands.
void EffectsChain::reset() noexcept
{
    resetUnits();
    dryBuffer.clear();
    fedSinceReset = false;
    ringingOut = false;
    silentRun.fill (0);
    tailGate = false;
    tailActive = false;
    tailLevel = 1.0f;
    tailHoldCounter = 0;
    duckFollower = 0.0f;
    tailTarget = noEffectType;
    std::fill (tailEnvelope.begin(), tailEnvelope.end(), 1.0f);
    std::fill (dryLevelEnvelope.begin(), dryLevelEnvelope.end(), 1.0f);
    dryLevelRamp.setCurrentAndTargetValue (dryLevelRamp.getTargetValue());
}

void EffectsChain::setRack (const Model::EffectsRack& newRack) noexcept
{
    rack = newRack;
    replaceNonFinite (rack);
    // Done before the settings are marked stale, so the next mapping meets the storage that is
    // then in place.
    takeOfferedStorage();

    // A type without a slot on the rack never sounds; nor does a type the editor hides, since the
    // user could neither see nor switch it off.
    for (EffectType type = 0; type < numEffectTypes; ++type)
        if (! sounds (rack, type))
            rack.setEnabled (type, false);

    // A quarter of a second, 12000 samples at 48 kHz, counted down by processSubBlock. Until it
    // reaches 0, mayRest refuses every unit, so a changed setting is heard through units that are
    // running.
    rackChangeCountdown = (int) std::lround ((float) sampleRate * 0.25f);
    parametersStale = true;
}

// Also true for an effect that is switched off but still fading out; stopping at that point would
// cut the fade short.
bool EffectsChain::isActive() const noexcept
{
    for (EffectType type = 0; type < numEffectTypes; ++type)
    {
        if (rack.isEnabled (type))
            return true;
        const auto& ramp = wetRamps[(size_t) type];
        if (ramp.isSmoothing() || ramp.getCurrentValue() > 0.0f || ramp.getTargetValue() > 0.0f)
            return true;
    }
    return false;
}

float EffectsChain::getFeedbackInUse (EffectType type) const noexcept
{
    switch (type)
    {
        case T::delay:   return delayFeedback;
        case T::phaser:  return phaserFeedback;
        case T::flanger: return flangerFeedback;
        default:         return 0.0f;
    }
}

void EffectsChain::process (juce::AudioBuffer<float>& buffer) noexcept
{
    if (maxBlockSize == 0)
        return;

    const auto numSamples = buffer.getNumSamples();
    if (numSamples <= 0 || buffer.getNumChannels() <= 0)
        return;

    // Flushes denormals to zero until this call returns; decaying filters and feedback paths would
    // otherwise reach them and slow down sharply.
    juce::ScopedNoDenormals noDenormals;
    const Block whole (buffer.getArrayOfWritePointers(), (size_t) buffer.getNumChannels(), (size_t) numSamples);

    // A buffer of 1200 samples with a maxBlockSize of 512 runs as 512, 512 and 176. The start is
    // passed along so the compressor can place its record within the whole buffer.
    for (int start = 0; start < numSamples; start += maxBlockSize)
        processSubBlock (whole.getSubBlock ((size_t) start, (size_t) std::min (maxBlockSize, numSamples - start)), start);
}

void EffectsChain::processSubBlock (const Block& block, int offset) noexcept
{
    const auto numSamples = (int) block.getNumSamples();
    rackChangeCountdown = std::max (0, rackChangeCountdown - numSamples);

    if (parametersNeedMapping())
        applyRackParameters();

    // Channels beyond the prepared count pass through unprocessed.
    subBlockChannels = std::min (numChannels, (int) block.getNumChannels());
    const auto sub = block.getSubsetChannelBlock (0, (size_t) subBlockChannels);

    // The order matters: the dry level envelope is derived from the tail envelope, and the target
    // choice reads the tailActive flag set with it. All three precede the units, so the ducking
    // follows the chain's input and not its output.
    computeTailEnvelope (sub);
    computeDryLevelEnvelope (numSamples);
    chooseTailTarget();

    // -1 means not scanned yet, 0 audible, 1 at rest.
    blockAtRest = -1;
    // Slots without a valid type are passed over, because the type serves as an array index in
    // runWetStep.
    for (const auto type : rack.order)
        if (isValidEffectType (type))
            runWetStep (type, sub, offset);

    if (! guardFinite (block))
    {
        // A unit blew up: silence this stretch and start every unit afresh rather than let a
        // value that is not a number reach the output (the offline renders have no other guard).
        block.clear();
        // Only the units are cleared. Ramps, gate and tail envelopes run on, so the next sub-block
        // continues with the same mix.
        resetUnits();
        ++nonFiniteBlocks;
    }
}

// A reverb whose type was switched from outside is switched back to the rack's.
bool EffectsChain::parametersNeedMapping() const noexcept
{
    return parametersStale || noiseSuppressed != mappedNoiseSuppressed || rack.ReverbType != reverb.getCurrentType();
}

bool EffectsChain::guardFinite (const Block& block) noexcept
{
    for (size_t ch = 0; ch < block.getNumChannels(); ++ch)
        if (! BlockMath::allFinite (block.getChannelPointer (ch), (int) block.getNumSamples()))
            return false;
    return true;
}

// Fills tailEnvelope with one gain per sample, 1 meaning not ducked. In mode 1 the gain follows
// the input level while the gate is open; in any other mode the gate alone drives it along
// straight lines: down to a floor, a hold after release, then back up. tailGate is read as it
// stands for the whole sub-block.
void EffectsChain::computeTailEnvelope (const Block& input) noexcept
{
    const auto& tail = rack.tail;
    const auto numSamples = (int) input.getNumSamples();
    const auto floorLevel = 1.0f - EffectMath::clampValue (tail.TailDuck, 0.0f, 1.0f);
    const auto ms = (float) sampleRate * 0.001f;

    if (tail.TailMode != 1)
    {
        // The step is sized for the full way from 1 to 0. At 48 kHz an attack of 10 ms gives 1/480
        // per sample, so a TailDuck of 0.7, with its floor at 0.3, is reached after 336 samples or
        // 7 ms. The lower bound of 1 turns a time of zero into a jump within one sample.
        const auto attackStep = 1.0f / std::max (1.0f, ms * tail.TailAttackMs);
        const auto releaseStep = 1.0f / std::max (1.0f, ms * tail.TailReleaseMs);
        // Rearmed in every sub-block with an open gate, so the hold starts counting only once the
        // gate closes.
        if (tailGate)
            tailHoldCounter = (int) std::lround (ms * tail.TailHoldMs);

        // Released and fully back up: the level stays where it is.
        if (! tailGate && tailHoldCounter < 1 && tailLevel == 1.0f)
        {
            BlockMath::fill (tailEnvelope.data(), numSamples, 1.0f);
            return;
        }

        for (int i = 0; i < numSamples; ++i)
        {
            if (tailGate)
            {
                // The floor can move up while the gate is open, when TailDuck is lowered, so the
                // level approaches it from either side and stops exactly on it.
                if (tailLevel > floorLevel)
                    tailLevel = std::max (floorLevel, tailLevel - attackStep);
                else
                    tailLevel = std::min (floorLevel, tailLevel + attackStep);
            }
            else if (tailHoldCounter >= 1)
            {
                --tailHoldCounter;
            }
            else
            {
                // min lands on exactly 1, which the equality test of the early exit above depends
                // on.
                tailLevel = std::min (1.0f, tailLevel + releaseStep);
            }
            tailEnvelope[(size_t) i] = tailLevel;
        }
        return;
    }

    // With the gate closed and the follower fully decayed there is nothing left to duck. tailLevel
    // goes back to 1 so that a switch to the other mode starts from full level.
    if (! tailGate && duckFollower <= 0.0f)
    {
        BlockMath::fill (tailEnvelope.data(), numSamples, 1.0f);
        tailLevel = 1.0f;
        tailHoldCounter = 0;
        return;
    }

    // One-pole coefficients: 10 ms at 48 kHz gives exp(-1/480), about 0.998, so each sample closes
    // roughly 0.2 percent of the gap. The bound of 1 keeps a time of zero from dividing by zero.
    const auto attack = (float) std::exp (-1.0 / std::max (1.0, (double) tail.TailAttackMs * 0.001 * sampleRate));
    const auto release = (float) std::exp (-1.0 / std::max (1.0, (double) tail.TailReleaseMs * 0.001 * sampleRate));
    const auto channels = (int) input.getNumChannels();
    // Kept at -0.5 or lower because the range is divided by it below.
    const auto lowest = std::min (-0.5f, tail.TailEnvFloorDb);
    const auto depth = EffectMath::clampValue (tail.TailDuck, 0.0f, 1.0f);

    for (int i = 0; i < numSamples; ++i)
    {
        float level = 0.0f;
        if (tailGate && channels > 0)
        {
            float sum = 0.0f;
            for (int ch = 0; ch < channels; ++ch)
            {
                const auto x = input.getSample (ch, i);
                sum += x * x;
            }
            // The root mean square across the channels at one instant; smoothing over time is left
            // to the follower. With the gate closed the level stays 0 and the follower releases.
            level = std::sqrt (sum / (float) channels);
        }

        const auto c = level > duckFollower ? attack : release;
        duckFollower = (1.0f - c) * level + c * duckFollower;
        // Written as a negation so that a follower that is not a number also becomes 0; it would
        // otherwise feed itself back for good. The cut to exactly 0 also lets the early exit above
        // be reached.
        if (! (duckFollower >= 1.0e-12f))
            duckFollower = 0.0f;

        // The small offset equals -110 dB and keeps the logarithm finite when the follower is 0.
        const auto db = 20.0f * std::log10 (duckFollower + 3.1623e-6f);
        // With a floor of -60 dB and a depth of 0.5, a level of -30 dB lies halfway up the range
        // and gives 1 - 0.5 * 0.5 = 0.75. At 0 dB and above the full depth applies, at or below
        // the floor none.
        tailEnvelope[(size_t) i] = 1.0f - depth * EffectMath::clampValue ((db - lowest) / -lowest, 0.0f, 1.0f);
    }

    // Hands the last gain to the other mode, which continues from tailLevel.
    tailLevel = numSamples > 0 ? tailEnvelope[(size_t) numSamples - 1] : tailLevel;
    tailHoldCounter = 0;
}

void EffectsChain::computeDryLevelEnvelope (int numSamples) noexcept
{
    // With the ramp settled at 0 the dry signal is not ducked. dryLevelEnvelope keeps old values
    // then, which nothing reads because chooseTailTarget picks no type.
    if (! dryLevelRamp.isSmoothing() && dryLevelRamp.getCurrentValue() <= 0.0f)
    {
        tailActive = false;
        return;
    }

    tailActive = true;
    if (dryLevelRamp.isSmoothing())
    {
        // Same formula as scaleDip, with a share that moves per sample: a tail gain of 0.4 at a
        // share of 0.5 gives 1 - 0.6 * 0.5 = 0.7.
        for (int i = 0; i < numSamples; ++i)
            dryLevelEnvelope[(size_t) i] = 1.0f - (1.0f - tailEnvelope[(size_t) i]) * dryLevelRamp.getNextValue();
        return;
    }

    BlockMath::scaleDip (dryLevelEnvelope.data(), tailEnvelope.data(), dryLevelRamp.getTargetValue(), numSamples);
}

void EffectsChain::chooseTailTarget() noexcept
{
    if (! tailActive)
    {
        tailTarget = noEffectType;
        return;
    }

    const auto sounding = [this] (EffectType type) {
        const auto& ramp = wetRamps[(size_t) type];
        return ramp.isSmoothing() || ramp.getCurrentValue() > 0.0f || ramp.getTargetValue() > 0.0f;
    };

    const bool reverbQualifies = rack.tail.TailApplyToReverb && sounding (T::reverb);
    const bool delayQualifies = rack.tail.TailApplyToDelay && sounding (T::delay);

    if (reverbQualifies && delayQualifies)
    {
        tailTarget = noEffectType;
        // When both qualify, the one later in the order gets the dry level. Ducking at both would
        // dip the dry signal twice: 0.7 at each would leave 0.49.
        for (auto slot = rack.order.rbegin(); slot != rack.order.rend(); ++slot)
        {
            if (*slot == T::delay || *slot == T::reverb)
            {
                tailTarget = *slot;
                break;
            }
        }
    }
    else
    {
        tailTarget = reverbQualifies ? T::reverb : (delayQualifies ? T::delay : noEffectType);
    }
}

bool EffectsChain::typeIsOff (EffectType type) const noexcept
{
    const auto& ramp = wetRamps[(size_t) type];
    return ! ramp.isSmoothing() && ! (ramp.getCurrentValue() > 0.0f) && ! (ramp.getTargetValue() > 0.0f);
}

// These units read their input from dry while they write the block, so they need the copy even
// when fully wet and no blend follows.
bool EffectsChain::copiesInputAlways (EffectType type) noexcept
{
    return type == T::delay || type == T::compressor || type == T::freqshift;
}

void EffectsChain::runWetStep (EffectType type, const Block& block, int offset) noexcept
{
    auto& ramp = wetRamps[(size_t) type];
    const auto numSamples = (int) block.getNumSamples();
    const auto channels = (int) block.getNumChannels();

    if (typeIsOff (type))
    {
        // Clears the unit once, on the first sub-block after its fade has ended, so that switching
        // it on again does not bring back an old tail.
        if (wasRunning[(size_t) type])
        {
            clearUnitState (type);
            wasRunning[(size_t) type] = false;
        }

        // The activity graph keeps showing the input level while the compressor is off.
        if (type == T::compressor && compressorActivity != nullptr)
        {
            // The same block as input and output gives a ratio of 1, so the graph shows no
            // reduction.
            const juce::dsp::AudioBlock<const float> same (block);
            CompressorUnit::recordActivity (*compressorActivity, same, same, channels, offset);
        }
        return;
    }

    // A reverb that starts to play starts from its settings, whenever its engine was made.
    if (! wasRunning[(size_t) type] && type == T::reverb)
        reverb.restart();
    wasRunning[(size_t) type] = true;

    auto& run = silentRun[(size_t) type];
    const auto silentIn = mayRest (type) && blockIsAtRest (block);
    // Any audible input restarts the count. Once input and output have both been silent for
    // restSamples, the unit is skipped and the silent block passes on as it is.
    if (! silentIn)
        run = 0;
    else if (run >= restSamples())
    {
        ++skippedUnitPasses;
        return;
    }

    // Only a ramp settled at exactly 1 makes the blend unnecessary, unless a tail envelope is in
    // use.
    bool crossfade = ramp.isSmoothing() || ramp.getTargetValue() != 1.0f;
    bool useTail = false, useDryLevel = false;
    if (type == T::delay)
    {
        useTail = rack.tail.TailApplyToDelay;
        useDryLevel = tailTarget == T::delay;
    }
    else if (type == T::reverb)
    {
        useTail = rack.tail.TailApplyToReverb;
        useDryLevel = tailTarget == T::reverb;
    }
    crossfade = crossfade || useTail || useDryLevel;

    juce::dsp::AudioBlock<float> dry (dryBuffer);
    dry = dry.getSubsetChannelBlock (0, (size_t) channels).getSubBlock (0, (size_t) numSamples);
    // Has to happen before runUnit, which overwrites the block.
    if (crossfade || copiesInputAlways (type))
        dry.copyFrom (block);

    runUnit (type, block, dry, offset);
    // The unit has written to the block, so the earlier scan no longer holds.
    blockAtRest = -1;

    if (crossfade)
        mixDryWet (ramp, useTail, useDryLevel, block);

    // Counts only if the output was silent too, since a unit can still ring after its input has
    // stopped. The cap keeps the count from growing without end.
    if (silentIn)
        run = blockIsAtRest (block) ? std::min (run + numSamples, restSamples()) : 0;
}

// Each unit's output is the next one's input, and a unit that is off or resting leaves the block
// as it is, so one scan serves until a unit writes to the block.
bool EffectsChain::blockIsAtRest (const Block& block) noexcept
{
    if (blockAtRest < 0)
        blockAtRest = isAtRestLevel (block) ? 1 : 0;
    return blockAtRest == 1;
}

// The compressor keeps its activity graph moving, and a ramp or a rack change still in progress
// keeps every unit running.
bool EffectsChain::mayRest (EffectType type) const noexcept
{
    return ringingOut && type != T::compressor && rackChangeCountdown == 0 && ! wetRamps[(size_t) type].isSmoothing();
}

// Longer than any unit's memory: the delay's line plus two seconds for every other buffer, comb
// and window.
int EffectsChain::restSamples() const noexcept
{
    // A delay of 24000 samples at 48 kHz gives 120000, or 2.5 seconds of silence before a unit
    // rests.
    return (int) std::ceil ((double) delayTargetSamples + 2.0 * sampleRate);
}

// Far below anything a listener or the ring-out threshold can notice; a resting unit passes such
// a level on untouched instead of letting its filters decay it towards zero.
bool EffectsChain::isAtRestLevel (const Block& block) noexcept
{
    constexpr float restLevel = 1.0e-9f; // -180 dBFS
    for (size_t ch = 0; ch < block.getNumChannels(); ++ch)
        if (! BlockMath::allBelow (block.getChannelPointer (ch), (int) block.getNumSamples(), restLevel))
            return false;
    return true;
}

// dry holds this step's input only if runWetStep copied it. A further unit that reads dry must
// also be listed in copiesInputAlways, or at full wet it would get samples left from an earlier
// step.
void EffectsChain::runUnit (EffectType type, const Block& block, const juce::dsp::AudioBlock<const float>& dry,
                            int offset) noexcept
{
    auto target = block;
    const juce::dsp::ProcessContextReplacing<float> context (target);

    switch (type)
    {
        case T::filter:     filter.process (block); break;
        case T::distortion: DistortionShaper::process (block, rack.DistortionType, distortionDrive); break;
        case T::chorus:     chorus.process (block); break;
        case T::delay:      delay.process (dry, block); break;
        case T::reverb:     reverb.process (block); break;
        case T::eq:         eq.process (block); break;
        case T::compressor: compressor.process (dry, block, compressorActivity, offset); break;
        case T::tapesat:    tape.process (block, tapeDrive); break;
        case T::phaser:     phaser.process (block); break;
        case T::flanger:    flanger.process (block); break;
        case T::freqshift:  frequencyShifter.process (dry, block); break;
        case T::tremolo:    tremolo.process (block, tremoloRate); break;
        case T::autopan:    autoPan.process (block, autoPanRate); break;
        case T::lofi:       lofi.process (block); break;
        case T::air:        air.process (block); break;
        case T::bitcrush:   bitCrush.process (block); break;
        case T::formant:    formant.process (block); break;
        case T::noise:      noise.process (block); break;
        default:            break;
    }
}

// Distortion has no case here, because runUnit calls it without an object and hands it its
// settings each time. A new unit that keeps state between blocks needs a case here as well as in
// runUnit.
void EffectsChain::clearUnitState (EffectType type) noexcept
{
    switch (type)
    {
        case T::filter:     filter.reset(); break;
        case T::chorus:     chorus.reset(); break;
        case T::delay:      delay.reset(); break;
        case T::reverb:     reverb.reset(); break;
        case T::eq:         eq.reset(); break;
        // The snap keeps the make-up gain from gliding out of an old value when the compressor
        // returns.
        case T::compressor: compressor.reset(); compressor.snapMakeupToTarget(); break;
        case T::tapesat:    tape.reset(); break;
        case T::phaser:     phaser.reset(); break;
        case T::flanger:    flanger.reset(); break;
        case T::freqshift:  frequencyShifter.reset(); break;
        case T::tremolo:    tremolo.reset(); break;
        case T::autopan:    autoPan.reset(); break;
        case T::lofi:       lofi.reset(); break;
        case T::air:        air.reset(); break;
        case T::bitcrush:   bitCrush.reset(); bitCrush.snapSmoothersToTargets(); break;
        case T::formant:    formant.reset(); formant.snapSmoothersToTargets(); break;
        case T::noise:      noise.reset(); break;
        default:            break;
    }
}

void EffectsChain::mixDryWet (SmoothedFloat& ramp, bool useTailEnvelope, bool useDryLevelEnvelope, const Block& wet) noexcept
{
    const auto numSamples = (int) wet.getNumSamples();
    const auto channels = (int) wet.getNumChannels();

    if (ramp.isSmoothing() || useTailEnvelope || useDryLevelEnvelope)
    {
        auto* gains = mixGains.data();
        // The ramp is drawn once into mixGains and shared, so every channel gets the same gains
        // and the ramp advances once per sample.
        if (ramp.isSmoothing())
            for (int i = 0; i < numSamples; ++i)
                gains[i] = ramp.getNextValue();
        else
            BlockMath::fill (gains, numSamples, ramp.getTargetValue());
        // Scaling the wet gain also raises the dry share, as the blend gives dry whatever wet
        // leaves. A mix of 0.5 with a tail gain of 0.4 becomes 0.2 wet and 0.8 dry; a dry level of
        // 0.7 then lowers the dry part to 0.56.
        if (useTailEnvelope)
            BlockMath::multiply (gains, tailEnvelope.data(), numSamples);

        const auto* dryLevels = useDryLevelEnvelope ? dryLevelEnvelope.data() : nullptr;
        for (int ch = 0; ch < channels; ++ch)
            BlockMath::crossfade (wet.getChannelPointer ((size_t) ch), dryBuffer.getReadPointer (ch), gains, dryLevels, numSamples);
        return;
    }

    const auto t = ramp.getTargetValue();
    for (int ch = 0; ch < channels; ++ch)
        BlockMath::crossfade (wet.getChannelPointer ((size_t) ch), dryBuffer.getReadPointer (ch), t, numSamples);
}
