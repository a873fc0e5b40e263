/*
 * Runs a reverb in place on one or two channels: the scaled input feeds a bank of parallel damped
 * combs per channel, whose sum passes through all-passes in series before being mixed with the dry
 * signal. All delay lines share one storage block, and each line keeps its own offset, size and
 * index. Work goes in chunks no longer than the shortest line, so a chunk's delayed samples can be
 * gathered into an interleaved table, processed four combs at a time, and scattered back.
 * Preparing sets the line sizes and chunk limit that processing relies on.
 */
#include "plugin/dsp/effects/HallTank.h"

#include <algorithm>
#include <cstring>

namespace
{
typedef float Float4 __attribute__ ((vector_size (16)));

// Copying through memcpy means the source needs no 16-byte alignment and no pointer cast that
// would break aliasing rules.
Float4 load4 (const float* source) noexcept
{
    Float4 v;
    std::memcpy (&v, source, sizeof v);
    return v;
}

void store4 (float* destination, Float4 v) noexcept { std::memcpy (destination, &v, sizeof v); }

Float4 splat (float x) noexcept { return Float4 { x, x, x, x }; }

// Adding and taking away a large offset flushes values that would decay into denormals; on the
// processors where the framework reverb does this, so must we, or the tails part ways.
template <typename Value>
inline Value flushTiny (Value x, Value offset) noexcept
{
   #if JUCE_INTEL
    // Near 0.1 a float cannot resolve something like 1e-20, so the sum rounds to 0.1 and the
    // subtraction leaves exactly 0. The two steps must stay separate: a compiler allowed to
    // reassociate floats would cancel them.
    x += offset;
    x -= offset;
   #else
    juce::ignoreUnused (offset);
   #endif
    return x;
}

constexpr int referenceRate = 44100;
// Extra samples, at referenceRate, on every second-channel line, so the two channels' echoes fall
// at different times.
constexpr int stereoSpread = 23;
constexpr short combTunings[HallTank::numCombs] = { 1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617 };
constexpr short allPassTunings[HallTank::numAllPasses] = { 556, 441, 341, 225 };
// One row of taps holds a sample from each comb of both channels. Mono keeps the same stride and
// leaves the second half of the row unused.
constexpr int tapStride = 2 * HallTank::numCombs;
} // namespace

HallTank::HallTank()
{
    // Targets are set before prepare, whose ramp reset then starts from these values instead of
    // gliding towards them.
    setParameters (Parameters());
    prepare (referenceRate);
}

void HallTank::prepare (double sampleRate)
{
    const auto rate = (int) sampleRate;
    int total = 0;
    int shortest = chunkLength;
    const auto place = [&] (Line& line, int tuning)
    {
        // Integer division rounds down: 1116 at 48000 becomes 1214. The floor of 1 keeps a line
        // from being empty at very low rates.
        line.size = std::max (1, (rate * tuning) / referenceRate);
        line.offset = total;
        total += line.size;
        shortest = std::min (shortest, line.size);
    };

    for (int c = 0; c < numCombs; ++c)
    {
        place (combs[0][c], combTunings[c]);
        place (combs[1][c], combTunings[c] + stereoSpread);
    }
    for (int a = 0; a < numAllPasses; ++a)
    {
        place (allPasses[0][a], allPassTunings[a]);
        place (allPasses[1][a], allPassTunings[a] + stereoSpread);
    }

    // Allocates only when the total length changes; the reset below zeroes the contents in either
    // case.
    if (storage.size() != (size_t) total)
        storage.assign ((size_t) total, 0.0f);
    // A chunk longer than a line would need samples that the same chunk has yet to write, and
    // could wrap more than once. At 44100 the shortest line is 225 samples, so that caps the chunk
    // even if chunkLength is larger.
    longestChunk = shortest;
    reset();

    for (auto* ramp : { &damping, &feedback, &dryGain, &wetGain1, &wetGain2 })
        ramp->reset (sampleRate, 0.01);
}

void HallTank::setParameters (const Parameters& newParameters) noexcept
{
    const auto wet = newParameters.wetLevel * 3.0f;
    dryGain.setTargetValue (newParameters.dryLevel * 2.0f);
    // The two wet gains add up to wet. Width 1 gives wet and 0, keeping the channels apart; width
    // 0 gives half each, so both sides carry the same wet signal.
    wetGain1.setTargetValue (0.5f * wet * (1.0f + newParameters.width));
    wetGain2.setTargetValue (0.5f * wet * (1.0f - newParameters.width));

    // Frozen, the combs neither take input nor lose anything.
    const auto frozen = newParameters.freezeMode >= 0.5f;
    // Not ramped, unlike the other settings: the new gain applies in full from the next chunk.
    inputGain = frozen ? 0.0f : 0.015f;
    parameters = newParameters;
    damping.setTargetValue (frozen ? 0.0f : newParameters.damping * 0.4f);
    // Room sizes from 0 to 1 map to 0.7 to 0.98, below 1 so the tail decays; 0.5 gives 0.84.
    feedback.setTargetValue (frozen ? 1.0f : newParameters.roomSize * 0.28f + 0.7f);
}

void HallTank::reset() noexcept
{
    std::fill (storage.begin(), storage.end(), 0.0f);
    std::fill (std::begin (combMemory), std::end (combMemory), 0.0f);
    for (auto& channel : combs)
        for (auto& line : channel)
            line.index = 0;
    for (auto& channel : allPasses)
        for (auto& line : channel)
            line.index = 0;
}

void HallTank::process (const juce::dsp::AudioBlock<float>& block) noexcept
{
    const auto numSamples = (int) block.getNumSamples();
    // Blocks with any other channel count are left untouched.
    if (block.getNumChannels() == 1)
        processMono (block.getChannelPointer (0), numSamples);
    else if (block.getNumChannels() == 2)
        processStereo (block.getChannelPointer (0), block.getChannelPointer (1), numSamples);
}

void HallTank::processMono (float* samples, int numSamples) noexcept
{
    for (int start = 0; start < numSamples; start += longestChunk)
    {
        float* channels[] = { samples + start };
        processChunk<1> (channels, std::min (longestChunk, numSamples - start));
    }
}

void HallTank::processStereo (float* left, float* right, int numSamples) noexcept
{
    for (int start = 0; start < numSamples; start += longestChunk)
    {
        float* channels[] = { left + start, right + start };
        processChunk<2> (channels, std::min (longestChunk, numSamples - start));
    }
}

// Copies a comb's next delayed samples into its lane of taps, oldest first, without moving the
// index. With size 1116, index 1000 and 225 samples, 116 come from the end of the line and 109
// from its start.
void HallTank::gatherComb (const Line& line, int lane, int numSamples) noexcept
{
    const auto* buffer = storage.data() + line.offset;
    const auto first = std::min (numSamples, line.size - line.index);
    auto* destination = taps + lane;
    for (int k = 0; k < first; ++k)
        destination[k * tapStride] = buffer[line.index + k];
    destination += first * tapStride;
    for (int k = 0; k < numSamples - first; ++k)
        destination[k * tapStride] = buffer[k];
}

// Writes back over exactly the cells gatherComb read, which is why the index moves only here,
// after both copies. In the same example it goes from 1000 to 1225 and wraps to 109; one
// subtraction is enough because a chunk is no longer than the line.
void HallTank::scatterComb (Line& line, int lane, int numSamples) noexcept
{
    auto* buffer = storage.data() + line.offset;
    const auto first = std::min (numSamples, line.size - line.index);
    const auto* source = taps + lane;
    for (int k = 0; k < first; ++k)
        buffer[line.index + k] = source[k * tapStride];
    source += first * tapStride;
    for (int k = 0; k < numSamples - first; ++k)
        buffer[k] = source[k * tapStride];

    line.index += numSamples;
    if (line.index >= line.size)
        line.index -= line.size;
}

void HallTank::runAllPass (Line& line, float* signal, int numSamples) noexcept
{
    const auto pass = [] (float* buffer, float* x, int count) noexcept
    {
        for (int k = 0; k < count; ++k)
        {
            // The old value is taken before its cell is overwritten, since both the stored value
            // and the output need it. A held 0.4 with input 0.2 stores 0.4 and outputs 0.2.
            const auto held = buffer[k];
            const auto in = x[k];
            buffer[k] = flushTiny (in + held * 0.5f, 0.1f);
            x[k] = held - in;
        }
    };

    auto* buffer = storage.data() + line.offset;
    const auto first = std::min (numSamples, line.size - line.index);
    pass (buffer + line.index, signal, first);
    pass (buffer, signal + first, numSamples - first);

    line.index += numSamples;
    if (line.index >= line.size)
        line.index -= line.size;
}

// Turns each row of taps from comb outputs into the values to be stored next. The ramping flag is
// a template argument, so the choice between per-sample and fixed settings costs nothing inside
// the loop.
template <int numChannels, bool ramping>
void HallTank::runCombs (int numSamples) noexcept
{
    constexpr int vectors = numChannels * numCombs / lanes;
    Float4 memory[vectors];
    // The damping filter states live in locals during the loop and must be stored back afterwards,
    // or the next chunk would resume from old values.
    for (int v = 0; v < vectors; ++v)
        memory[v] = load4 (combMemory + v * lanes);

    const auto offset = splat (0.1f);
    const auto steadyDamp = damping.getTargetValue();
    const auto steadyFeedback = feedback.getTargetValue();

    for (int i = 0; i < numSamples; ++i)
    {
        const auto damp = ramping ? dampRamp[i] : steadyDamp;
        const auto keep = splat (1.0f - damp), fade = splat (damp);
        const auto loop = splat (ramping ? feedbackRamp[i] : steadyFeedback);
        const auto in = splat (input[i]);
        auto* row = taps + i * tapStride;

        // Summing has to come first, because the vector loop below overwrites this row with
        // feedback values.
        for (int ch = 0; ch < numChannels; ++ch)
        {
            auto sum = 0.0f;
            for (int c = 0; c < numCombs; ++c)
                sum += row[ch * numCombs + c];
            sums[ch][i] = sum;
        }

        for (int v = 0; v < vectors; ++v)
        {
            const auto out = load4 (row + v * lanes);
            // One-pole low-pass in the feedback path. With damp 0.2, feedback 0.84, no input and a
            // cleared state, an output of 1 leaves 0.8 in memory and sends 0.672 back into the
            // line.
            memory[v] = flushTiny (out * keep + memory[v] * fade, offset);
            store4 (row + v * lanes, flushTiny (in + memory[v] * loop, offset));
        }
    }

    for (int v = 0; v < vectors; ++v)
        store4 (combMemory + v * lanes, memory[v]);
}

template <int numChannels>
void HallTank::processChunk (float* const* channels, int numSamples) noexcept
{
    // The input is captured before the mix at the end overwrites the same buffers.
    for (int i = 0; i < numSamples; ++i)
        input[i] = (numChannels == 2 ? channels[0][i] + channels[1][i] : channels[0][i]) * inputGain;

    // If either value is moving, both are advanced for every sample, so the two arrays stay
    // aligned with the chunk.
    const auto ramping = damping.isSmoothing() || feedback.isSmoothing();
    if (ramping)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            dampRamp[i] = damping.getNextValue();
            feedbackRamp[i] = feedback.getNextValue();
        }
    }

    for (int ch = 0; ch < numChannels; ++ch)
        for (int c = 0; c < numCombs; ++c)
            gatherComb (combs[ch][c], ch * numCombs + c, numSamples);

    if (ramping)
        runCombs<numChannels, true> (numSamples);
    else
        runCombs<numChannels, false> (numSamples);

    for (int ch = 0; ch < numChannels; ++ch)
        for (int c = 0; c < numCombs; ++c)
            scatterComb (combs[ch][c], ch * numCombs + c, numSamples);

    for (int ch = 0; ch < numChannels; ++ch)
        for (auto& line : allPasses[ch])
            runAllPass (line, sums[ch], numSamples);

    const auto* wetL = sums[0];
    if constexpr (numChannels == 2)
    {
        const auto* wetR = sums[1];
        auto* left = channels[0];
        auto* right = channels[1];
        // All three gains advance together, once per sample and outside any channel loop, so left
        // and right get the same ramp.
        if (dryGain.isSmoothing() || wetGain1.isSmoothing() || wetGain2.isSmoothing())
        {
            for (int i = 0; i < numSamples; ++i)
            {
                const auto dry = dryGain.getNextValue();
                const auto wet1 = wetGain1.getNextValue();
                const auto wet2 = wetGain2.getNextValue();
                left[i] = wetL[i] * wet1 + wetR[i] * wet2 + left[i] * dry;
                right[i] = wetR[i] * wet1 + wetL[i] * wet2 + right[i] * dry;
            }
        }
        else
        {
            const auto dry = dryGain.getTargetValue();
            const auto wet1 = wetGain1.getTargetValue();
            const auto wet2 = wetGain2.getTargetValue();
            for (int i = 0; i < numSamples; ++i)
            {
                left[i] = wetL[i] * wet1 + wetR[i] * wet2 + left[i] * dry;
                right[i] = wetR[i] * wet1 + wetL[i] * wet2 + right[i] * dry;
            }
        }
    }
    else
    {
        // With no opposite channel to blend in, mono uses wetGain1 alone and does not advance
        // wetGain2.
        auto* samples = channels[0];
        if (dryGain.isSmoothing() || wetGain1.isSmoothing())
        {
            for (int i = 0; i < numSamples; ++i)
            {
                const auto dry = dryGain.getNextValue();
                const auto wet1 = wetGain1.getNextValue();
                samples[i] = wetL[i] * wet1 + samples[i] * dry;
            }
        }
        else
        {
            const auto dry = dryGain.getTargetValue();
            const auto wet1 = wetGain1.getTargetValue();
            for (int i = 0; i < numSamples; ++i)
                samples[i] = wetL[i] * wet1 + samples[i] * dry;
        }
    }
}
