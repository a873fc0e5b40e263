#include "plugin/dsp/effects/reverbs/SpringReverb.h"

#include "plugin/dsp/effects/EffectMath.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE__)
 #include <xmmintrin.h>
#endif

const std::array<SpringReverb::SpringRow, SpringReverb::numSprings> SpringReverb::springTable { {
    { 41.0f, 36, -0.63f, 3200.0f, 2.0f, 0.31f, 0.02f, 340.0f, 2.0f, 3.0f, 0.71f, 0.71f },
    { 53.0f, 28, -0.57f, 2600.0f, 2.3f, 0.23f, 0.03f, 410.0f, 1.8f, 2.5f, 0.97f, 0.26f },
    { 67.0f, 44, -0.68f, 2000.0f, 2.7f, 0.17f, 0.04f, 280.0f, 1.8f, 2.5f, 0.26f, 0.97f },
} };

namespace
{
constexpr double maximumDelaySeconds[SpringReverb::numSprings] = { 0.042, 0.054, 0.068 };

void setFromArray (SpringReverb::Biquad& biquad, const std::array<float, 6>& c) noexcept
{
    const auto a0 = c[3];
    biquad.b0 = c[0] / a0;
    biquad.b1 = c[1] / a0;
    biquad.b2 = c[2] / a0;
    biquad.a1 = c[4] / a0;
    biquad.a2 = c[5] / a0;
}
} // namespace

void SpringReverb::SpringLine::clearSignal() noexcept
{
    delayLine.reset();
    allpassState.fill (0.0f);
    lowPassState = previousLowPass = dcState = 0.0f;
    tonePeak.z1 = tonePeak.z2 = 0.0f;
}

void SpringReverb::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    for (int s = 0; s < numSprings; ++s)
    {
        auto& spring = springs[(size_t) s];
        const auto maximumDelay = (int) std::ceil (sampleRate * maximumDelaySeconds[s]);
        spring.delayLine.prepare (1, maximumDelay);
        spring.gain.reset ((int) std::floor (0.03 * sampleRate));
    }

    update();
    dirty = false;
    setSpringCount (springCount);
    for (auto& spring : springs)
        spring.gain.setCurrentAndTargetValue (spring.gain.getTargetValue());
    reset();
}

void SpringReverb::setSpringCount (int n) noexcept
{
    springCount = std::clamp (n, 1, numSprings);
    const auto c = 1.0f / std::sqrt ((float) springCount);
    springs[0].gain.setTargetValue (c);
    springs[1].gain.setTargetValue (springCount >= 2 ? c : 0.0f);
    springs[2].gain.setTargetValue (springCount == 3 ? c : 0.0f);
}

void SpringReverb::setBass (float value) noexcept { EffectMath::assignMarking (bass, value, dirty); }
void SpringReverb::setTreble (float value) noexcept { EffectMath::assignMarking (treble, value, dirty); }
void SpringReverb::setHighCut (float hz) noexcept { EffectMath::assignMarking (highCut, hz, dirty); }

void SpringReverb::update() noexcept
{
    using Coeffs = juce::dsp::IIR::ArrayCoefficients<float>;

    const auto top = (float) (0.45 * sampleRate);
    const auto trebleFactor = std::pow (2.0f, (treble - 0.5f) * 2.0f);
    const auto bassDb = (bass - 0.5f) * 16.0f;
    const auto dcCorner = 80.0f - 60.0f * bass;

    setFromArray (inputShelf, Coeffs::makeLowShelf (sampleRate, 250.0f, 0.707f, EffectMath::dbToGain (bassDb)));

    for (int s = 0; s < numSprings; ++s)
    {
        const auto& row = springTable[(size_t) s];
        auto& spring = springs[(size_t) s];

        spring.centreDelay = (float) (sampleRate * row.delayMs * 0.001);
        spring.modulationDepth = (float) (sampleRate * row.lfoDepthMs * 0.001);
        spring.lfo.setIncrement (row.lfoRateHz / sampleRate);
        spring.feedbackGain = std::pow (10.0f, -3.0f * row.delayMs * 0.001f / row.decaySeconds);

        auto fc = row.lowPassBaseHz * trebleFactor;
        fc = fc < 500.0f ? 500.0f : std::min ({ fc, highCut, top });
        lowPassCutoffs[(size_t) s] = fc;

        spring.lowPassCoefficient = (float) (1.0 - std::exp (-EffectMath::twoPi * fc / sampleRate));
        spring.dcCoefficient = (float) std::exp (-EffectMath::twoPi * dcCorner / sampleRate);
        setFromArray (spring.tonePeak, Coeffs::makePeakFilter (sampleRate, row.tonePeakHz, row.tonePeakQ,
                                                               std::pow (10.0f, row.tonePeakGainDb / 20.0f)));
    }

    // Two samples short of the shortest modulated delay, for the interpolation's second tap and
    // the rounding of the modulation.
    chunkLength = maxChunk;
    for (const auto& spring : springs)
        chunkLength = std::min (chunkLength, (int) std::floor (spring.centreDelay - spring.modulationDepth) - 2);
    chunkLength = std::max (1, chunkLength);
}

void SpringReverb::reset() noexcept
{
    for (auto& spring : springs)
    {
        spring.clearSignal();
        spring.gain.setCurrentAndTargetValue (spring.gain.getTargetValue());
        spring.active = false;
    }
    inputShelf.z1 = inputShelf.z2 = 0.0f;
}

void SpringReverb::process (const juce::dsp::AudioBlock<float>& block) noexcept
{
    const auto numChannels = std::min ((int) block.getNumChannels(), 2);
    if (numChannels == 0)
        return;

    if (dirty)
    {
        update();
        dirty = false;
    }

    auto* left = block.getChannelPointer (0);
    auto* right = numChannels > 1 ? block.getChannelPointer (1) : nullptr;
    const auto numSamples = (int) block.getNumSamples();

    for (int start = 0, length = 0; start < numSamples; start += length)
    {
        length = std::min (chunkLength, numSamples - start);
        processChunk (left + start, right != nullptr ? right + start : nullptr, length);
    }
}

void SpringReverb::processChunk (float* left, float* right, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        const auto x = right != nullptr ? (left[i] + right[i]) * 0.5f : left[i];
        const auto shelved = inputShelf.process (x);
        // States that have decayed to nothing are zeroed sample by sample rather than at block
        // ends, so the output never depends on where the blocks begin.
        EffectMath::snapToZeroInclusive (inputShelf.z1, 1.0e-8f);
        EffectMath::snapToZeroInclusive (inputShelf.z2, 1.0e-8f);
        shaped[(size_t) i] = std::tanh (2.2f * shelved) / 2.2f;
        leftSums[(size_t) i] = rightSums[(size_t) i] = 0.0f;
    }

    for (int s = 0; s < numSprings; ++s)
    {
        const auto sounding = runSpring (s, numSamples);
        const auto& row = springTable[(size_t) s];
        const auto& t = twang[(size_t) s];
        const auto& g = springGains[(size_t) s];
        for (int i = 0; i < sounding; ++i)
        {
            leftSums[(size_t) i] += t[(size_t) i] * g[(size_t) i] * row.leftWeight;
            rightSums[(size_t) i] += t[(size_t) i] * g[(size_t) i] * row.rightWeight;
        }
    }

    for (int i = 0; i < numSamples; ++i)
    {
        if (right != nullptr)
        {
            left[i] = leftSums[(size_t) i];
            right[i] = rightSums[(size_t) i];
        }
        else
        {
            left[i] = (leftSums[(size_t) i] + rightSums[(size_t) i]) * 0.70710677f;
        }
    }
}

namespace
{
#if defined(__GNUC__)
 #define KORVO_SPRING_UNROLL _Pragma ("GCC unroll 8")
#else
 #define KORVO_SPRING_UNROLL
#endif

// One all-pass stage on one sample; the state is the stage's memory of the sample before.
inline float allpassStep (float& state, float v, float k) noexcept
{
    const auto out = k * v + state;
    state = v - k * out;
    return out;
}

// Runs `width` consecutive stages over a chunk as a wavefront: at step t stage m works on sample
// t - m, so the stages of one step are independent and overlap, yet every stage sees each
// sample after the stage before it, as one sample at a time through the cascade would. What
// passes from stage to stage stays in registers (`carry`), only the last stage writes back.
// The steps at the chunk's two ends, where only some stages have a sample to work on.
template <int width>
void runPartialStep (float* v, int numSamples, int t, float* q, float* carry, float k) noexcept
{
    const auto last = std::min (width - 1, t);
    for (int m = last; m >= std::max (0, t - numSamples + 1); --m)
        carry[m] = allpassStep (q[m], m == 0 ? v[t] : carry[m - 1], k);
    if (last == width - 1)
        v[t - width + 1] = carry[width - 1];
}

// The steps where every stage works: `carry` holds what each stage gave at the step before.
template <int width>
void runFullSteps (float* v, int from, int to, float* q, float* carry, float k) noexcept
{
   #if defined(__SSE__)
    if constexpr (width == 8)
    {
        // Stages 0..3 and 4..7 in two vectors; each step shifts the carries up one lane.
        auto qLow = _mm_loadu_ps (q), qHigh = _mm_loadu_ps (q + 4);
        auto low = _mm_loadu_ps (carry), high = _mm_loadu_ps (carry + 4);
        const auto kk = _mm_set1_ps (k);
        for (int t = from; t < to; ++t)
        {
            const auto pair = _mm_shuffle_ps (low, high, _MM_SHUFFLE (0, 0, 3, 3));
            const auto inHigh = _mm_shuffle_ps (pair, high, _MM_SHUFFLE (2, 1, 2, 0));
            const auto inLow = _mm_move_ss (_mm_shuffle_ps (low, low, _MM_SHUFFLE (2, 1, 0, 0)), _mm_set_ss (v[t]));
            low = _mm_add_ps (_mm_mul_ps (kk, inLow), qLow);
            high = _mm_add_ps (_mm_mul_ps (kk, inHigh), qHigh);
            qLow = _mm_sub_ps (inLow, _mm_mul_ps (kk, low));
            qHigh = _mm_sub_ps (inHigh, _mm_mul_ps (kk, high));
            v[t - width + 1] = _mm_cvtss_f32 (_mm_shuffle_ps (high, high, _MM_SHUFFLE (3, 3, 3, 3)));
        }
        _mm_storeu_ps (q, qLow);
        _mm_storeu_ps (q + 4, qHigh);
        _mm_storeu_ps (carry, low);
        _mm_storeu_ps (carry + 4, high);
        return;
    }
   #endif
    for (int t = from; t < to; ++t)
    {
        KORVO_SPRING_UNROLL
        for (int m = width - 1; m > 0; --m)
            carry[m] = allpassStep (q[m], carry[m - 1], k);
        carry[0] = allpassStep (q[0], v[t], k);
        v[t - width + 1] = carry[width - 1];
    }
}

// Runs `width` consecutive stages over a chunk as a wavefront: at step t stage m works on sample
// t - m, so the stages of one step are independent and overlap, yet every stage sees each
// sample after the stage before it, as one sample at a time through the cascade would.
template <int width>
void runStages (float* v, int numSamples, float* states, float k) noexcept
{
    float q[width], carry[width] {};
    std::copy (states, states + width, q);
    const auto fullFrom = std::min (width - 1, numSamples), fullTo = std::max (fullFrom, numSamples);
    for (int t = 0; t < fullFrom; ++t)
        runPartialStep<width> (v, numSamples, t, q, carry, k);
    runFullSteps<width> (v, fullFrom, fullTo, q, carry, k);
    for (int t = fullTo; t < numSamples + width - 1; ++t)
        runPartialStep<width> (v, numSamples, t, q, carry, k);
    std::copy (q, q + width, states);
}

void runCascade (float* v, int numSamples, float* states, int stages, float k) noexcept
{
    int stage = 0;
    for (; stage + 8 <= stages; stage += 8)
        runStages<8> (v, numSamples, states + stage, k);
    for (; stage + 4 <= stages; stage += 4)
        runStages<4> (v, numSamples, states + stage, k);
    for (; stage < stages; ++stage)
        runStages<1> (v, numSamples, states + stage, k);
}
} // namespace

int SpringReverb::runSpring (int s, int numSamples) noexcept
{
    auto& spring = springs[(size_t) s];
    auto& g = springGains[(size_t) s];
    auto& v = twang[(size_t) s];

    // A spring sounds while its gain is above zero or still moving; once it has faded out it
    // stays silent for the rest of the block, so the samples it plays are a prefix of the chunk.
    int sounding = numSamples;
    for (int i = 0; i < numSamples; ++i)
    {
        g[(size_t) i] = spring.gain.getNextValue();
        if (sounding == numSamples && g[(size_t) i] <= 0.0f && ! spring.gain.isSmoothing())
            sounding = i;
    }

    auto& line = spring.delayLine;
    auto ring = line.ring (0);
    const auto ringSize = line.getMaximumDelay() + 1;
    auto slot = line.position();
    for (int i = 0; i < sounding; ++i)
    {
        const auto d = (float) spring.lfo.current().sine * spring.modulationDepth + spring.centreDelay;
        spring.lfo.advance();

        // The chunk is shorter than the shortest delay, so no read reaches a slot this chunk writes.
        const auto r = ring.read (slot, line.tapFor (d));
        if (++slot == ringSize)
            slot = 0;
        spring.lowPassState += (r - spring.lowPassState) * spring.lowPassCoefficient;
        spring.dcState = spring.dcCoefficient * spring.dcState + (spring.lowPassState - spring.previousLowPass);
        spring.previousLowPass = spring.lowPassState;
        v[(size_t) i] = 2.0f * std::tanh ((spring.dcState * spring.feedbackGain + shaped[(size_t) i]) * 0.5f);
        EffectMath::snapToZeroInclusive (spring.lowPassState, 1.0e-8f);
        EffectMath::snapToZeroInclusive (spring.dcState, 1.0e-8f);
    }

    const auto& row = springTable[(size_t) s];
    runCascade (v.data(), sounding, spring.allpassState.data(), row.allpassStages, row.allpassCoefficient);

    slot = line.position();
    for (int i = 0; i < sounding; ++i)
    {
        ring.write (slot, v[(size_t) i]);
        if (++slot == ringSize)
            slot = 0;
        v[(size_t) i] = spring.tonePeak.process (v[(size_t) i]);
        EffectMath::snapToZeroInclusive (spring.tonePeak.z1, 1.0e-8f);
        EffectMath::snapToZeroInclusive (spring.tonePeak.z2, 1.0e-8f);
    }
    line.advance (sounding);

    if (sounding > 0)
        spring.active = true;
    if (sounding < numSamples && spring.active)
    {
        spring.clearSignal();
        spring.active = false;
    }
    return sounding;
}
