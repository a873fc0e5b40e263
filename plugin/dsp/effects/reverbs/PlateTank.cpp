/*
 * Turns one or two channels into a plate reverb's wet signal, in place, by feeding their mono mix
 * through a band limit and diffusers into two delay halves that feed each other. prepare sizes the
 * lines for the sample rate and must run before process. The setters here only store a value and
 * mark it; process calls update to turn the values into gains and filter coefficients before it
 * renders. Rendering goes in chunks: the input stages fill diffused for the whole chunk, then the
 * tank runs sample by sample and its taps overwrite the block.
 */
#include "plugin/dsp/effects/reverbs/PlateTank.h"

#include "plugin/dsp/effects/EffectMath.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int diffuserLengths[PlateTank::numDiffusers] = { 142, 107, 379, 277 };
constexpr float diffuserCoefficients[PlateTank::numDiffusers] = { 0.75f, 0.75f, 0.625f, 0.625f };
// Seven taps for the left sum, then seven for the right; processChunk picks them by position, so
// the order matters. Each is shorter than the line it is read from, for instance 3627 against the
// first half's 4453 delay, so it stays within that line once both are scaled.
constexpr int tapLengths[PlateTank::numTaps] = { 266, 2974, 1913, 1996, 1990, 187, 1066,
                                                 353, 3627, 1228, 2673, 2111, 335, 121 };
} // namespace

int PlateTank::scaledLength (int referenceLength, double rate) noexcept
{
    // At 44100 Hz a length of 107 becomes 158.55 and rounds to 159. Offset 0 would read a Line's
    // oldest value, not its newest, so no length falls below 1.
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
    // diffused holds maxChunk samples, so a chunk may be no longer. It is 159 at 44100 Hz, where
    // the shortest diffuser sets it, and 256 at 96 kHz, where that diffuser has 345.
    chunkLength = maxChunk;
    for (const auto& diffuser : diffusers)
        chunkLength = std::min (chunkLength, diffuser.length);

    const auto setUpModulated = [this, &scaled] (ModulatedAllpass& allpass, int centre, double excursion, double rate) {
        allpass.centre = (float) scaled (centre);
        allpass.excursion = (float) (excursion * sampleRate / referenceRate);
        allpass.k = -0.7f;
        allpass.lfo.setIncrement (rate / sampleRate);
        // Interpolation reads one sample beyond the longest delay. At 44100 Hz, 672 and 12 become
        // 996 and 17.78, so reads reach offset 1014 in a buffer of 1021.
        allpass.line.allocate ((int) (allpass.centre + allpass.excursion) + 8);
    };
    const auto setUpHalf = [&scaled, &setUpModulated] (Half& half, int centre, double excursion, double rate, int delay1,
                                                       int allpass, int delay2) {
        setUpModulated (half.modulated, centre, excursion, rate);
        half.delay1Length = scaled (delay1);
        half.allpassLength = scaled (allpass);
        half.delay2Length = scaled (delay2);
        half.delay1.allocate (half.delay1Length + 4);
        half.allpass.allocate (half.allpassLength + 4);
        half.delay2.allocate (half.delay2Length + 4);
    };
    setUpHalf (halfA, 672, 12.0, 0.8, 4453, 1800, 3720);
    setUpHalf (halfB, 908, 9.0, 0.63, 4217, 2656, 3163);

    for (int t = 0; t < numTaps; ++t)
        taps[(size_t) t] = scaled (tapLengths[t]);

    // The coefficients depend on the sample rate, so they are worked out anew even if no setter
    // was called.
    update();
    dirty = false;
    reset();
}

// Until process next calls update, getDampingCornerHz still returns the earlier corner.
void PlateTank::setDecay (float value) noexcept { EffectMath::assignMarking (decay, value, dirty); }
void PlateTank::setDamp (float value) noexcept { EffectMath::assignMarking (damp, value, dirty); }
void PlateTank::setHighCut (float hz) noexcept { EffectMath::assignMarking (highCut, hz, dirty); }

void PlateTank::update() noexcept
{
    // Applied twice in each half, to the incoming feedback and after damping. A decay of 0.5 gives
    // 0.64, or about 0.41 per half; a decay of 1 gives 0.98, still below one, so the tail dies
    // away.
    decayGain = decay * 0.68f + 0.3f;
    const auto limit = std::min ((float) (0.45 * sampleRate), highCut);
    // damp moves the corner in equal ratios: 16000 Hz at 0, about 4900 Hz at 0.5, 1500 Hz at 1.
    // With the default high cut, a damp of 0 ends at 8000 Hz.
    dampHz = 16000.0f * std::pow (0.09375f, damp);
    if (dampHz < 1500.0f)
        dampHz = 1500.0f;
    else if (dampHz > limit)
        dampHz = limit;

    dampCoef = (float) (1.0 - std::exp (-EffectMath::twoPi * dampHz / sampleRate));
    bandCoef = (float) (1.0 - std::exp (-EffectMath::twoPi * limit / sampleRate));
}

void PlateTank::reset() noexcept
{
    for (auto& diffuser : diffusers)
        diffuser.line.clear();
    for (auto* half : { &halfA, &halfB })
    {
        for (auto* line : { &half->modulated.line, &half->delay1, &half->allpass, &half->delay2 })
            line->clear();
        half->dampState = 0.0f;
    }
    bandLimitState = 0.0f;
}

float PlateTank::runModulatedAllpass (ModulatedAllpass& allpass, float input) noexcept
{
    const auto s = (float) allpass.lfo.current().sine;
    allpass.lfo.advance();

    const auto m = s * allpass.excursion + allpass.centre;
    const auto whole = (int) m;
    const auto fraction = m - (float) whole;
    const auto a = allpass.line.read (whole);
    // Blending two neighbouring samples lets the delay glide; jumps of a whole sample would be
    // heard as clicks.
    const auto r = a + (allpass.line.read (whole + 1) - a) * fraction;
    const auto w = input + allpass.k * r;
    allpass.line.write (w);
    return r - allpass.k * w;
}

void PlateTank::runHalf (Half& half, float input) noexcept
{
    // delay1 is written before it is read, so its newest value sits at offset 1 and a length of L
    // delays by L - 1 samples. The all-pass below is read first and delays by its full length.
    half.delay1.write (runModulatedAllpass (half.modulated, input));
    half.dampState += (half.delay1.read (half.delay1Length) - half.dampState) * dampCoef;
    const auto in = half.dampState * decayGain;
    const auto r = half.allpass.read (half.allpassLength);
    const auto w = in + 0.5f * r;
    half.allpass.write (w);
    auto out = r - 0.5f * w;
    EffectMath::snapToZeroInclusive (out, 1.0e-8f);
    half.delay2.write (out);
}

int PlateTank::delayLength (int index) const noexcept
{
    const auto& half = index < 2 ? halfA : halfB;
    return index % 2 == 0 ? half.delay1Length : half.delay2Length;
}

void PlateTank::process (const juce::dsp::AudioBlock<float>& block) noexcept
{
    if (block.getNumChannels() == 0)
        return;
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

    for (int start = 0, length = 0; start < numSamples; start += length)
    {
        length = std::min (chunkLength, numSamples - start);
        processChunk (left + start, right != nullptr ? right + start : nullptr, length);
    }
}

void PlateTank::processChunk (float* left, float* right, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        const auto x = right != nullptr ? (left[i] + right[i]) * 0.5f : left[i];
        bandLimitState += (x - bandLimitState) * bandCoef;
        diffused[(size_t) i] = bandLimitState;
        // zeroed per sample, not per block, so block boundaries never change the output
        EffectMath::snapToZeroInclusive (bandLimitState, 1.0e-8f);
    }

    for (auto& diffuser : diffusers)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const auto r = diffuser.line.read (diffuser.length);
            const auto w = diffused[(size_t) i] + diffuser.k * r;
            diffuser.line.write (w);
            diffused[(size_t) i] = r - diffuser.k * w;
        }
    }

    for (int i = 0; i < numSamples; ++i)
    {
        // Both feedback values are read before either half writes, so the order of the two runHalf
        // calls does not affect the result.
        const auto fbA = halfB.delay2.read (halfB.delay2Length);
        const auto fbB = halfA.delay2.read (halfA.delay2Length);
        const auto d = diffused[(size_t) i];

        runHalf (halfA, fbA * decayGain + d);
        runHalf (halfB, fbB * decayGain + d);

        const auto& a = halfA;
        const auto& b = halfB;
        const auto yL = 0.6f * (b.delay1.read (taps[0]) + b.delay1.read (taps[1]) - b.allpass.read (taps[2])
                                + b.delay2.read (taps[3]) - a.delay1.read (taps[4]) - a.allpass.read (taps[5])
                                - a.delay2.read (taps[6]));
        const auto yR = 0.6f * (a.delay1.read (taps[7]) + a.delay1.read (taps[8]) - a.allpass.read (taps[9])
                                + a.delay2.read (taps[10]) - b.delay1.read (taps[11]) - b.allpass.read (taps[12])
                                - b.delay2.read (taps[13]));

        EffectMath::snapToZeroInclusive (halfA.dampState, 1.0e-8f);
        EffectMath::snapToZeroInclusive (halfB.dampState, 1.0e-8f);

        const auto mid = (yL + yR) * 0.5f;
        if (right != nullptr)
        {
            // width scales only the difference: with yL 0.6 and yR 0.2, a width of 1 gives back
            // 0.6 and 0.2, while 0 puts their mean of 0.4 on both sides.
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
