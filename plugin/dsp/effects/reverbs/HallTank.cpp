/*
 * Computes a reverb from eight parallel damped combs per channel, whose sum passes through four
 * all-passes in series and is then mixed with the dry signal in place. All delay lines lie end to
 * end in one storage block laid out by prepare. The process calls cut a block into chunks that no
 * comb wraps within, and processChunk takes each one through feed, combs, all-passes and mix using
 * shared scratch buffers. Parameter changes only set ramp targets, apart from the input gain, and
 * the ramps advance as chunks are processed.
 */
#include "plugin/dsp/effects/reverbs/HallTank.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#if defined(__SSE__)
 #include <xmmintrin.h>
#endif

namespace
{
typedef float Float4 __attribute__ ((vector_size (16)));

Float4 load4 (const float* source) noexcept
{
    // Copying through memcpy allows any address; a ring position is rarely a multiple of 16 bytes.
    Float4 v;
    std::memcpy (&v, source, sizeof v);
    return v;
}

void store4 (float* destination, Float4 v) noexcept { std::memcpy (destination, &v, sizeof v); }

Float4 splat (float x) noexcept { return Float4 { x, x, x, x }; }

// One sample or four, so that one body serves a vectorised run and its remainder.
template <typename Value>
Value loadAs (const float* source) noexcept
{
    if constexpr (std::is_same_v<Value, float>)
        return *source;
    else
        return load4 (source);
}

void storeTo (float* destination, float value) noexcept { *destination = value; }
void storeTo (float* destination, Float4 value) noexcept { store4 (destination, value); }

template <typename Value>
Value broadcast (float x) noexcept
{
    if constexpr (std::is_same_v<Value, float>)
        return x;
    else
        return splat (x);
}

// Calls body (index, Float4 {}) for each run of four samples, then body (index, 0.0f) for the rest.
template <typename Body>
void elementwise (int count, Body&& body) noexcept
{
    // The second argument matters only for its type, which picks the vector or the scalar body. A
    // count of 10 gives vector calls at 0 and 4, then single calls at 8 and 9.
    int k = 0;
    for (; k + 4 <= count; k += 4)
        body (k, Float4 {});
    for (; k < count; ++k)
        body (k, 0.0f);
}

// Rows become columns: four vectors of four taps each, read the other way round.
void transpose (Float4 (&rows)[4]) noexcept
{
   #if defined(__SSE__)
    auto a = (__m128) rows[0], b = (__m128) rows[1], c = (__m128) rows[2], d = (__m128) rows[3];
    _MM_TRANSPOSE4_PS (a, b, c, d);
    rows[0] = (Float4) a;
    rows[1] = (Float4) b;
    rows[2] = (Float4) c;
    rows[3] = (Float4) d;
   #else
    // All four rows are copied first, since the assignments below overwrite them.
    const Float4 a = rows[0], b = rows[1], c = rows[2], d = rows[3];
    rows[0] = Float4 { a[0], b[0], c[0], d[0] };
    rows[1] = Float4 { a[1], b[1], c[1], d[1] };
    rows[2] = Float4 { a[2], b[2], c[2], d[2] };
    rows[3] = Float4 { a[3], b[3], c[3], d[3] };
   #endif
}

// Adding and taking away a large offset flushes values that would decay into denormals; on the
// processors where the framework reverb does this, so must we, or the tails part ways.
template <typename Value>
inline Value flushTiny (Value x, Value offset) noexcept
{
   #if JUCE_INTEL
    // With an offset of 0.1, a value of 1e-20 is lost in the sum and comes back as 0. Larger
    // values lose some low bits too, so the two steps must stay separate and must not be
    // simplified away.
    x += offset;
    x -= offset;
   #else
    juce::ignoreUnused (offset);
   #endif
    return x;
}

// The lane loops are short and fixed; unrolled, their vectors stay in registers.
#if defined(__GNUC__)
 #define KORVO_UNROLL _Pragma ("GCC unroll 4")
#else
 #define KORVO_UNROLL
#endif

constexpr int referenceRate = 44100;
// Added to each tuning of the second channel, so that the two sides get different delays from the
// same feed.
constexpr int stereoSpread = 23;
// Line lengths in samples at referenceRate; prepare scales them to the actual rate.
constexpr short combTunings[HallTank::numCombs] = { 1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617 };
constexpr short allPassTunings[HallTank::numAllPasses] = { 556, 441, 341, 225 };
} // namespace

HallTank::HallTank()
{
    // Targets come first: the ramp reset inside prepare then leaves each ramp standing at its
    // target, so a new tank does not glide in.
    setParameters (Parameters());
    prepare (referenceRate);
}

void HallTank::prepare (double sampleRate)
{
    const auto rate = (int) sampleRate;
    int total = 0;
    // Starting from chunkLength keeps a chunk within that limit even when every line is longer.
    int shortest = chunkLength;
    const auto place = [&] (Line& line, int tuning)
    {
        // Integer division rounds down: at 48000 Hz a tuning of 1116 gives 1214 slots. The lower
        // bound of 1 keeps a line from being empty at very low rates.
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

    // An unchanged total keeps its memory without allocating; reset clears the contents either
    // way.
    if (storage.size() != (size_t) total)
        storage.assign ((size_t) total, 0.0f);
    // No chunk exceeds the shortest line, so nothing written during a chunk is due to be read in
    // that same chunk. The four-at-a-time loops and the single wrap in advance depend on this.
    longestChunk = shortest;
    // Positions must return to 0 here, as an old index could lie beyond the end of a line that has
    // become shorter.
    reset();

    // Sets 10 ms glides and also ends any glide in progress at its target.
    for (auto* ramp : { &damping, &feedback, &dryGain, &wetGain1, &wetGain2 })
        ramp->reset (sampleRate, 0.01);
}

void HallTank::setParameters (const Parameters& newParameters) noexcept
{
    const auto wet = newParameters.wetLevel * 3.0f;
    dryGain.setTargetValue (newParameters.dryLevel * 2.0f);
    // wetGain1 feeds each side from its own tail and wetGain2 from the opposite one. With wet at
    // 1, a width of 1 gives 1 and 0, while a width of 0 gives 0.5 and 0.5, the same wet signal on
    // both sides.
    wetGain1.setTargetValue (0.5f * wet * (1.0f + newParameters.width));
    wetGain2.setTargetValue (0.5f * wet * (1.0f - newParameters.width));

    // Frozen, the combs neither take input nor lose anything.
    const auto frozen = newParameters.freezeMode >= 0.5f;
    // Not ramped, so the feed switches with the next chunk while damping and feedback still glide.
    inputGain = frozen ? 0.0f : 0.015f;
    parameters = newParameters;
    damping.setTargetValue (frozen ? 0.0f : newParameters.damping * 0.4f);
    // Room sizes from 0 to 1 map to 0.7 to 0.98, below 1, so the tail dies away; 0.5 gives 0.84.
    // At exactly 1, with no damping, a comb writes back what it read.
    feedback.setTargetValue (frozen ? 1.0f : newParameters.roomSize * 0.28f + 0.7f);
}

void HallTank::reset() noexcept
{
    // Only the audio memory and the positions are cleared; parameters and ramps keep their state.
    std::fill (storage.begin(), storage.end(), 0.0f);
    std::fill (std::begin (combMemory), std::end (combMemory), 0.0f);
    for (auto& channel : combs)
        for (auto& line : channel)
            line.index = 0;
    for (auto& channel : allPasses)
        for (auto& line : channel)
            line.index = 0;
}

void HallTank::snapRampsToTargets() noexcept
{
    // With no glide left, the next chunk takes the steady paths at the target values.
    for (auto* ramp : { &damping, &feedback, &dryGain, &wetGain1, &wetGain2 })
        ramp->setCurrentAndTargetValue (ramp->getTargetValue());
}

void HallTank::process (const juce::dsp::AudioBlock<float>& block) noexcept
{
    const auto numSamples = (int) block.getNumSamples();
    // Blocks with any other channel count are left unchanged. Mono runs only the first channel's
    // lines, so those of the second keep their contents and positions.
    if (block.getNumChannels() == 1)
        processMono (block.getChannelPointer (0), numSamples);
    else if (block.getNumChannels() == 2)
        processStereo (block.getChannelPointer (0), block.getChannelPointer (1), numSamples);
}

void HallTank::processMono (float* samples, int numSamples) noexcept
{
    // The length is worked out anew each time because the comb positions have moved. It is at
    // least 1, since an index stays below its line's size, so the loop always progresses.
    for (int start = 0, length = 0; start < numSamples; start += length)
    {
        length = chunkFor (1, numSamples - start);
        float* channels[] = { samples + start };
        processChunk<1> (channels, length);
    }
}

void HallTank::processStereo (float* left, float* right, int numSamples) noexcept
{
    for (int start = 0, length = 0; start < numSamples; start += length)
    {
        length = chunkFor (2, numSamples - start);
        float* channels[] = { left + start, right + start };
        processChunk<2> (channels, length);
    }
}

void HallTank::runAllPass (Line& line, float* signal, int numSamples) noexcept
{
    const auto pass = [] (float* buffer, float* x, int count) noexcept
    {
        elementwise (count, [buffer, x] (int k, auto kind) noexcept
        {
            using Value = decltype (kind);
            // Both values are loaded before either is stored, as buffer and signal are updated in
            // place. A held 0.6 with an input of 0.2 stores 0.5 and puts out 0.4.
            const auto held = loadAs<Value> (buffer + k);
            const auto in = loadAs<Value> (x + k);
            storeTo (buffer + k, flushTiny (in + held * broadcast<Value> (0.5f), broadcast<Value> (0.1f)));
            storeTo (x + k, held - in);
        });
    };

    auto* buffer = storage.data() + line.offset;
    // Splits the run where the ring wraps: size 225 at index 200 with 100 samples gives 25 to the
    // end, then 75 from the start. Without a wrap the second pass has a count of 0.
    const auto first = std::min (numSamples, line.size - line.index);
    pass (buffer + line.index, signal, first);
    pass (buffer, signal + first, numSamples - first);
    advance (line, numSamples);
}

void HallTank::advance (Line& line, int numSamples) noexcept
{
    // One subtraction is enough because numSamples never exceeds the line's size.
    line.index += numSamples;
    if (line.index >= line.size)
        line.index -= line.size;
}

int HallTank::chunkFor (int numChannels, int remaining) const noexcept
{
    // Only combs limit the length further, since runCombs walks them through plain pointers;
    // runAllPass handles its own wrap. A comb of 1116 slots at index 1100 allows 16 samples.
    auto length = std::min (remaining, longestChunk);
    for (int ch = 0; ch < numChannels; ++ch)
        for (const auto& line : combs[ch])
            length = std::min (length, line.size - line.index);
    return length;
}

template <int numChannels, bool ramping>
void HallTank::runCombs (int numSamples) noexcept
{
    // Lines are numbered channel by channel, eight to each, and combMemory uses the same order, so
    // vectors 0 and 1 belong to the first channel and 2 and 3 to the second.
    constexpr int vectors = numChannels * numCombs / lanes;
    float* lines[numChannels * numCombs];
    for (int ch = 0; ch < numChannels; ++ch)
        for (int c = 0; c < numCombs; ++c)
            lines[ch * numCombs + c] = storage.data() + combs[ch][c].offset + combs[ch][c].index;

    // The damping state lives in locals during the vector loop and must be stored back before the
    // leftover loop, which works on combMemory directly.
    Float4 memory[vectors];
    for (int v = 0; v < vectors; ++v)
        memory[v] = load4 (combMemory + v * lanes);

    const auto offset = splat (0.1f);
    const auto steadyDamp = damping.getTargetValue();
    const auto steadyFeedback = feedback.getTargetValue();
    // The ramp arrays are filled only for a ramping chunk; the steady variant must not read them,
    // as they hold older values.
    const auto dampAt = [&] (int i) noexcept { return ramping ? dampRamp[i] : steadyDamp; };
    const auto feedbackAt = [&] (int i) noexcept { return ramping ? feedbackRamp[i] : steadyFeedback; };

    // Four samples at a time: each comb's four taps are loaded as one vector, summed per channel
    // in comb order, then turned into four vectors of one sample across four combs for the
    // damping recurrence, and turned back to be written.
    int i = 0;
    for (; i + lanes <= numSamples; i += lanes)
    {
        Float4 keep[lanes], fade[lanes], loop[lanes], in[lanes];
        KORVO_UNROLL
        for (int k = 0; k < lanes; ++k)
        {
            keep[k] = splat (1.0f - dampAt (i + k));
            fade[k] = splat (dampAt (i + k));
            loop[k] = splat (feedbackAt (i + k));
            in[k] = splat (input[i + k]);
        }

        Float4 sum[numChannels];
        KORVO_UNROLL
        for (auto& s : sum)
            s = splat (0.0f);


        KORVO_UNROLL
        for (int v = 0; v < vectors; ++v)
        {
            Float4 rows[lanes];
            KORVO_UNROLL
            for (int k = 0; k < lanes; ++k)
            {
                // Row k holds samples i to i + 3 of one comb. They are summed before the
                // transpose, while the elements still run in time order, and v * lanes / numCombs
                // picks the channel.
                rows[k] = load4 (lines[v * lanes + k] + i);
                sum[v * lanes / numCombs] += rows[k];
            }

            // Now row k holds sample i + k across four combs, which are independent of each other.
            transpose (rows);
            KORVO_UNROLL
            for (int k = 0; k < lanes; ++k)
            {
                // The steps must run in time order: the memory left by sample k is an input to
                // sample k + 1, and the feedback below uses the value just updated.
                memory[v] = flushTiny (rows[k] * keep[k] + memory[v] * fade[k], offset);
                rows[k] = flushTiny (in[k] + memory[v] * loop[k], offset);
            }
            // Back to one row per comb, the layout in which the lines are stored.
            transpose (rows);


            KORVO_UNROLL
            for (int k = 0; k < lanes; ++k)
                store4 (lines[v * lanes + k] + i, rows[k]);
        }

        for (int ch = 0; ch < numChannels; ++ch)
            store4 (sums[ch] + i, sum[ch]);
    }

    // The samples left over run one at a time on the memory as stored.
    for (int v = 0; v < vectors; ++v)
        store4 (combMemory + v * lanes, memory[v]);
    // For 10 samples this handles 8 and 9. It keeps the vector loop's order of operations, so a
    // sample's result does not depend on which loop it falls in.
    for (; i < numSamples; ++i)
    {
        const auto damp = dampAt (i), keep = 1.0f - damp, loop = feedbackAt (i);
        for (int ch = 0; ch < numChannels; ++ch)
        {
            auto sum = 0.0f;
            for (int c = 0; c < numCombs; ++c)
            {
                const auto lane = ch * numCombs + c;
                const auto out = lines[lane][i];
                sum += out;
                auto& m = combMemory[lane];
                m = flushTiny (out * keep + m * damp, 0.1f);
                lines[lane][i] = flushTiny (input[i] + m * loop, 0.1f);
            }
            sums[ch][i] = sum;
        }
    }

    // The indices move only now, as the line pointers above were formed from their values at the
    // start of the chunk.
    for (int ch = 0; ch < numChannels; ++ch)
        for (auto& line : combs[ch])
            advance (line, numSamples);
}

template <int numChannels>
void HallTank::processChunk (float* const* channels, int numSamples) noexcept
{
    // In mono both entries point to the same channel.
    const float* const in[] = { channels[0], channels[numChannels - 1] };
    // The feed is copied out before anything is written, because the mix later overwrites the
    // block. Stereo is summed to one feed for both channels' combs.
    elementwise (numSamples, [in, gain = inputGain, destination = input] (int i, auto kind) noexcept
    {
        using Value = decltype (kind);
        const auto gainOf = broadcast<Value> (gain);
        if constexpr (numChannels == 2)
            storeTo (destination + i, (loadAs<Value> (in[0] + i) + loadAs<Value> (in[1] + i)) * gainOf);
        else
            storeTo (destination + i, loadAs<Value> (in[0] + i) * gainOf);
    });

    // If either ramp glides, both are read per sample; a settled one simply repeats its target.
    const auto ramping = damping.isSmoothing() || feedback.isSmoothing();
    if (ramping)
    {
        // Values are drawn once per sample into arrays, so both channels' combs see the same ones
        // and the ramps advance by exactly the chunk's length.
        for (int i = 0; i < numSamples; ++i)
        {
            dampRamp[i] = damping.getNextValue();
            feedbackRamp[i] = feedback.getNextValue();
        }
    }

    if (ramping)
        runCombs<numChannels, true> (numSamples);
    else
        runCombs<numChannels, false> (numSamples);

    // The all-passes work in series, each replacing the comb sum with its own output for the next.
    for (int ch = 0; ch < numChannels; ++ch)
        for (auto& line : allPasses[ch])
            runAllPass (line, sums[ch], numSamples);

    const auto* wetL = sums[0];
    if constexpr (numChannels == 2)
    {
        const auto* wetR = sums[1];
        auto* left = channels[0];
        auto* right = channels[1];
        // One gliding gain is enough to take the per-sample path, where all three advance
        // together.
        if (dryGain.isSmoothing() || wetGain1.isSmoothing() || wetGain2.isSmoothing())
        {
            for (int i = 0; i < numSamples; ++i)
            {
                const auto dry = dryGain.getNextValue();
                const auto wet1 = wetGain1.getNextValue();
                const auto wet2 = wetGain2.getNextValue();
                // The dry sample is read before it is replaced, and the right side takes its
                // cross-feed from the wet buffer, not from the new left output.
                left[i] = wetL[i] * wet1 + wetR[i] * wet2 + left[i] * dry;
                right[i] = wetR[i] * wet1 + wetL[i] * wet2 + right[i] * dry;
            }
        }
        else
        {
            // No gain is gliding here, so each target equals its current value and can be held for
            // the whole chunk.
            elementwise (numSamples, [=, dryLevel = dryGain.getTargetValue(), wet1Level = wetGain1.getTargetValue(),
                                      wet2Level = wetGain2.getTargetValue()] (int i, auto kind) noexcept
            {
                using Value = decltype (kind);
                const auto dry = broadcast<Value> (dryLevel);
                const auto wet1 = broadcast<Value> (wet1Level);
                const auto wet2 = broadcast<Value> (wet2Level);
                const auto l = loadAs<Value> (wetL + i), r = loadAs<Value> (wetR + i);
                storeTo (left + i, l * wet1 + r * wet2 + loadAs<Value> (left + i) * dry);
                storeTo (right + i, r * wet1 + l * wet2 + loadAs<Value> (right + i) * dry);
            });
        }
    }
    else
    {
        auto* samples = channels[0];
        // wetGain2 plays no part in mono and does not advance here, so a glide it has pending
        // waits.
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
            elementwise (numSamples, [=, dryLevel = dryGain.getTargetValue(), wet1Level = wetGain1.getTargetValue()] (int i, auto kind) noexcept
            {
                using Value = decltype (kind);
                const auto dry = broadcast<Value> (dryLevel);
                const auto wet1 = broadcast<Value> (wet1Level);
                storeTo (samples + i, loadAs<Value> (wetL + i) * wet1 + loadAs<Value> (samples + i) * dry);
            });
        }
    }
}
