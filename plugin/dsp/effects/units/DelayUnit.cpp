/*
 * Writes only the echoes to the output: each sample is read from a delay ring, passed through a
 * low cut and a high cut, and fed back into the ring together with the dry input. process settles
 * the cutoffs for the block, then walks it in spans that stop at the ring's end and runs the
 * channels in pairs. prepare comes first; snapToTargets then skips the glides and hands the
 * cutoffs to the filters. The ring position is shared by all channels, while filter states are
 * kept per channel.
 */
#include "plugin/dsp/effects/units/DelayUnit.h"

#include "plugin/dsp/effects/EffectMath.h"

#include <algorithm>
#include <cmath>

void DelayUnit::prepare (const juce::dsp::ProcessSpec& spec, bool withLine)
{
    sampleRate = spec.sampleRate;
    channels = (int) spec.numChannels;

    // Two seconds plus one maximum block: 96512 samples at 48 kHz with blocks of 512.
    line.reshape ({ channels, (int) spec.maximumBlockSize + (int) (2.0 * sampleRate) });
    if (withLine)
        line.make();

    for (auto* filter : { &lowCut, &highCut })
    {
        filter->prepare (sampleRate, channels);
        filter->setResonance (1.0f / std::sqrt (2.0f));
    }

    const auto ramp = (int) std::floor ((double) 0.05f * sampleRate);
    // Giving a smoother a new ramp length also puts it on its target, ending any glide in
    // progress.
    for (auto* smoother : { &delayTime, &lowCutHz, &highCutHz })
        smoother->reset (ramp);
}

void DelayUnit::reset() noexcept
{
    // Clears the sound but leaves the smoothers alone, so a glide in progress goes on.
    if (auto* held = line.get())
        held->reset();
    lowCut.reset();
    highCut.reset();
}

void DelayUnit::setTargets (float delaySamples, float lowCutTarget, float highCutTarget) noexcept
{
    delayTime.setTargetValue (delaySamples);
    lowCutHz.setTargetValue (lowCutTarget);
    highCutHz.setTargetValue (highCutTarget);
}

void DelayUnit::snapToTargets() noexcept
{
    for (auto* smoother : { &delayTime, &lowCutHz, &highCutHz })
        smoother->setCurrentAndTargetValue (smoother->getTargetValue());
    lowCut.setCutoffFrequency (lowCutHz.getCurrentValue());
    highCut.setCutoffFrequency (highCutHz.getCurrentValue());
}

void DelayUnit::process (const juce::dsp::AudioBlock<const float>& dry, const juce::dsp::AudioBlock<float>& out) noexcept
{
    const auto numSamples = (int) out.getNumSamples();
    const auto numChannels = std::min ({ (int) out.getNumChannels(), (int) dry.getNumChannels(), channels });
    if (! line.take())
    {
        out.clear();
        return;
    }
    auto& delayLine = *line.get();

    // Cutoffs move once per block: the smoothers jump to their value at the block's end and the
    // filters use it throughout. Only the delay time glides per sample.
    lowCutHz.skip (numSamples);
    highCutHz.skip (numSamples);
    // A cut resting at the end of its range is left out. At 48 kHz the high cut drops out from
    // 19980 Hz upwards, at 44.1 kHz from about 19825 Hz. While its cutoff still glides a cut stays
    // in.
    const bool lowActive = lowCutHz.isSmoothing() || lowCutHz.getCurrentValue() > 20.01f;
    const bool highActive = highCutHz.isSmoothing()
                            || highCutHz.getCurrentValue() < (float) std::min (0.45 * sampleRate, 20000.0) * 0.999f;

    // A cut that is left out is also emptied, so it starts from silence when it comes back instead
    // of releasing old state.
    if (lowActive)
        lowCut.setCutoffFrequency (lowCutHz.getCurrentValue());
    else
        lowCut.reset();
    if (highActive)
        highCut.setCutoffFrequency (highCutHz.getCurrentValue());
    else
        highCut.reset();

    // Fixed for the whole block; if the glide ends midway, the smoother keeps returning its
    // target.
    const bool gliding = delayTime.isSmoothing();
    const auto steadyTap = delayLine.tapFor (delayTime.getTargetValue());
    const Cuts cuts { lowActive, highActive };

    for (int start = 0; start < numSamples;)
    {
        const auto span = std::min ({ numSamples - start, delayLine.samplesBeforeWrap(), (int) glideTaps.size() });
        if (gliding)
            for (int i = 0; i < span; ++i)
                glideTaps[(size_t) i] = delayLine.tapFor (delayTime.getNextValue());
        // A stride of 0 reads the one steady tap again and again, a stride of 1 walks the glide
        // taps, so the inner loop needs no branch.
        const Taps taps { gliding ? glideTaps.data() : &steadyTap, gliding ? 1 : 0 };

        int ch = 0;
        for (; ch + 1 < numChannels; ch += 2)
            runChannels<2> (dry, out, ch, start, span, taps, cuts);
        if (ch < numChannels)
            runChannels<1> (dry, out, ch, start, span, taps, cuts);

        // Moved on only once every channel has used this span, as they all read and write the same
        // slots.
        delayLine.advance (span);
        start += span;
    }

    if (lowActive)
        lowCut.snapToZero();
    if (highActive)
        highCut.snapToZero();
}

template <int pairWidth>
void DelayUnit::runChannels (const juce::dsp::AudioBlock<const float>& dry, const juce::dsp::AudioBlock<float>& out,
                             int firstChannel, int start, int numSamples, Taps taps, Cuts cuts) noexcept
{
    static_assert (pairWidth == 1 || pairWidth == 2);
    // For a single channel both entries are the same channel. Its second lane is computed but
    // neither written to the ring or output nor meant to be stored, which is why the width goes
    // along to storePairLanes.
    const int channel[2] = { firstChannel, firstChannel + pairWidth - 1 };
    auto& delayLine = *line.get();
    ModulatedDelayLine::Ring ring[2] = { delayLine.ring (channel[0]), delayLine.ring (channel[1]) };
    const float* in[2] = { dry.getChannelPointer ((size_t) channel[0]) + start,
                           dry.getChannelPointer ((size_t) channel[1]) + start };
    float* echo[2] = { out.getChannelPointer ((size_t) channel[0]) + start,
                       out.getChannelPointer ((size_t) channel[1]) + start };

    // The cuts run on the pair's channels in the lanes of one vector each, their states in
    // locals: the ring writes go through float pointers, which would otherwise make the compiler
    // reload and store the filters' states every sample.
    using Vec = CascadeLanes::Vec;
    auto low = lowCut.pairLanes (channel[0], channel[1]);
    auto high = highCut.pairLanes (channel[0], channel[1]);

    const auto firstSlot = delayLine.position();
    const auto* tapAt = taps.first;
    for (int i = 0; i < numSamples; ++i, tapAt += taps.stride)
    {
        const auto tap = *tapAt;
        const auto slot = firstSlot + i;
        Vec r {};
        // The echo is read before this slot is written, so it holds only earlier input.
        for (int c = 0; c < pairWidth; ++c)
            r[c] = ring[c].read (slot, tap);
        Vec yHP, yBP, yLP;
        if (cuts.low)
        {
            TptFilter::tickAll (low.s1, low.s2, low.g, low.gR2, low.h, r, yHP, yBP, yLP);
            r = yHP;
        }
        if (cuts.high)
        {
            TptFilter::tickAll (high.s1, high.s2, high.g, high.gR2, high.h, r, yHP, yBP, yLP);
            r = yLP;
        }
        for (int c = 0; c < pairWidth; ++c)
        {
            // The feedback is taken after the cuts, so each repeat is filtered once more than the
            // one before. The dry sample is read before the echo is written, so a channel may
            // share its memory between dry and out.
            ring[c].write (slot, r[c] * feedback + in[c][i]);
            echo[c][i] = r[c];
        }
    }

    lowCut.storePairLanes (low, firstChannel, pairWidth);
    highCut.storePairLanes (high, firstChannel, pairWidth);
}
