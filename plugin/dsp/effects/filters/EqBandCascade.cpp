/*
 * Turns the rack's band settings into biquad sections and runs the active ones in series over a
 * block. design compares each band with the values of its last design, recomputes the bands that
 * differ and then rebuilds cascade, the ordered list of sections that process walks. Bypassed
 * bands are left out of that list, so they cost nothing per sample. Filter state lives per channel
 * and per section, apart from the coefficients, and survives a redesign. prepare must come first,
 * because it sizes that state and sets the rate the designs use.
 */
#include "plugin/dsp/effects/filters/EqBandCascade.h"

#include "plugin/dsp/effects/filters/CascadeLanes.h"
#include "plugin/dsp/effects/EffectMath.h"

#include <algorithm>
#include <cmath>

namespace
{
// The two optional second cut sections are stored after the bands' own, so a section index below
// numBands is also the band index.
constexpr int band0Extra = EqBandCascade::numBands;
constexpr int band7Extra = EqBandCascade::numBands + 1;

// A band's Q must stay positive for the designs to stay finite; stored racks are not trusted.
constexpr float minimumQ = 0.025f;
constexpr float maximumQ = 100.0f;
constexpr float maximumGainDb = 48.0f;

// Takes b0, b1, b2, a0, a1, a2 and divides by a0. A zero or non-finite a0, or any non-finite
// result, gives the default Section, which passes the signal through unchanged instead of filling
// the filter state with NaN.
EqBandCascade::Section normalised (const std::array<float, 6>& c) noexcept
{
    const auto a0 = c[3];
    if (! std::isfinite (a0) || a0 == 0.0f)
        return {};

    EqBandCascade::Section s { c[0] / a0, c[1] / a0, c[2] / a0, c[4] / a0, c[5] / a0 };
    if (! (std::isfinite (s.b0) && std::isfinite (s.b1) && std::isfinite (s.b2) && std::isfinite (s.a1)
           && std::isfinite (s.a2)))
        return {};
    return s;
}
} // namespace

void EqBandCascade::prepare (double newSampleRate, int numChannels)
{
    sampleRate = newSampleRate;
    channels = std::max (1, numChannels);

    coefficients.fill (Section {});
    // No real setting matches these marks, as freq is at least 1 and q is positive, so the next
    // design computes every band. Until then all bands are bypassed and process leaves the block
    // alone.
    lastFreq.fill (-1.0f);
    lastRawFreq.fill (-1.0f);
    lastGainDb.fill (-1000.0f);
    lastQ.fill (-1.0f);
    lastKind.fill (-1);
    bandBypassed.fill (true);
    lastSlope.fill (-1);
    extraOn.fill (false);

    sectionState.assign ((size_t) channels * numSections * 2, 0.0f);
    rebuildCascade();
}

void EqBandCascade::reset() noexcept
{
    std::fill (sectionState.begin(), sectionState.end(), 0.0f);
}

bool EqBandCascade::isSectionActive (int section) const noexcept
{
    // Only the first numActive entries count; those after them may be left over from a longer
    // cascade.
    return std::find (cascade.begin(), cascade.begin() + numActive, section) != cascade.begin() + numActive;
}

void EqBandCascade::design (const Model::EffectsRack& rack) noexcept
{
    bool changed = false;
    // Staying below half the sample rate keeps the tangent in makeCut positive and finite: at 0.49
    // of the rate it is about 31.8.
    const auto limit = 0.49f * (float) sampleRate;

    for (int band = 0; band < numBands; ++band)
    {
        const auto rawFreq = rack.EqBandFreqHz[(size_t) band];
        const auto freq = std::max (1.0f, std::min (limit, rawFreq));
        const auto gainDb = EffectMath::clampSafe (rack.EqBandGainDb[(size_t) band], -1000.0f, maximumGainDb);
        const auto q = EffectMath::clampSafe (rack.EqBandQ[(size_t) band], minimumQ, maximumQ);

        int kind = bell;
        int slope = 0;
        if (band == 0 || band == numBands - 1)
        {
            const auto type = band == 0 ? rack.EqLowBandType : rack.EqHighBandType;
            // Type 1 is a shelf and 2 a bell; every other value falls back to a cut.
            kind = type == 1 ? shelf : (type == 2 ? bell : cut);
            slope = (band == 0 ? rack.EqLowBandSlope : rack.EqHighBandSlope) == 1 ? 1 : 0;
        }

        // Index into lastSlope and extraOn: 0 for the lowest band, 1 for the highest, -1 for the
        // middle bands, which have no slope.
        const auto end = band == 0 ? 0 : (band == numBands - 1 ? 1 : -1);
        const bool same = freq == lastFreq[(size_t) band] && rawFreq == lastRawFreq[(size_t) band]
                          && gainDb == lastGainDb[(size_t) band] && q == lastQ[(size_t) band]
                          && kind == lastKind[(size_t) band] && (end < 0 || slope == lastSlope[(size_t) end]);
        if (same)
            continue;

        // Must run before the extra section is handled, which reads the bypass flag and
        // coefficients set here.
        designBand (band, freq, rawFreq, gainDb, q, kind);
        changed = true;

        if (end >= 0)
        {
            const auto extra = end == 0 ? band0Extra : band7Extra;
            const bool on = kind == cut && slope == 1 && ! bandBypassed[(size_t) band];
            if (on)
            {
                // Cleared only when it switches on, because the state is left from the last time
                // it ran. While it stays on, a redesign keeps its state.
                if (! extraOn[(size_t) end])
                    clearSection (extra);
                // The second section repeats the first, Q included, so the gains multiply: a Q of
                // 0.707 gives about 0.707 at the corner for one section and 0.5 for both.
                coefficients[(size_t) extra] = coefficients[(size_t) band];
            }
            extraOn[(size_t) end] = on;
            lastSlope[(size_t) end] = slope;
        }
    }

    if (changed)
        rebuildCascade();
}

void EqBandCascade::designBand (int band, float freq, float rawFreq, float gainDb, float q, int kind) noexcept
{
    using Coeffs = juce::dsp::IIR::ArrayCoefficients<float>;

    const auto gain = EffectMath::dbToGain (gainDb);
    bool bypass = false;
    Section section;

    if (kind == cut)
    {
        section = makeCut (band, freq, q, sampleRate);
        // A cut at the end of the audible range is switched off. The unclamped frequency decides:
        // at a 32 kHz rate a setting of 20000 is clamped to 15680, yet still counts as off. The
        // negated test also bypasses the high cut for NaN.
        bypass = band == 0 ? rawFreq <= 20.5f : ! (rawFreq < 19999.5f);
    }
    else
    {
        if (kind == shelf)
            section = normalised (band == 0 ? Coeffs::makeLowShelf (sampleRate, freq, q, gain)
                                            : Coeffs::makeHighShelf (sampleRate, freq, q, gain));
        else
            section = normalised (Coeffs::makePeakFilter (sampleRate, freq, q, gain));

        // A bell or shelf with almost no gain would leave the signal as it is, so it is dropped
        // from the cascade.
        bypass = std::abs (gainDb) < 0.01f;
    }

    coefficients[(size_t) band] = section;
    bandBypassed[(size_t) band] = bypass;
    lastFreq[(size_t) band] = freq;
    lastRawFreq[(size_t) band] = rawFreq;
    lastGainDb[(size_t) band] = gainDb;
    lastQ[(size_t) band] = q;
    lastKind[(size_t) band] = kind;
}

// The lowest band gets a high-pass and the highest a low-pass, both already divided by a0. For a
// high-pass at a quarter of the rate with q = 1, n is 1 and c is 1/3, giving b = 1/3, -2/3, 1/3
// and a = 0, 1/3; the b values sum to zero, so a constant input is removed.
EqBandCascade::Section EqBandCascade::makeCut (int band, float freq, float q, double rate) noexcept
{
    auto n = std::tan ((float) EffectMath::pi * freq / (float) rate);
    Section s;

    if (band == 0)
    {
        const auto c = 1.0f / (1.0f + n / q + n * n);
        s = { c, -2.0f * c, c, 2.0f * c * (n * n - 1.0f), c * (1.0f - n / q + n * n) };
    }
    else
    {
        n = 1.0f / n;
        const auto c = 1.0f / (1.0f + n / q + n * n);
        s = { c, 2.0f * c, c, 2.0f * c * (1.0f - n * n), c * (1.0f - n / q + n * n) };
    }

    // b2 needs no test of its own, as it equals b0 in both designs.
    if (! (std::isfinite (s.b0) && std::isfinite (s.b1) && std::isfinite (s.a1) && std::isfinite (s.a2)))
        return {};
    return s;
}

void EqBandCascade::rebuildCascade() noexcept
{
    numActive = 0;
    const auto add = [this] (int section) { cascade[(size_t) numActive++] = section; };

    for (int band = 0; band < numBands; ++band)
    {
        if (! bandBypassed[(size_t) band])
            add (band);
        // An extra section directly follows its band, and is on only while that band is an active
        // cut.
        if (band == 0 && extraOn[0])
            add (band0Extra);
        if (band == numBands - 1 && extraOn[1])
            add (band7Extra);
    }
}

void EqBandCascade::clearSection (int section) noexcept
{
    for (int ch = 0; ch < channels; ++ch)
    {
        // Two floats per section, and all sections of one channel together: with ten sections,
        // channel 1, section 3 starts at 26.
        auto* state = sectionState.data() + ((size_t) ch * numSections + (size_t) section) * 2;
        state[0] = state[1] = 0.0f;
    }
}

namespace
{
// Transposed direct form II: b0, b1, b2, a1, a2 and the two states.
struct BiquadKernel
{
    static constexpr int numCoefficients = 5, numStates = 2;

    template <typename T>
    static T tick (T* s, const T* c, T x) noexcept
    {
        // The order matters: y needs the old s[0], and s[0] takes the old s[1] before the last
        // line replaces it.
        const T y = c[0] * x + s[0];
        s[0] = c[1] * x - c[3] * y + s[1];
        s[1] = c[2] * x - c[4] * y;
        return y;
    }
};

constexpr int maximumGroup = 4;

// Turns the run-time depth into a template argument, so each depth from 1 to maximumGroup gets its
// own unrolled loop.
template <int numLanes>
void runGroup (int depth, const float (*c)[5], float (*s)[2], float* const* channels, int numSamples) noexcept
{
    switch (depth)
    {
        case 1:  CascadeLanes::run<BiquadKernel, 1, numLanes> (c, s, channels, numSamples); break;
        case 2:  CascadeLanes::run<BiquadKernel, 2, numLanes> (c, s, channels, numSamples); break;
        case 3:  CascadeLanes::run<BiquadKernel, 3, numLanes> (c, s, channels, numSamples); break;
        default: CascadeLanes::run<BiquadKernel, maximumGroup, numLanes> (c, s, channels, numSamples); break;
    }
}
} // namespace

void EqBandCascade::process (const juce::dsp::AudioBlock<float>& block) noexcept
{
    if (numActive == 0)
        return;

    const auto numCh = std::min ((int) block.getNumChannels(), channels);
    const auto numSamples = (int) block.getNumSamples();

    // Up to four sections on up to two channels at once, pipelined; the same arithmetic per sample
    // as running each section over the block in turn.
    for (int ch = 0; ch < numCh; ch += 2)
    {
        const auto numLanes = std::min (2, numCh - ch);
        // For a single lane both pointers name the same channel, so no channel past the end is
        // asked for.
        float* data[2] = { block.getChannelPointer ((size_t) ch),
                           block.getChannelPointer ((size_t) (ch + numLanes - 1)) };

        for (int first = 0; first < numActive; first += maximumGroup)
        {
            // Ten active sections run as groups of 4, 4 and 2. Each group finishes the whole block
            // before the next one reads it.
            const auto depth = std::min (maximumGroup, numActive - first);
            float c[maximumGroup][5];
            float s[maximumGroup * 2][2];
            const auto stateOf = [this, ch] (int section, int lane) {
                return sectionState.data() + ((size_t) (ch + lane) * numSections + (size_t) section) * 2;
            };

            for (int k = 0; k < depth; ++k)
            {
                const auto section = cascade[(size_t) (first + k)];
                const auto& q = coefficients[(size_t) section];
                c[k][0] = q.b0;
                c[k][1] = q.b1;
                c[k][2] = q.b2;
                c[k][3] = q.a1;
                c[k][4] = q.a2;
                for (int l = 0; l < numLanes; ++l)
                {
                    const auto* state = stateOf (section, l);
                    // Stage first, then channel, is the lane order CascadeLanes::run expects.
                    s[k * numLanes + l][0] = state[0];
                    s[k * numLanes + l][1] = state[1];
                }
            }

            if (numLanes == 2)
                runGroup<2> (depth, c, s, data, numSamples);
            else
                runGroup<1> (depth, c, s, data, numSamples);

            for (int k = 0; k < depth; ++k)
                for (int l = 0; l < numLanes; ++l)
                {
                    auto* state = stateOf (cascade[(size_t) (first + k)], l);
                    state[0] = s[k * numLanes + l][0];
                    state[1] = s[k * numLanes + l][1];
                    // Done once a block on the stored state, which keeps the sample loop free of
                    // the test.
                    EffectMath::snapToZero (state[0]);
                    EffectMath::snapToZero (state[1]);
                }
        }
    }
}
