/*
 * Runs the signal through a low-pass pair, a jittered sample-and-hold with a dithered quantiser, a
 * second low-pass pair and a gain, then crossfades with the dry input. The hold clock drives the
 * rest: a smoothed amount becomes filter cutoffs, bit depth and gain only at a capture, through
 * setAmount. The channels share that clock and one random sequence, so the order of draws is part
 * of the result. prepare must run before process, as it sizes the dry copy and the held values.
 */
#include "plugin/dsp/effects/units/BitCrushUnit.h"

#include "plugin/dsp/effects/EffectMath.h"

#include <algorithm>
#include <cmath>

// Rows sit at amounts 0, 0.25, 0.5, 0.75 and 1. A rate of 0 stands for the running sample rate,
// which setAmount fills in before it takes logarithms.
const std::array<BitCrushUnit::Preset, 5> BitCrushUnit::presets { {
    { 24.0f, 0.0f, 0.0f, 0.0f, 0.45f, 0.0f, 0.0f },
    { 14.0f, 32000.0f, 0.25f, 0.0f, 0.5f, 0.15f, 0.0f },
    { 10.0f, 18000.0f, 0.4f, 0.02f, 0.7f, 0.3f, -0.5f },
    { 7.0f, 8000.0f, 0.5f, 0.08f, 0.9f, 0.5f, -1.0f },
    { 4.0f, 700.0f, 0.5f, 0.15f, 1.2f, 0.7f, -1.5f },
} };

namespace
{
// The Q values of the two second-order sections that together make a fourth-order Butterworth
// low-pass.
constexpr float butterworthQ[2] = { 0.5411961f, 1.306563f };
constexpr juce::int64 randomSeed = 0x5EEDB17C;
} // namespace

void BitCrushUnit::prepare (double newSampleRate, int maximumBlockSize, int numChannels)
{
    sampleRate = newSampleRate;
    const juce::dsp::ProcessSpec spec { sampleRate, (juce::uint32) std::max (1, maximumBlockSize),
                                        (juce::uint32) std::max (1, numChannels) };

    for (int s = 0; s < 2; ++s)
    {
        for (auto* filter : { &preFilter[(size_t) s], &postFilter[(size_t) s] })
        {
            filter->prepare (sampleRate, (int) spec.numChannels);
            filter->setResonance (butterworthQ[s]);
        }
    }

    // process copies a whole block in here without splitting it, so blocks must not be longer than
    // the prepared maximum.
    dry.setSize ((int) spec.numChannels, (int) spec.maximumBlockSize);
    held.assign (spec.numChannels, 0.0f);

    const auto ramp = (int) std::floor (0.03 * sampleRate);
    amount.reset (ramp);
    wet.reset (ramp);
    amount.setCurrentAndTargetValue (amountSetting);
    wet.setCurrentAndTargetValue (amountSetting > 0.0f ? 1.0f : 0.0f);
    // Cutoffs are at least 20 Hz, so -1 matches none of them and the next setAmount writes both to
    // the filters, which a new sample rate calls for.
    lastPreCutoff = lastPostCutoff = -1.0f;
    reset();
}

void BitCrushUnit::reset() noexcept
{
    for (int s = 0; s < 2; ++s)
    {
        preFilter[(size_t) s].reset();
        postFilter[(size_t) s].reset();
    }
    std::fill (held.begin(), held.end(), 0.0f);
    // Phase and increment of 1 make the first sample after a reset a capture, so the zeros in held
    // are replaced at once.
    holdPhase = 1.0;
    holdIncrement = 1.0;
    // No clamped amount is negative, so the first capture applies the preset again. Until then the
    // whole-block path in process is ruled out too.
    lastAmount = -1.0f;
    random.setSeed (randomSeed);
}

void BitCrushUnit::snapSmoothersToTargets() noexcept
{
    amount.setCurrentAndTargetValue (amount.getTargetValue());
    wet.setCurrentAndTargetValue (wet.getTargetValue());
}

void BitCrushUnit::setAmountSetting (float value) noexcept
{
    amountSetting = value;
    amount.setTargetValue (value);
    wet.setTargetValue (value > 0.0f ? 1.0f : 0.0f);
}

void BitCrushUnit::setAmount (float x) noexcept
{
    if (x == lastAmount)
        return;

    const auto fs = (float) sampleRate;
    // An amount of 0.6 gives p = 2.4, so t = 2 and f = 0.4: bits go from 10 towards 7 and land on
    // 8.8. At 1, p = 4 but t stops at 3 with f = 1, which reaches the last row without reading
    // past it.
    const auto p = EffectMath::clampValue (x, 0.0f, 1.0f) * 4.0f;
    const auto t = std::min ((int) p, 3);
    const auto f = p - (float) t;
    const auto& a = presets[(size_t) t];
    const auto& b = presets[(size_t) t + 1];
    const auto lerp = [f] (float from, float to) { return from + (to - from) * f; };

    const auto rateA = a.rate > 0.0f ? a.rate : fs;
    const auto rateB = b.rate > 0.0f ? b.rate : fs;
    // Rates blend by ratio, not by difference: halfway between 18000 and 8000 lies 12000, not
    // 13000.
    auto rate = std::exp (std::log (rateA) + (std::log (rateB) - std::log (rateA)) * f);
    rate = EffectMath::clampValue (rate, 100.0f, std::max (100.0f, fs));

    preset.bits = EffectMath::clampValue (lerp (a.bits, b.bits), 1.5f, 24.0f);
    preset.rate = rate;
    preset.dither = lerp (a.dither, b.dither);
    preset.jitter = lerp (a.jitter, b.jitter);
    preset.preRatio = lerp (a.preRatio, b.preRatio);
    preset.postMorph = lerp (a.postMorph, b.postMorph);
    preset.gainDb = lerp (a.gainDb, b.gainDb);

    // With 4 bits one step is 1/8 and there are 8 steps on each side of zero.
    lsb = 1.0f / std::pow (2.0f, preset.bits - 1.0f);
    levels = std::pow (2.0, (double) preset.bits - 1.0);
    gain = EffectMath::dbToGain (preset.gainDb);
    lastAmount = x;

    const auto top = 0.45f * fs;
    const auto preCutoff = EffectMath::clampValue (preset.preRatio * 0.5f * rate, 20.0f, top);
    if (preCutoff != lastPreCutoff)
    {
        for (auto& filter : preFilter)
            filter.setCutoffFrequency (preCutoff);
        lastPreCutoff = preCutoff;
    }

    const auto c = EffectMath::clampValue (0.45f * rate, 20.0f, top);
    // postMorph slides the cutoff on a logarithmic scale from 0.45 of the hold rate at 0 to 0.45
    // of the sample rate at 1. For the last row at 48 kHz it goes 0.7 of the way from 315 to 21600
    // Hz, about 6.1 kHz.
    const auto postCutoff = std::exp (std::log (c) + (std::log (top) - std::log (c)) * preset.postMorph);
    if (postCutoff != lastPostCutoff)
    {
        for (auto& filter : postFilter)
            filter.setCutoffFrequency (postCutoff);
        lastPostCutoff = postCutoff;
    }
}

void BitCrushUnit::process (const juce::dsp::AudioBlock<float>& block) noexcept
{
    // Settled fully dry, the block passes untouched. The reset runs once, on the first such block,
    // so that a later fade-in starts from empty filters and the same random sequence.
    if (! wet.isSmoothing() && wet.getCurrentValue() <= 0.0f)
    {
        if (active)
            reset();
        active = false;
        return;
    }
    active = true;

    const auto numChannels = std::min ((int) block.getNumChannels(), (int) held.size());
    const auto numSamples = (int) block.getNumSamples();
    const bool mixDry = wet.isSmoothing() || wet.getTargetValue() != 1.0f;

    if (mixDry)
        for (int ch = 0; ch < numChannels; ++ch)
            dry.copyFrom (ch, 0, block.getChannelPointer ((size_t) ch), numSamples);

    // With the amount settled on the preset already applied, no capture changes a cutoff, so both
    // cascades and the hold run as one pipelined loop (for up to two channels, which share the
    // random sequence).
    if (wholeBlockCascades && numChannels <= 2 && ! amount.isSmoothing() && amount.getTargetValue() == lastAmount)
    {
        const auto channels = block.getSubsetChannelBlock (0, (size_t) numChannels);
        TptFilter::processCascade<TptFilter::Type::lowpass> (preFilter, postFilter, channels, [this, numChannels] (int, float* x) {
            if (advanceHold (amount.getNextValue()))
                for (int ch = 0; ch < numChannels; ++ch)
                    capture (ch, x[ch]);
            for (int ch = 0; ch < numChannels; ++ch)
                x[ch] = held[(size_t) ch];
        });
        if (gain != 1.0f)
            channels.multiplyBy (gain);
    }
    else
    {
        for (int i = 0; i < numSamples; ++i)
        {
            // The clock steps once per frame, ahead of the channel loop, so all channels capture
            // together and a cutoff changed by this capture already applies to this sample's
            // pre-filters.
            const bool captured = advanceHold (amount.getNextValue());
            for (int ch = 0; ch < numChannels; ++ch)
            {
                auto x = block.getSample (ch, i);
                for (auto& filter : preFilter)
                    x = filter.processLowPass (ch, x);

                if (captured)
                    capture (ch, x);

                auto y = held[(size_t) ch];
                for (auto& filter : postFilter)
                    y = filter.processLowPass (ch, y);
                block.setSample (ch, i, y * gain);
            }
        }

        for (int s = 0; s < 2; ++s)
        {
            preFilter[(size_t) s].snapToZero();
            postFilter[(size_t) s].snapToZero();
        }
    }

    if (mixDry)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const auto w = wet.getNextValue();
            for (int ch = 0; ch < numChannels; ++ch)
                block.setSample (ch, i, (1.0f - w) * dry.getSample (ch, i) + w * block.getSample (ch, i));
        }
    }
}

bool BitCrushUnit::advanceHold (float currentAmount) noexcept
{
    holdPhase += holdIncrement;
    if (holdPhase < 1.0)
        return false;

    // Keeping the remainder lets fractional periods average out: an increment of 0.4 captures
    // after 3 samples, then 2. Increments never exceed 1, so one subtraction is enough.
    holdPhase -= 1.0;
    if (currentAmount != lastAmount)
        setAmount (currentAmount);
    const auto fs = sampleRate;
    const auto u = random.nextFloat();
    // A jitter of 0.15 scales the rate by 0.85 to 1.15. The floor of 0.05 keeps the clock moving
    // however large the jitter.
    const auto rj = (double) preset.rate * std::max ((2.0 * u - 1.0) * preset.jitter + 1.0, 0.05);
    holdIncrement = std::min (rj, fs) / fs;
    return true;
}

void BitCrushUnit::capture (int channel, float x) noexcept
{
    const auto r1 = random.nextFloat();
    const auto r2 = random.nextFloat();
    // The difference of two uniform draws is triangular between -1 and 1. Both draws happen even
    // when dither is 0, so the sequence advances equally for every capture.
    const auto v = x + (r2 - r1) * preset.dither * lsb;
    // With 4 bits, 0.3 becomes 2.4, rounds to 2 and is held as 0.25. The range is lopsided as in
    // signed integers: -1 stays -1, but 1 rounds to 8, is cut to 7 and comes out as 0.875.
    const auto q = std::round ((double) EffectMath::clampValue (v, -1.0f, 1.0f) * levels);
    held[(size_t) channel] = (float) (EffectMath::clampValue (q, -levels, levels - 1.0) / levels);
}
