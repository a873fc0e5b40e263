/*
 * Splits each block into chunks no longer than the prepared size, works out one delay tap per
 * sample for the whole chunk, then runs the channels through the delay line with those shared
 * taps. Gains come from per-sample buffers while any of them ramps and from plain constants
 * otherwise, chosen at compile time by a template flag. The setters store plain values and, except
 * for the centre delay, pass them on as smoothing targets through update. Sweep phase, ring
 * position and each channel's last feedback value carry over between chunks and blocks.
 */
#include "plugin/dsp/effects/units/ChorusUnit.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float sweepMilliseconds = 20.0f;   // delay swing at full depth and full sweep
constexpr float depthScale = 0.5f;
constexpr float longestCentreMilliseconds = 100.0f;
constexpr double smoothingSeconds = 0.05;
constexpr auto pi = juce::MathConstants<float>::pi;
constexpr auto twoPi = juce::MathConstants<float>::twoPi;
} // namespace

void ChorusUnit::setRate (float hz) noexcept
{
    rate = hz;
    update();
}

void ChorusUnit::setDepth (float newDepth) noexcept
{
    depth = newDepth;
    update();
}

void ChorusUnit::setCentreDelay (float milliseconds) noexcept
{
    // The centre delay has no smoother: the next chunk reads it directly, so a change moves the
    // taps in one jump. The upper limit keeps it within the length reserved in prepare.
    centreDelay = std::clamp (milliseconds, 1.0f, longestCentreMilliseconds);
}

void ChorusUnit::setFeedback (float gain) noexcept
{
    feedback = gain;
    update();
}

void ChorusUnit::setMix (float wetProportion) noexcept
{
    mix = wetProportion;
    update();
}

void ChorusUnit::update() noexcept
{
    frequency.setTargetValue (rate);
    // Full depth becomes 0.5, which swings the delay by 10 ms either way.
    sweepDepth.setTargetValue (depth * depthScale);
    feedbackGain.setTargetValue (feedback);
    const auto wetProportion = std::clamp (mix, 0.0f, 1.0f);
    dryGain.setTargetValue (1.0f - wetProportion);
    wetGain.setTargetValue (wetProportion);
}

void ChorusUnit::prepare (const juce::dsp::ProcessSpec& spec, bool withLine)
{
    sampleRate = spec.sampleRate;
    sampleRateAsFloat = (float) sampleRate;
    maxBlockSize = std::max (1, (int) spec.maximumBlockSize);
    const auto channels = std::max (1, (int) spec.numChannels);

    const auto longestMilliseconds = sweepMilliseconds * depthScale + longestCentreMilliseconds;
    // Room for the longest centre plus the largest swing at a depth of 1: 110 ms, or 5280 samples
    // at 48 kHz.
    line.reshape ({ channels, (int) std::ceil (longestMilliseconds * sampleRate / 1000.0) });
    if (withLine)
        line.make();

    taps.assign ((size_t) maxBlockSize, {});
    for (auto* gains : { &feedbacks, &dries, &wets })
        gains->assign ((size_t) maxBlockSize, 0.0f);
    lastOutput.assign ((size_t) channels, 0.0f);

    // The order matters: resetting a smoother makes it jump to its target, so the targets must
    // already hold the current settings or playback would start with a ramp.
    update();
    reset();
}

void ChorusUnit::reset() noexcept
{
    std::fill (lastOutput.begin(), lastOutput.end(), 0.0f);
    if (auto* held = line.get())
        held->reset();
    phase = 0.0f;
    // the sweep's own clock counts in single precision
    frequency.reset ((double) sampleRateAsFloat, smoothingSeconds);
    for (auto* gain : { &sweepDepth, &feedbackGain, &dryGain, &wetGain })
        gain->reset (sampleRate, smoothingSeconds);
}

void ChorusUnit::fillGains (Smoothed& gain, float* destination, int numSamples) noexcept
{
    if (! gain.isSmoothing())
    {
        std::fill (destination, destination + numSamples, gain.getTargetValue());
        return;
    }
    for (int i = 0; i < numSamples; ++i)
        destination[i] = gain.getNextValue();
}

void ChorusUnit::prepareSamples (const ModulatedDelayLine& delayLine, int numSamples, bool rampingGains) noexcept
{
    const auto baseIncrement = twoPi / sampleRateAsFloat;
    // If either one ramps, both are stepped per sample; a settled smoother just returns its
    // target.
    const bool ramping = frequency.isSmoothing() || sweepDepth.isSmoothing();
    const auto steadyIncrement = baseIncrement * frequency.getTargetValue();
    const auto steadyDepth = sweepDepth.getTargetValue();

    for (int i = 0; i < numSamples; ++i)
    {
        const auto increment = ramping ? baseIncrement * frequency.getNextValue() : steadyIncrement;
        const auto scale = ramping ? sweepDepth.getNextValue() : steadyDepth;

        // The half-turn offset makes this minus the sine of the phase, so from a reset the delay
        // first gets shorter.
        const auto sweep = std::sin (phase - pi) * scale;
        auto next = phase + increment;
        while (next >= twoPi)
            next -= twoPi;
        phase = next;

        // With the default centre of 7 ms and full depth the sweep asks for -3 to 17 ms; the floor
        // turns everything below 1 ms into 1 ms, so the tap stays behind the sample being written.
        const auto milliseconds = std::max (1.0f, sweepMilliseconds * sweep + centreDelay);
        taps[(size_t) i] = delayLine.tapFor ((float) (milliseconds * sampleRate / 1000.0));
    }

    if (rampingGains)
    {
        fillGains (feedbackGain, feedbacks.data(), numSamples);
        fillGains (wetGain, wets.data(), numSamples);
        fillGains (dryGain, dries.data(), numSamples);
    }
}

template <int pairWidth, bool rampingGains>
void ChorusUnit::runChannels (ModulatedDelayLine& delayLine, const juce::dsp::AudioBlock<float>& block,
                              size_t firstChannel, int blockOffset, int sampleOffset, int numSamples) noexcept
{
    static_assert (pairWidth == 1 || pairWidth == 2);
    // For a width of 1 this is the first channel again; the second set of pointers is then valid
    // but unused.
    const auto second = firstChannel + (size_t) pairWidth - 1;
    auto ring0 = delayLine.ring ((int) firstChannel);
    auto ring1 = delayLine.ring ((int) second);
    auto* io0 = block.getChannelPointer (firstChannel) + blockOffset;
    auto* io1 = block.getChannelPointer (second) + blockOffset;
    auto last0 = lastOutput[firstChannel];
    auto last1 = lastOutput[second];

    const auto firstSlot = delayLine.position();
    const auto* tapAt = taps.data() + sampleOffset;
    const auto* feedbackAt = feedbacks.data() + sampleOffset;
    const auto* wetAt = wets.data() + sampleOffset;
    const auto* dryAt = dries.data() + sampleOffset;
    const auto steadyFeedback = feedbackGain.getTargetValue();
    const auto steadyWet = wetGain.getTargetValue();
    const auto steadyDry = dryGain.getTargetValue();

    for (int i = 0; i < numSamples; ++i)
    {
        const auto tap = tapAt[i];
        const auto slot = firstSlot + i;
        const auto fb = rampingGains ? feedbackAt[i] : steadyFeedback;
        const auto wet = rampingGains ? wetAt[i] : steadyWet;
        const auto dryMix = rampingGains ? dryAt[i] : steadyDry;

        const auto x0 = io0[i];
        // Feedback is subtracted, so a positive gain returns each repeat with its sign flipped.
        // The input was copied to x0 before this point because the output overwrites it in place.
        ring0.write (slot, x0 - last0);
        const auto y0 = ring0.read (slot, tap);
        last0 = y0 * fb;
        io0[i] = y0 * wet + x0 * dryMix;

        if constexpr (pairWidth == 2)
        {
            const auto x1 = io1[i];
            ring1.write (slot, x1 - last1);
            const auto y1 = ring1.read (slot, tap);
            last1 = y1 * fb;
            io1[i] = y1 * wet + x1 * dryMix;
        }
    }

    // A chunk may be cut in two at the ring's end, so the feedback value has to survive into the
    // next run.
    lastOutput[firstChannel] = last0;
    if constexpr (pairWidth == 2)
        lastOutput[second] = last1;
}

template <bool rampingGains>
void ChorusUnit::runAllChannels (ModulatedDelayLine& delayLine, const juce::dsp::AudioBlock<float>& block,
                                 size_t numChannels, int blockOffset, int sampleOffset, int numSamples) noexcept
{
    size_t ch = 0;
    // Three channels run as one pair and one single.
    for (; ch + 1 < numChannels; ch += 2)
        runChannels<2, rampingGains> (delayLine, block, ch, blockOffset, sampleOffset, numSamples);
    if (ch < numChannels)
        runChannels<1, rampingGains> (delayLine, block, ch, blockOffset, sampleOffset, numSamples);
}

void ChorusUnit::process (const juce::dsp::AudioBlock<float>& block) noexcept
{
    if (taps.empty())
        return; // not prepared
    if (! line.take())
    {
        block.clear();
        return;
    }
    auto* delayLine = line.get();

    const auto numChannels = std::min (block.getNumChannels(), (size_t) delayLine->getNumChannels());
    const auto total = (int) block.getNumSamples();

    // Longer blocks than prepared are allowed: the taps and gain buffers hold maxBlockSize entries
    // and are refilled for each chunk.
    for (int chunkStart = 0; chunkStart < total; chunkStart += maxBlockSize)
    {
        const auto chunk = std::min (maxBlockSize, total - chunkStart);
        // Decided before the buffers are filled, because filling may finish the ramp; the chunk
        // must still use the buffered values up to the target.
        const bool rampingGains = feedbackGain.isSmoothing() || wetGain.isSmoothing() || dryGain.isSmoothing();
        prepareSamples (*delayLine, chunk, rampingGains);

        for (int done = 0; done < chunk;)
        {
            // Stopping at the ring's end lets the inner loop count slots upwards without a wrap
            // test. The taps go by the offset in the chunk, the audio by the offset in the block.
            const auto run = std::min (chunk - done, delayLine->samplesBeforeWrap());
            if (rampingGains)
                runAllChannels<true> (*delayLine, block, numChannels, chunkStart + done, done, run);
            else
                runAllChannels<false> (*delayLine, block, numChannels, chunkStart + done, done, run);
            // The position moves only after all channels have run, since each of them starts from
            // the same slot.
            delayLine->advance (run);
            done += run;
        }
    }
}
