/*
 * Runs the equaliser as a series of second-order filter sections, in place on each channel. design
 * compares the rack with the settings last used, recomputes just the bands that differ, and then
 * rebuilds the list of sections that have work to do; process walks that list and nothing else. A
 * steeper cut at either end is made by running a second section with the same coefficients.
 * prepare must come first, as it sizes the filter state and forgets the earlier settings.
 */
#include "plugin/dsp/effects/EqBandCascade.h"

#include "plugin/dsp/effects/EffectMath.h"

#include <algorithm>
#include <cmath>

namespace
{
// The two extra sections are numbered after the bands, so one section number indexes both
// coefficients and state.
constexpr int band0Extra = EqBandCascade::numBands;
constexpr int band7Extra = EqBandCascade::numBands + 1;

// A band's Q must stay positive for the designs to stay finite; stored racks are not trusted.
constexpr float minimumQ = 0.025f;
constexpr float maximumQ = 100.0f;
constexpr float maximumGainDb = 48.0f;

EqBandCascade::Section normalised (const std::array<float, 6>& c) noexcept
{
    // The array is ordered b0, b1, b2, a0, a1, a2. Dividing by a0 allows process to leave it out;
    // the quotients are checked again because a tiny a0 can overflow them.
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
    // Designed frequencies are at least 1, so -1 never matches and the next design recomputes
    // every band.
    lastFreq.fill (-1.0f);
    lastRawFreq.fill (-1.0f);
    lastGainDb.fill (-1000.0f);
    lastQ.fill (-1.0f);
    lastKind.fill (-1);
    // With every band bypassed the list is empty, and process leaves audio untouched until a
    // design.
    bandBypassed.fill (true);
    lastSlope.fill (-1);
    extraOn.fill (false);

    // Two values per section and channel, at offset (channel * numSections + section) * 2. The
    // assignment also zeroes them.
    sectionState.assign ((size_t) channels * numSections * 2, 0.0f);
    rebuildCascade();
}

void EqBandCascade::reset() noexcept
{
    // Coefficients and the section list stay, so no new design is needed afterwards.
    std::fill (sectionState.begin(), sectionState.end(), 0.0f);
}

bool EqBandCascade::isSectionActive (int section) const noexcept
{
    // The search stops at numActive because entries beyond it are leftovers from earlier rebuilds.
    return std::find (cascade.begin(), cascade.begin() + numActive, section) != cascade.begin() + numActive;
}

void EqBandCascade::design (const Model::EffectsRack& rack) noexcept
{
    bool changed = false;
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
            // Type 1 is a shelf and 2 a bell; any other value makes a cut. Inner bands stay bells.
            kind = type == 1 ? shelf : (type == 2 ? bell : cut);
            slope = (band == 0 ? rack.EqLowBandSlope : rack.EqHighBandSlope) == 1 ? 1 : 0;
        }

        // Index into the two-entry arrays for the end bands; -1 marks an inner band, which has no
        // slope.
        const auto end = band == 0 ? 0 : (band == numBands - 1 ? 1 : -1);
        // The raw frequency is compared too because it decides the bypass of a cut. At 32 kHz,
        // 19000 and 20000 Hz both clamp to 15680, yet only the second bypasses the high cut.
        const bool same = freq == lastFreq[(size_t) band] && rawFreq == lastRawFreq[(size_t) band]
                          && gainDb == lastGainDb[(size_t) band] && q == lastQ[(size_t) band]
                          && kind == lastKind[(size_t) band] && (end < 0 || slope == lastSlope[(size_t) end]);
        if (same)
            continue;

        // Must run before the extra section is decided, since it updates bandBypassed for this
        // band.
        designBand (band, freq, rawFreq, gainDb, q, kind);
        changed = true;

        if (end >= 0)
        {
            const auto extra = end == 0 ? band0Extra : band7Extra;
            const bool on = kind == cut && slope == 1 && ! bandBypassed[(size_t) band];
            if (on)
            {
                // State is cleared only as the section joins, to drop what it held from earlier
                // use. Clearing it while it runs would cause a jump in the sound.
                if (! extraOn[(size_t) end])
                    clearSection (extra);
                // Two equal sections in series double the slope from 12 to 24 dB per octave, and
                // also the level at the corner: -3 dB becomes -6 dB.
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
        // Tests the unclamped setting, so a cut parked at the edge of hearing costs nothing. The
        // negated comparison also bypasses the high cut for NaN.
        bypass = band == 0 ? rawFreq <= 20.5f : ! (rawFreq < 19999.5f);
    }
    else
    {
        if (kind == shelf)
            section = normalised (band == 0 ? Coeffs::makeLowShelf (sampleRate, freq, q, gain)
                                            : Coeffs::makeHighShelf (sampleRate, freq, q, gain));
        else
            section = normalised (Coeffs::makePeakFilter (sampleRate, freq, q, gain));

        // A bell or shelf this close to 0 dB changes next to nothing, so it is left out of the
        // list.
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

EqBandCascade::Section EqBandCascade::makeCut (int band, float freq, float q, double rate) noexcept
{
    // The 0.49 limit in design keeps the angle short of a quarter turn, where the tangent would
    // blow up; at the limit it is about 31.8.
    auto n = std::tan ((float) EffectMath::pi * freq / (float) rate);
    Section s;

    if (band == 0)
    {
        const auto c = 1.0f / (1.0f + n / q + n * n);
        // The b values sum to zero, which blocks DC: a high-pass. At a quarter of the rate with q
        // 0.7071, n is 1, c about 0.293, a1 0 and a2 about 0.172.
        s = { c, -2.0f * c, c, 2.0f * c * (n * n - 1.0f), c * (1.0f - n / q + n * n) };
    }
    else
    {
        // Inverting n turns the same formula into a low-pass, with its zeros at half the sample
        // rate.
        n = 1.0f / n;
        const auto c = 1.0f / (1.0f + n / q + n * n);
        s = { c, 2.0f * c, c, 2.0f * c * (1.0f - n * n), c * (1.0f - n / q + n * n) };
    }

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
        // Placed right behind its band. design turns an extra on only while its band is not
        // bypassed, so it never runs alone.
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
        auto* state = sectionState.data() + ((size_t) ch * numSections + (size_t) section) * 2;
        state[0] = state[1] = 0.0f;
    }
}

void EqBandCascade::process (const juce::dsp::AudioBlock<float>& block) noexcept
{
    if (numActive == 0)
        return;

    // State exists only for the prepared channels; further channels in the block pass through
    // unchanged.
    const auto numCh = std::min ((int) block.getNumChannels(), channels);
    const auto numSamples = (int) block.getNumSamples();

    for (int ch = 0; ch < numCh; ++ch)
    {
        auto* data = block.getChannelPointer ((size_t) ch);
        auto* channelState = sectionState.data() + (size_t) ch * numSections * 2;

        // Each section covers the whole block before the next begins, reading what the previous
        // one wrote.
        for (int k = 0; k < numActive; ++k)
        {
            const auto& c = coefficients[(size_t) cascade[(size_t) k]];
            auto* state = channelState + (size_t) cascade[(size_t) k] * 2;
            auto s1 = state[0], s2 = state[1];

            for (int i = 0; i < numSamples; ++i)
            {
                const auto x = data[i];
                const auto y = c.b0 * x + s1;
                // Order matters: s1 needs the old s2, so it is updated first. The minus signs fit
                // coefficients already divided by a0.
                s1 = c.b1 * x - c.a1 * y + s2;
                s2 = c.b2 * x - c.a2 * y;
                data[i] = y;
            }

            EffectMath::snapToZero (s1);
            EffectMath::snapToZero (s2);
            // Stored for the next block, so the filter continues without a break between blocks.
            state[0] = s1;
            state[1] = s2;
        }
    }
}
