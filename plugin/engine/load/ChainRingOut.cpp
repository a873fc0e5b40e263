/*
 * Keeps, for each chain, the length of its current unfed and silent run in samples, and resets the
 * chain once that run covers the delay gap plus a margin. Sound, feeding or a rack change starts
 * the run again from zero, as does forget.
 */
#include "plugin/engine/load/ChainRingOut.h"

#include "plugin/dsp/effects/EffectsChain.h"
#include "plugin/state/effects/EffectTypeTable.h"

#include <cmath>

bool ChainRingOut::afterPass (int index, EffectsChain& chain, const juce::AudioBuffer<float>& output, bool fed,
                              float sampleRate) noexcept
{
    if (index < 0 || index >= numChains)
        return false;
    auto& run = quiet[(size_t) index];
    const auto n = output.getNumSamples();
    if (fed || chain.getRackChangeCountdown() > 0)
    {
        run = 0;
        return false;
    }

    float peak = 0.0f;
    for (int ch = 0; ch < output.getNumChannels(); ++ch)
        peak = std::max (peak, output.getMagnitude (ch, 0, n));
    // Not a number counts as sound: the block render clears and resets on its own.
    if (! (peak < silenceLevel))
    {
        run = 0;
        return false;
    }

    run += n;
    const auto& rack = chain.getRack();
    // With the delay on at 500 ms and 48000 Hz, the run must reach about 26400 samples; with it
    // off, about 2400.
    const auto gapSeconds = (rack.isEnabled (EffectTypes::delay) ? rack.DelayTimeMs * 0.001f : 0.0f) + marginSeconds;
    if ((double) run < std::ceil ((double) gapSeconds * (double) sampleRate))
        return false;

    chain.reset();
    run = 0;
    return true;
}

void ChainRingOut::forget (int index) noexcept
{
    if (index >= 0 && index < numChains)
        quiet[(size_t) index] = 0;
}
