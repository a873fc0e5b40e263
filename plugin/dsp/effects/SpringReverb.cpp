/*
 * Sums the first two channels to mono, shelves and saturates them, and feeds the result to up to
 * three parallel feedback loops that stand for springs. In each loop a modulated delay is read,
 * low-passed, freed of its DC offset, mixed with the new input, saturated, sent through a chain of
 * all-passes and written back. The block is overwritten with the panned sum of the loops, with no
 * dry signal in it. prepare() must run before process(), because it sizes the delay lines;
 * parameter changes wait behind the dirty flag until the next process().
 */
#include "plugin/dsp/effects/SpringReverb.h"

#include "plugin/dsp/effects/EffectMath.h"

#include <algorithm>
#include <cmath>

const std::array<SpringReverb::SpringRow, SpringReverb::numSprings> SpringReverb::springTable { {
    { 41.0f, 36, -0.63f, 3200.0f, 2.0f, 0.31f, 0.02f, 340.0f, 2.0f, 3.0f, 0.71f, 0.71f },
    { 53.0f, 28, -0.57f, 2600.0f, 2.3f, 0.23f, 0.03f, 410.0f, 1.8f, 2.5f, 0.97f, 0.26f },
    { 67.0f, 44, -0.68f, 2000.0f, 2.7f, 0.17f, 0.04f, 280.0f, 1.8f, 2.5f, 0.26f, 0.97f },
} };

namespace
{
// Each entry must exceed its row's delay plus modulation depth, 41.02 ms against 42 ms for the
// first spring, so raise it along with the table.
constexpr double maximumDelaySeconds[SpringReverb::numSprings] = { 0.042, 0.054, 0.068 };

void setFromArray (SpringReverb::Biquad& biquad, const std::array<float, 6>& c) noexcept
{
    // The array holds b0, b1, b2, a0, a1, a2. Dividing by a0 lets the filter leave it out, and z1
    // and z2 are kept so that a parameter change does not cut the ringing.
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
        spring.delayLine.setMaximumDelayInSamples (maximumDelay);
        spring.delayLine.prepare ({ sampleRate, 1, 1 });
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
    // Dividing by the root keeps the summed power level for uncorrelated springs: a count of 2
    // gives gains of 0.707, 0.707 and 0.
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
    // Values of 0, 0.5 and 1 scale the loop cutoffs by 0.5, 1 and 2; for bass they give -8, 0 and
    // +8 dB, with the DC corner falling from 80 to 20 Hz.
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
        // Loses 60 dB over decaySeconds, counting the delay line alone: 41 ms and 2 s give
        // 10^-0.0615, about 0.868 or -1.23 dB a trip, over some 49 trips.
        spring.feedbackGain = std::pow (10.0f, -3.0f * row.delayMs * 0.001f / row.decaySeconds);

        auto fc = row.lowPassBaseHz * trebleFactor;
        fc = fc < 500.0f ? 500.0f : std::min ({ fc, highCut, top });
        lowPassCutoffs[(size_t) s] = fc;

        spring.lowPassCoefficient = (float) (1.0 - std::exp (-EffectMath::twoPi * fc / sampleRate));
        spring.dcCoefficient = (float) std::exp (-EffectMath::twoPi * dcCorner / sampleRate);
        setFromArray (spring.tonePeak, Coeffs::makePeakFilter (sampleRate, row.tonePeakHz, row.tonePeakQ,
                                                               std::pow (10.0f, row.tonePeakGainDb / 20.0f)));
    }
}

void SpringReverb::reset() noexcept
{
    for (auto& spring : springs)
    {
        // The LFO phases and the filter coefficients are not touched here, just the signal and the
        // gain ramps.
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

    for (int i = 0; i < numSamples; ++i)
    {
        const auto x = right != nullptr ? (left[i] + right[i]) * 0.5f : left[i];
        const auto shelved = inputShelf.process (x);
        // States that have decayed to nothing are zeroed sample by sample rather than at block
        // ends, so the output never depends on where the blocks begin.
        EffectMath::snapToZeroInclusive (inputShelf.z1, 1.0e-8f);
        EffectMath::snapToZeroInclusive (inputShelf.z2, 1.0e-8f);
        const auto w = std::tanh (2.2f * shelved) / 2.2f;

        float leftSum = 0.0f, rightSum = 0.0f;

        for (int s = 0; s < numSprings; ++s)
        {
            auto& spring = springs[(size_t) s];
            // Drawn before the test below, since a ramp moves on solely through this call and a
            // spring at zero could otherwise never fade in.
            const auto g = spring.gain.getNextValue();

            // A spring that is switched off keeps running until its fade ends, then is cleared
            // once, so it comes back without an old tail.
            if (g <= 0.0f && ! spring.gain.isSmoothing())
            {
                if (spring.active)
                {
                    spring.clearSignal();
                    spring.active = false;
                }
                continue;
            }

            spring.active = true;

            const auto d = (float) spring.lfo.current().sine * spring.modulationDepth + spring.centreDelay;
            spring.lfo.advance();

            // Reading comes before the push at the end of the loop, which closes the feedback
            // path; both happen once per sample to keep the line's pointers in step.
            const auto r = spring.delayLine.popSample (0, d, true);
            spring.lowPassState += (r - spring.lowPassState) * spring.lowPassCoefficient;
            spring.dcState = spring.dcCoefficient * spring.dcState + (spring.lowPassState - spring.previousLowPass);
            spring.previousLowPass = spring.lowPassState;

            // Slope 1 for small signals and a bound of 2 either way, so the loop cannot run away.
            auto v = 2.0f * std::tanh ((spring.dcState * spring.feedbackGain + w) * 0.5f);

            const auto& row = springTable[(size_t) s];
            const auto k = row.allpassCoefficient;
            // All-passes leave the spectrum's level alone but delay it unevenly: with -0.63, 36
            // stages hold the lowest frequencies about 159 samples and the highest about 8, which
            // makes the chirp. allpassState must have room for the largest stage count, 44.
            for (int stage = 0; stage < row.allpassStages; ++stage)
            {
                auto& q = spring.allpassState[(size_t) stage];
                const auto out = k * v + q;
                q = v - k * out;
                v = out;
            }

            spring.delayLine.pushSample (0, v);
            // The peak sits outside the loop, so its boost does not build up with each trip.
            const auto t = spring.tonePeak.process (v);
            EffectMath::snapToZeroInclusive (spring.lowPassState, 1.0e-8f);
            EffectMath::snapToZeroInclusive (spring.dcState, 1.0e-8f);
            EffectMath::snapToZeroInclusive (spring.tonePeak.z1, 1.0e-8f);
            EffectMath::snapToZeroInclusive (spring.tonePeak.z2, 1.0e-8f);
            leftSum += t * g * row.leftWeight;
            rightSum += t * g * row.rightWeight;
        }

        if (right != nullptr)
        {
            left[i] = leftSum;
            right[i] = rightSum;
        }
        else
        {
            left[i] = (leftSum + rightSum) * 0.70710677f;
        }
    }

}
