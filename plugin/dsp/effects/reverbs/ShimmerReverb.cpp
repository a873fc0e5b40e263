/*
 * Mixes a pitch-shifted copy of the tank's earlier output into the input, runs the sum through the
 * tank in place and stores its low-passed mono mix for later calls. Setters leave the coefficients
 * alone; the next process call updates them. Both line positions advance by n per call, so they
 * agree whenever a call starts. prepare must come first, as it sizes the line.
 */
#include "plugin/dsp/effects/reverbs/ShimmerReverb.h"

#include "plugin/dsp/effects/EffectMath.h"

#include <algorithm>
#include <cmath>

void ShimmerReverb::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    tank.prepare (sampleRate);
    tank.setWidth (1.0f);

    window = std::max ((int) std::llrint (0.06 * sampleRate), 1);
    span = std::max ((int) std::llrint (0.1 * sampleRate), 2);
    // At 48 kHz the window is 2880 samples and a chunk 2876. The cubic read also takes one sample
    // newer than its delay, so a full chunk's last sample reads no later than 4 samples before the
    // chunk began.
    chunk = std::max (window - 4, 1);
    shiftLine.assign ((size_t) (window + span + 12), 0.0f);
    writeIndex = readPosition = 0;

    const auto rampSamples = (int) std::floor (0.05 * sampleRate);
    ratio.reset (rampSamples);
    level.reset (rampSamples);
    update();
    ratio.setCurrentAndTargetValue (ratio.getTargetValue());
    level.setCurrentAndTargetValue (level.getTargetValue());
    dirty = false;
    reset();
}

void ShimmerReverb::setShift (int semitones) noexcept { EffectMath::assignMarking (shift, semitones, dirty); }
void ShimmerReverb::setAmount (float value) noexcept { EffectMath::assignMarking (amount, value, dirty); }
void ShimmerReverb::setDecay (float value) noexcept { EffectMath::assignMarking (decay, value, dirty); }
void ShimmerReverb::setDamp (float value) noexcept { EffectMath::assignMarking (damp, value, dirty); }
void ShimmerReverb::setLowCut (float hz) noexcept { EffectMath::assignMarking (lowCut, hz, dirty); }
void ShimmerReverb::setHighCut (float hz) noexcept { EffectMath::assignMarking (highCut, hz, dirty); }

void ShimmerReverb::update() noexcept
{
    const auto ratioTarget = std::pow (2.0f, (float) shift / 12.0f);
    ratio.setTargetValue (ratioTarget);

    const auto tankDecay = EffectMath::clampValue (decay * 0.65f + 0.25f, 0.0f, 1.0f);
    tank.setDecay (tankDecay);
    tank.setDamp (EffectMath::clampValue (damp, 0.0f, 1.0f));
    tank.setHighCut (EffectMath::clampValue (highCut, 1500.0f, 20000.0f));

    // A longer tank decay lowers the loop gain. The defaults give tankDecay 0.64, g about 0.29 and
    // a level of about 0.15.
    const auto g = std::pow (tankDecay * 0.68f + 0.3f, 4.0f);
    level.setTargetValue (std::min (0.425f * std::max (1.0f - g, 0.05f), 1.0f) * amount);

    // Lowers the corner for upward shifts, leaving room for the rise in pitch. At 48 kHz, an
    // octave up and the default high cut give min (10800, 21600, 16000) = 10800 Hz.
    const auto top = (float) (0.45 * sampleRate);
    feedbackHz = std::min ({ top / std::max (ratioTarget, 1.0f), top, 2.0f * highCut });
    feedbackCoef = (float) (1.0 - std::exp (-EffectMath::twoPi * feedbackHz / sampleRate));
    const auto highPassHz = std::min (top, std::max (30.0f, lowCut));
    highPassCoef = (float) (1.0 - std::exp (-EffectMath::twoPi * highPassHz / sampleRate));
}

// Leaves the ramps alone; fresh makes the next process call snap them to the settings in force by
// then.
void ShimmerReverb::reset() noexcept
{
    tank.reset();
    std::fill (shiftLine.begin(), shiftLine.end(), 0.0f);
    writeIndex = readPosition = 0;
    highPassState = grainPhase = feedbackState = 0.0f;
    fresh = true;
}

float ShimmerReverb::readShifted (float samplesBehind) const noexcept
{
    const auto size = (int) shiftLine.size();
    const auto whole = (int) samplesBehind;
    const auto f = samplesBehind - (float) whole;

    const auto at = [this, size] (int index) {
        index %= size;
        if (index < 0)
            index += size;
        return shiftLine[(size_t) index];
    };

    // f runs from q towards the older sample q - 1: 0 gives exactly y1, 1 would give y2.
    const auto q = readPosition - whole;
    const auto y0 = at (q + 1), y1 = at (q), y2 = at (q - 1), y3 = at (q - 2);
    return ((y0 - 2.5f * y1 + 2.0f * y2 - 0.5f * y3 + (1.5f * (y1 - y2) + 0.5f * (y3 - y0)) * f) * f
            + 0.5f * (y2 - y0)) * f + y1;
}

void ShimmerReverb::process (float* left, float* right, int numChannels, int start, int n) noexcept
{
    if (dirty || fresh)
    {
        update();
        dirty = false;
        if (fresh)
        {
            ratio.setCurrentAndTargetValue (ratio.getTargetValue());
            level.setCurrentAndTargetValue (level.getTargetValue());
            fresh = false;
        }
    }

    float* l = left + start;
    float* r = (numChannels > 1 && right != nullptr) ? right + start : nullptr;
    const auto size = (int) shiftLine.size();

    for (int i = 0; i < n; ++i)
    {
        const auto currentRatio = ratio.getNextValue();
        const auto lv = level.getNextValue();
        const auto c = grainPhase;
        auto c2 = c + 0.5f;
        if (c2 >= 1.0f)
            c2 -= 1.0f;
        // The two taps sit half a span apart. Each has zero weight where its own phase wraps,
        // which hides the jump in its delay.
        const auto t = 0.5f - 0.5f * std::cos ((float) EffectMath::twoPi * c);

        const auto u = readShifted (c2 * (float) span + (float) window) * (1.0f - t)
                       + readShifted (c * (float) span + (float) window) * t;
        highPassState += (u - highPassState) * highPassCoef;
        const auto s = std::tanh ((u - highPassState) / 1.5f) * 1.5f * lv;
        EffectMath::snapToZeroInclusive (highPassState, 1.0e-8f);
        l[i] += s;
        if (r != nullptr)
            r[i] += s;

        // The delay changes by 1 - ratio per sample, so the tap moves through the line at ratio.
        // An octave up (ratio 2) shortens it by one sample each time and wraps after span samples.
        grainPhase += (1.0f - currentRatio) / (float) span;
        if (grainPhase >= 1.0f)
            grainPhase -= 1.0f;
        else if (grainPhase < 0.0f)
            grainPhase += 1.0f;

        if (++readPosition >= size)
            readPosition = 0;
    }

    tank.process (l, r, n);

    for (int i = 0; i < n; ++i)
    {
        const auto m = r != nullptr ? (l[i] + r[i]) * 0.5f : l[i];
        feedbackState += (m - feedbackState) * feedbackCoef;
        EffectMath::snapToZeroInclusive (feedbackState, 1.0e-8f);
        shiftLine[(size_t) writeIndex] = feedbackState;
        if (++writeIndex >= size)
            writeIndex = 0;
    }
}
