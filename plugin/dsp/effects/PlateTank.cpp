/*
 * Produces a fully wet plate-style reverb in place, from mono or stereo input. The input is
 * averaged to mono, band-limited and smeared by diffusers in series, then fed to two tank halves
 * that each feed the other through long delays. Left and right are built from signed taps at
 * different points in those delays. Setters only mark the derived gains as dirty, and the next
 * process call recomputes them before its first sample.
 */
#include "plugin/dsp/effects/PlateTank.h"

#include "plugin/dsp/effects/EffectMath.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int diffuserLengths[PlateTank::numDiffusers] = { 142, 107, 379, 277 };
constexpr float diffuserCoefficients[PlateTank::numDiffusers] = { 0.75f, 0.75f, 0.625f, 0.625f };
constexpr int tapLengths[PlateTank::numTaps] = { 266, 2974, 1913, 1996, 1990, 187, 1066,
                                                 353, 3627, 1228, 2673, 2111, 335, 121 };
} // namespace

// Converts a length in samples at referenceRate to the given rate, rounding to nearest: at twice
// the reference, 142 becomes 284. Results below 2 become 1, so no delay is zero or negative.
int PlateTank::scaledLength (int referenceLength, double rate) noexcept
{
    const auto n = (int) std::llrint ((double) referenceLength * rate / referenceRate);
    return n < 2 ? 1 : n;
}

void PlateTank::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    const auto scaled = [this] (int n) { return scaledLength (n, sampleRate); };

    for (int d = 0; d < numDiffusers; ++d)
    {
        auto& diffuser = diffusers[(size_t) d];
        diffuser.length = scaled (diffuserLengths[d]);
        diffuser.k = diffuserCoefficients[d];
        diffuser.line.allocate (diffuser.length + 4);
    }

    const auto setUpModulated = [this, &scaled] (ModulatedAllpass& allpass, int centre, double excursion, double rate) {
        allpass.centre = (float) scaled (centre);
        allpass.excursion = (float) (excursion * sampleRate / referenceRate);
        allpass.k = -0.7f;
        allpass.lfoIncrement = rate / sampleRate;
        // The line must cover the deepest modulated read plus the neighbour used for
        // interpolation. At the reference rate, centre 672 and excursion 12 reach 684 and 685,
        // within the 692 allocated.
        allpass.line.allocate ((int) (allpass.centre + allpass.excursion) + 8);
    };
    setUpModulated (modAllpassA, 672, 12.0, 0.8);
    setUpModulated (modAllpassB, 908, 9.0, 0.63);

    // Order matters to process: first and second delay of half A, then first and second of half B.
    lengths = { scaled (4453), scaled (3720), scaled (4217), scaled (3163) };
    allpassALength = scaled (1800);
    allpassBLength = scaled (2656);

    delayA1.allocate (lengths[0] + 4);
    allpassA.allocate (allpassALength + 4);
    delayA2.allocate (lengths[1] + 4);
    delayB1.allocate (lengths[2] + 4);
    allpassB.allocate (allpassBLength + 4);
    delayB2.allocate (lengths[3] + 4);

    for (int t = 0; t < numTaps; ++t)
        taps[(size_t) t] = scaled (tapLengths[t]);

    // Needs the new sampleRate set above, since both filter coefficients depend on it.
    update();
    dirty = false;
    reset();
}

void PlateTank::setDecay (float value) noexcept
{
    if (value != decay)
    {
        decay = value;
        dirty = true;
    }
}

void PlateTank::setDamp (float value) noexcept
{
    if (value != damp)
    {
        damp = value;
        dirty = true;
    }
}

void PlateTank::setHighCut (float hz) noexcept
{
    if (hz != highCut)
    {
        highCut = hz;
        dirty = true;
    }
}

void PlateTank::update() noexcept
{
    // Decay from 0 to 1 maps to 0.3 to 0.98. Process applies this gain twice in each half, so a
    // full trip round both halves scales by its fourth power: decay 0.5 gives 0.64 per stage and
    // about 0.17 per trip.
    decayGain = decay * 0.68f + 0.3f;
    const auto limit = std::min ((float) (0.45 * sampleRate), highCut);
    // Exponential sweep from 16000 Hz at damp 0 down to 1500 Hz at damp 1; 0.5 gives about 4900
    // Hz.
    dampHz = 16000.0f * std::pow (0.09375f, damp);
    if (dampHz < 1500.0f)
        dampHz = 1500.0f;
    else if (dampHz > limit)
        dampHz = limit;

    // Step size of a one-pole low-pass: 1500 Hz at 48000 gives about 0.18. The closer it is to 1,
    // the less is filtered out.
    dampCoef = (float) (1.0 - std::exp (-EffectMath::twoPi * dampHz / sampleRate));
    bandCoef = (float) (1.0 - std::exp (-EffectMath::twoPi * limit / sampleRate));
}

// Silences the delays and filter states but leaves the modulation phases where they were.
void PlateTank::reset() noexcept
{
    for (auto& diffuser : diffusers)
        diffuser.line.clear();
    for (auto* line : { &modAllpassA.line, &delayA1, &allpassA, &delayA2, &modAllpassB.line, &delayB1, &allpassB, &delayB2 })
        line->clear();
    bandLimitState = dampStateA = dampStateB = 0.0f;
}

float PlateTank::runModulatedAllpass (ModulatedAllpass& allpass, float input) noexcept
{
    const auto s = std::sin ((float) EffectMath::twoPi * (float) allpass.lfoPhase);
    allpass.lfoPhase += allpass.lfoIncrement;
    // A single subtraction is enough to wrap, as the phase moves by far less than one cycle per
    // sample.
    if (allpass.lfoPhase >= 1.0)
        allpass.lfoPhase -= 1.0;

    const auto m = s * allpass.excursion + allpass.centre;
    const auto whole = (int) m;
    const auto fraction = m - (float) whole;
    const auto a = allpass.line.read (whole);
    // Linear interpolation lets the delay glide between whole samples; a delay of 672.25 takes
    // three quarters of sample 672 and one quarter of 673. Whole-sample jumps would click.
    const auto r = a + (allpass.line.read (whole + 1) - a) * fraction;
    const auto w = input + allpass.k * r;
    allpass.line.write (w);
    return r - allpass.k * w;
}

void PlateTank::process (const juce::dsp::AudioBlock<float>& block) noexcept
{
    if (block.getNumChannels() == 0)
        return;
    // A null right pointer selects mono; channels past the second are ignored.
    process (block.getChannelPointer (0), block.getNumChannels() > 1 ? block.getChannelPointer (1) : nullptr,
             (int) block.getNumSamples());
}

void PlateTank::process (float* left, float* right, int numSamples) noexcept
{
    if (dirty)
    {
        update();
        dirty = false;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        // Both feedback values are read before either half writes, so the halves see the tank at
        // the same moment. Reading delayA2 after half A has run would make the result depend on
        // their order.
        const auto fbA = delayB2.read (lengths[3]);
        const auto fbB = delayA2.read (lengths[1]);
        const auto x = right != nullptr ? (left[i] + right[i]) * 0.5f : left[i];

        bandLimitState += (x - bandLimitState) * bandCoef;
        auto d = bandLimitState;

        for (auto& diffuser : diffusers)
        {
            const auto r = diffuser.line.read (diffuser.length);
            const auto w = d + diffuser.k * r;
            diffuser.line.write (w);
            d = r - diffuser.k * w;
        }

        {
            // Half A takes the end of half B, and the other way round below, making one long loop
            // through both.
            const auto a = runModulatedAllpass (modAllpassA, fbA * decayGain + d);
            delayA1.write (a);
            dampStateA += (delayA1.read (lengths[0]) - dampStateA) * dampCoef;
            const auto in = dampStateA * decayGain;
            const auto r = allpassA.read (allpassALength);
            const auto w = in + 0.5f * r;
            allpassA.write (w);
            auto out = r - 0.5f * w;
            EffectMath::snapToZeroInclusive (out, 1.0e-8f);
            delayA2.write (out);
        }
        {
            const auto b = runModulatedAllpass (modAllpassB, fbB * decayGain + d);
            delayB1.write (b);
            dampStateB += (delayB1.read (lengths[2]) - dampStateB) * dampCoef;
            const auto in = dampStateB * decayGain;
            const auto r = allpassB.read (allpassBLength);
            const auto w = in + 0.5f * r;
            allpassB.write (w);
            auto out = r - 0.5f * w;
            EffectMath::snapToZeroInclusive (out, 1.0e-8f);
            delayB2.write (out);
        }

        // The tap lengths are shorter than the lines they read. Left draws mainly on half B and
        // right on half A, which makes the two outputs differ although the input was mono.
        const auto yL = 0.6f * (delayB1.read (taps[0]) + delayB1.read (taps[1]) - allpassB.read (taps[2])
                                + delayB2.read (taps[3]) - delayA1.read (taps[4]) - allpassA.read (taps[5])
                                - delayA2.read (taps[6]));
        const auto yR = 0.6f * (delayA1.read (taps[7]) + delayA1.read (taps[8]) - allpassA.read (taps[9])
                                + delayA2.read (taps[10]) - delayB1.read (taps[11]) - allpassB.read (taps[12])
                                - delayB2.read (taps[13]));

        // zeroed per sample, not per block, so block boundaries never change the output
        EffectMath::snapToZeroInclusive (bandLimitState, 1.0e-8f);
        EffectMath::snapToZeroInclusive (dampStateA, 1.0e-8f);
        EffectMath::snapToZeroInclusive (dampStateB, 1.0e-8f);

        const auto mid = (yL + yR) * 0.5f;
        if (right != nullptr)
        {
            // Width scales only the difference: yL 0.4 and yR 0.2 at width 0.5 give 0.35 and 0.25,
            // while width 0 puts 0.3 on both sides.
            const auto side = (yL - yR) * 0.5f * width;
            left[i] = mid + side;
            right[i] = mid - side;
        }
        else
        {
            left[i] = mid;
        }
    }
}
