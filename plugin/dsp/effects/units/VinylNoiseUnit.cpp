/*
 * Adds synthetic record noise to the block in place: white noise, pink-tinted hiss, static
 * crackle, and dust clicks and pops, all behind a gate that opens on the input's own level. For
 * each sample process() advances the smoothers, gate and turntable phase, lets random events and
 * fixed spots on the turn start voices in two pools, renders the pools and mixes the result.
 * updateModulation() varies the event rates and the hiss level every 32 samples. prepare() sets
 * what depends on the sample rate and ends with reset().
 */
#include "plugin/dsp/effects/units/VinylNoiseUnit.h"

#include "plugin/dsp/effects/EffectMath.h"

#include <algorithm>
#include <cmath>

// The row is the type given to spawnDust(): dust events use 0 or 1, pops use 2, and rotation
// events use 1 or 2.
const std::array<VinylNoiseUnit::ClickType, 3> VinylNoiseUnit::clickTypes { {
    { 0.02f, 0.6f, -30.0f, 8.0f, -60.0f, -26.0f, 800.0f, 4000.0f, 0.04f, false },
    { 0.15f, 4.0f, -22.0f, 8.0f, -48.0f, -20.0f, 400.0f, 2500.0f, 0.06f, false },
    { 1.0f, 15.0f, -19.0f, 7.0f, -40.0f, -15.0f, 60.0f, 400.0f, 0.1f, true },
} };

namespace
{
constexpr juce::int64 generatorState = 0xEEF58094CA3ALL;
constexpr float twoPiF = 6.2831855f;
constexpr float staticRiseRatio = 0.02f;

// Indices into gaussians. Each use has its own source, so a cached second value goes back to the
// use that produced it.
enum Gaussians
{
    whiteSource = 0,
    hissSource = 1,
    modulationSource = 2,
    clickLevelSource = 3
};
} // namespace

void VinylNoiseUnit::prepare (double newSampleRate, int maximumBlockSize, int numChannels)
{
    sampleRate = newSampleRate;
    channels = std::max (1, numChannels);
    const juce::dsp::ProcessSpec spec { sampleRate, (juce::uint32) std::max (1, maximumBlockSize), (juce::uint32) channels };

    hissHighPass.prepare (spec);
    hissHighPass.setType (TptFilter::Type::highpass);
    hissHighPass.setResonance (0.70710677f);
    hissHighPass.setCutoffFrequency (40.0f);
    hissLowPass.prepare (spec);
    hissLowPass.setType (TptFilter::Type::lowpass);
    hissLowPass.setResonance (0.70710677f);
    // The 16 kHz corner gives way to 0.45 of the sample rate when that is lower, as at 32 kHz with
    // 14.4 kHz.
    hissLowPass.setCutoffFrequency ((float) std::min (0.45 * sampleRate, 16000.0));

    pinkState.assign ((size_t) channels, {});
    staticPool.fill (NoiseVoice {});
    dustPool.fill (NoiseVoice {});

    const auto ramp = (int) std::floor (0.03 * sampleRate);
    for (auto* smoother : { &white, &dust, &staticLevel })
    {
        smoother->reset (ramp);
        smoother->setCurrentAndTargetValue (smoother->getTargetValue());
    }

    // Turns per sample at 33 1/3 rpm: one turn lasts 1.8 s, or 79380 samples at 44.1 kHz.
    rotationIncrement = 33.333332 / (60.0 * sampleRate);
    // The gate opens linearly in 5 ms and closes in 250 ms. The lower bound of one sample keeps
    // each step at 1 or less.
    attackStep = 1.0f / (float) std::max (0.005 * sampleRate, 1.0);
    releaseStep = 1.0f / (float) std::max (0.25 * sampleRate, 1.0);
    holdLength = (int) std::lround (0.12 * sampleRate);
    const auto thresholdAmplitude = std::pow (10.0f, -2.7f);
    // The -54 dB threshold is squared because process() compares it with a mean square and takes
    // no root.
    gateThreshold = thresholdAmplitude * thresholdAmplitude;
    reset();
}

void VinylNoiseUnit::setAmounts (float whiteAmount, float dustAmount, float staticAmount) noexcept
{
    // The raw amounts are kept beside the smoothers so that process() can tell when everything is
    // switched off.
    whiteSetting = whiteAmount;
    dustSetting = dustAmount;
    staticSetting = staticAmount;
    white.setTargetValue (whiteAmount);
    dust.setTargetValue (dustAmount);
    staticLevel.setTargetValue (staticAmount);
}

void VinylNoiseUnit::reset() noexcept
{
    hissHighPass.reset();
    hissLowPass.reset();
    for (auto& state : pinkState)
        state.fill (0.0f);
    for (auto& voice : staticPool)
        voice.active = false;
    for (auto& voice : dustPool)
        voice.active = false;
    for (auto* smoother : { &white, &dust, &staticLevel })
        smoother->setCurrentAndTargetValue (smoother->getTargetValue());
    for (auto& source : gaussians)
        source = {};

    // The first wait of each process is fixed, in the same -ln(u) form that runEvents() uses for
    // later ones. Dust, for example, needs about 2.6 expected events to pass before its first
    // click.
    staticEvents = { 0.0f, -std::log (0.97387415f) };
    dustEvents = { 0.0f, -std::log (0.07386469f) };
    popEvents = { 0.0f, -std::log (0.6351666f) };
    rotationPhase = 0.20071113;
    wowOffset = 0.9334336f;
    random.setSeed (generatorState);
    m1 = m2 = m3 = 0.0f;
    staticRate = dustRate = popRate = 0.0f;
    hissWobble = 1.0f;

    // These spots keep their place, odds, type and level until the next reset, so their clicks
    // recur at the same point of the turn. A quarter are expected to be pops, and the extra level
    // lies between -6 and +4 dB.
    for (auto& event : rotationEvents)
    {
        event.position = uniform();
        event.probability = 0.45f + 0.35f * uniform();
        event.type = uniform() < 0.25f ? 2 : 1;
        event.extraLevelDb = 10.0f * uniform() - 6.0f;
    }

    // Zero makes the first processed sample call updateModulation(), which replaces the zero event
    // rates set above.
    modulationCountdown = 0;
    gateLevel = 0.0f;
    gateHold = 0;
}

// Box-Muller: two uniform draws give two independent normal values. The cosine half is returned
// now and the sine half is kept for the next call on the same source.
float VinylNoiseUnit::gaussian (GaussianSource& source) noexcept
{
    if (source.hasCached)
    {
        source.hasCached = false;
        return source.cached;
    }

    const auto u1 = uniform();
    const auto u2 = uniform();
    // The floor keeps the logarithm finite when u1 is 0 and limits the result to about 5.7
    // deviations.
    const auto r = std::sqrt (-2.0f * std::log (std::max (u1, 1.0e-7f)));
    source.cached = r * std::sin (twoPiF * u2);
    source.hasCached = true;
    return r * std::cos (twoPiF * u2);
}

void VinylNoiseUnit::updateModulation() noexcept
{
    const auto fs = (float) sampleRate;
    const auto c = std::exp (-32.0f / (0.6f * fs));
    const auto d = std::exp (-32.0f / (1.4f * fs));
    auto& source = gaussians[modulationSource];
    // Slow random walks pulled back towards 0, with time constants of 0.6 s and 1.4 s. The factor
    // sqrt(1 - c * c) makes their variance settle at 1, whatever the sample rate. The 32 in the
    // exponents must match the countdown in process().
    m1 = c * m1 + std::sqrt (1.0f - c * c) * gaussian (source);
    m2 = c * m2 + std::sqrt (1.0f - c * c) * gaussian (source);
    m3 = d * m3 + std::sqrt (1.0f - d * d) * gaussian (source);

    const auto staticNow = staticLevel.getCurrentValue();
    // The dust rates reach their top once the amount passes 1 / 2.2, about 0.45; beyond that more
    // dust just raises the click level.
    const auto t = dust.getCurrentValue() * 2.2f;
    const auto v = std::min (t, 1.0f);

    // Static runs from 60 to 1200 events per second before modulation. Subtracting half the
    // squared factor, 0.55 * 0.55 / 2 = 0.15125, keeps the mean of the random multiplier at 1.
    staticRate = staticNow > 0.0f ? 60.0f * std::pow (20.0f, std::min (staticNow, 1.0f)) * std::exp (0.55f * m1 - 0.15125f)
                                  : 0.0f;
    // Counts per minute turned into seconds: dust goes from 0.2 to 10 events per second and pops
    // from 0.025 to 1.5. Both use m2, so they swell together.
    dustRate = t > 0.0f ? (12.0f * std::pow (50.0f, v) / 60.0f) * std::exp (0.75f * m2 - 0.28125f) : 0.0f;
    popRate = t > 0.0f ? (1.5f * std::pow (60.0f, v) / 60.0f) * std::exp (0.75f * m2 - 0.28125f) : 0.0f;
    // The hiss level sways by 1.2 dB once per turn, plus a slow random drift with a deviation of 2
    // dB.
    hissWobble = std::pow (10.0f, (1.2f * (float) std::sin (EffectMath::twoPi * (rotationPhase + wowOffset)) + 2.0f * m3) / 20.0f);
}

// Returns the first idle voice, or the quietest one when the pool is full, so a new event is not
// dropped. Loudness is judged by the slow envelope times the amplitude. The caller must clear and
// activate the voice.
VinylNoiseUnit::NoiseVoice& VinylNoiseUnit::takeVoice (NoiseVoice* pool, int size) noexcept
{
    int quietest = 0;
    float quietestLevel = 0.0f;
    for (int v = 0; v < size; ++v)
    {
        if (! pool[v].active)
            return pool[v];
        const auto level = std::abs (pool[v].e1) * std::abs (pool[v].amp);
        if (v == 0 || level < quietestLevel)
        {
            quietest = v;
            quietestLevel = level;
        }
    }
    return pool[quietest];
}

// Finds the height of the peak of a1^n - a2^n, so that dividing by it makes a click peak at its
// chosen level. The peak lies at ln(t1 / t2) / (1 / t2 - 1 / t1) for decay times t1 and t2. With a
// rise ratio of 0.02 and 100 samples, n is 6 and the peak is about 0.79. A vanishing peak returns
// 1 so that the division can't blow up.
float VinylNoiseUnit::peakNormaliser (float a1, float a2, float durationSamples, float riseRatio) noexcept
{
    const auto n = std::max ((float) std::round (std::log (0.35f / riseRatio) / (1.0f / riseRatio - 1.0f / 0.35f)
                                                 * durationSamples),
                             1.0f);
    const auto p = std::pow (a1, n) - std::pow (a2, n);
    return p <= 1.0e-4f ? 1.0f : p;
}

void VinylNoiseUnit::spawnStatic() noexcept
{
    const auto fs = (float) sampleRate;
    // Spread evenly on a logarithmic scale from 20 microseconds to 1.5 ms, but at least two
    // samples long.
    const auto duration = std::max (fs * 0.00002f * std::pow (75.0f, uniform()), 2.0f);
    const auto levelDb = EffectMath::clampValue (7.0f * gaussian (gaussians[clickLevelSource])
                                                     + 27.0f * staticLevel.getCurrentValue() - 54.0f,
                                                 -66.0f, -21.0f);
    const auto sign = uniform() < 0.5f ? -1.0f : 1.0f;

    auto& voice = takeVoice (staticPool.data(), staticPoolSize);
    // Back to the defaults, so that nothing of a stolen voice carries over.
    voice = {};
    voice.active = true;
    voice.a1 = std::exp (-1.0f / (0.35f * duration));
    voice.a2 = std::exp (-1.0f / (staticRiseRatio * duration));
    voice.amp = sign * std::pow (10.0f, levelDb / 20.0f) / peakNormaliser (voice.a1, voice.a2, duration, staticRiseRatio);
    const auto corner = 400.0f * std::pow (7.5f, uniform());
    voice.toneCoef = std::exp (-twoPiF * corner / fs);
    // After eight durations the slow envelope has fallen to e^(-8 / 0.35), about 1e-10, so the cut
    // is inaudible.
    voice.lifetime = (int) std::lround (8.0f * duration);
    const auto q = uniform();
    // The squares of the two gains add up to 1, which keeps the power equal wherever the click
    // sits between left and right.
    voice.gainLeft = std::sqrt (1.0f - q);
    voice.gainRight = std::sqrt (q);
    ++staticSpawns;
}

void VinylNoiseUnit::spawnDust (int type, float extraDb) noexcept
{
    const auto& click = clickTypes[(size_t) type];
    const auto fs = (float) sampleRate;
    const auto duration = std::max (fs * 0.001f * click.minMs * std::pow (click.maxMs / click.minMs, uniform()), 2.0f);
    const auto levelDb = EffectMath::clampValue (click.levelMeanDb + click.levelDeviationDb * gaussian (gaussians[clickLevelSource]),
                                                 click.levelMinDb, click.levelMaxDb);
    const auto sign = uniform() < 0.5f ? -1.0f : 1.0f;

    auto& voice = takeVoice (dustPool.data(), dustPoolSize);
    voice = {};
    voice.active = true;
    voice.a1 = std::exp (-1.0f / (0.35f * duration));
    voice.a2 = std::exp (-1.0f / (click.riseRatio * duration));
    // The dust amount shifts the level by up to 30 dB: 1 adds nothing and 0.5 takes off 15 dB.
    voice.amp = sign * std::pow (10.0f, (dust.getCurrentValue() * 30.0f - 30.0f + levelDb + extraDb) / 20.0f)
                / peakNormaliser (voice.a1, voice.a2, duration, click.riseRatio);

    float ringFrequency = 0.0f;
    if (click.ring)
    {
        ringFrequency = 150.0f * std::pow (26.666666f, uniform());
        voice.ring = true;
        voice.ringCos = std::cos (twoPiF * ringFrequency / fs);
        voice.ringSin = std::sin (twoPiF * ringFrequency / fs);
    }

    auto corner = click.toneMinHz * std::pow (click.toneMaxHz / click.toneMinHz, uniform());
    // The tone filter is a high-pass, so its corner is held well below the ring, at most 60 Hz for
    // a 150 Hz ring, to let the ring through.
    if (click.ring)
        corner = std::min (corner, 0.4f * ringFrequency);
    voice.toneCoef = std::exp (-twoPiF * corner / fs);
    voice.lifetime = (int) std::lround (8.0f * duration);
    // Dust stays near the centre, with q between 0.35 and 0.65, whereas static may land anywhere.
    const auto q = 0.5f + 0.3f * (uniform() - 0.5f);
    voice.gainLeft = std::sqrt (1.0f - q);
    voice.gainRight = std::sqrt (q);
    ++dustSpawns;
}

// Advances each active voice by one sample and adds it to left and right, which the caller must
// have zeroed. The envelope is a slow decay minus a fast one, giving a short rise and a longer
// fall.
void VinylNoiseUnit::renderPool (NoiseVoice* pool, int size, float& left, float& right) noexcept
{
    for (int v = 0; v < size; ++v)
    {
        auto& voice = pool[v];
        if (! voice.active)
            continue;

        voice.e1 *= voice.a1;
        voice.e2 *= voice.a2;
        auto c = (voice.e1 - voice.e2) * voice.amp;
        if (voice.ring)
        {
            // Turns the point (oscX, oscY) by a fixed angle per sample, which yields a sinusoid
            // without calling sin or cos. Both new values must be computed before either is
            // stored.
            const auto x = voice.oscX * voice.ringCos - voice.oscY * voice.ringSin;
            const auto y = voice.oscX * voice.ringSin + voice.oscY * voice.ringCos;
            voice.oscX = x;
            voice.oscY = y;
            c *= x;
        }
        voice.toneState = (1.0f - voice.toneCoef) * c + voice.toneCoef * voice.toneState;
        // Subtracting the one-pole low-pass from the click leaves its high-pass part.
        const auto out = c - voice.toneState;
        left += out * voice.gainLeft;
        right += out * voice.gainRight;

        if (voice.lifetime-- <= 1)
            voice.active = false;
    }
}

// Poisson process: the accumulator gathers expected events, and one fires when it reaches an
// exponential wait with mean 1. A rate of 1200 at 44.1 kHz adds 0.027 per sample, so events come
// about 37 samples apart on average. The rate may change at any time without a new draw, and the
// loop allows several events in one sample.
template <typename Spawn>
void VinylNoiseUnit::runEvents (EventProcess& events, float ratePerSecond, Spawn&& spawn) noexcept
{
    events.accumulator += ratePerSecond / (float) sampleRate;
    while (events.waiting <= events.accumulator)
    {
        events.accumulator -= events.waiting;
        events.waiting = -std::log (std::max (uniform(), 1.0e-7f));
        spawn();
    }
}

int VinylNoiseUnit::activeVoices (bool dustPoolWanted) const noexcept
{
    int count = 0;
    if (dustPoolWanted)
    {
        for (const auto& voice : dustPool)
            count += voice.active ? 1 : 0;
    }
    else
    {
        for (const auto& voice : staticPool)
            count += voice.active ? 1 : 0;
    }
    return count;
}

void VinylNoiseUnit::process (const juce::dsp::AudioBlock<float>& block) noexcept
{
    // Zero amounts alone don't stop the work: the ramps must have finished and the gate must have
    // closed too. While this returns, the gate and the turntable phase stand still.
    if (whiteSetting <= 0.0f && dustSetting <= 0.0f && staticSetting <= 0.0f && ! white.isSmoothing()
        && ! dust.isSmoothing() && ! staticLevel.isSmoothing() && gateLevel <= 0.0f)
        return;

    const auto numChannels = std::min ((int) block.getNumChannels(), channels);
    const auto numSamples = (int) block.getNumSamples();
    if (numChannels == 0)
        return;

    for (int i = 0; i < numSamples; ++i)
    {
        if (modulationCountdown <= 0)
        {
            updateModulation();
            modulationCountdown = 32;
        }
        --modulationCountdown;

        const auto whiteNow = white.getNextValue();
        const auto dustNow = dust.getNextValue();
        const auto staticNow = staticLevel.getNextValue();

        float meanSquare = 0.0f;
        for (int ch = 0; ch < numChannels; ++ch)
        {
            // Read before the noise is added to this sample, so the gate hears just the incoming
            // signal and can't hold itself open.
            const auto x = block.getSample (ch, i);
            meanSquare += x * x;
        }
        meanSquare /= (float) numChannels;

        if (meanSquare > gateThreshold)
            gateHold = holdLength;
        else if (gateHold > 0)
            --gateHold;

        // The release begins once 120 ms have passed without a sample above the threshold.
        gateLevel = gateHold > 0 ? std::min (gateLevel + attackStep, 1.0f) : std::max (gateLevel - releaseStep, 0.0f);
        if (gateLevel < 1.0e-12f)
            gateLevel = 0.0f;

        const auto previousPhase = rotationPhase;
        rotationPhase += rotationIncrement;
        const bool wrapped = rotationPhase >= 1.0;
        if (wrapped)
            rotationPhase -= 1.0;

        // With the gate shut, events and voices freeze where they are, while the smoothers,
        // modulation and turntable phase have already moved on.
        if (gateLevel == 0.0f)
            continue;

        runEvents (staticEvents, staticRate, [this] { spawnStatic(); });
        runEvents (dustEvents, dustRate, [this] { spawnDust (uniform() < 0.15f ? 1 : 0, 0.0f); });
        runEvents (popEvents, popRate, [this] { spawnDust (2, 0.0f); });

        if (dustNow > 0.0f)
        {
            for (const auto& event : rotationEvents)
            {
                const auto position = (double) event.position;
                // At a wrap the step covers two ends of the range: going from 0.999995 to
                // 0.0000076 passes positions above the first or up to the second.
                const bool passed = wrapped ? (position > previousPhase || position <= rotationPhase)
                                            : (previousPhase < position && position <= rotationPhase);
                if (passed && event.probability > uniform())
                    spawnDust (event.type, event.extraLevelDb);
            }
        }

        float staticLeft = 0.0f, staticRight = 0.0f, dustLeft = 0.0f, dustRight = 0.0f;
        renderPool (staticPool.data(), staticPoolSize, staticLeft, staticRight);
        renderPool (dustPool.data(), dustPoolSize, dustLeft, dustRight);

        // The power is computed again just when the smoothed amount has changed. Amounts above 0
        // span -66 to -18 dB, and 0 is true silence.
        if (whiteNow != whiteLevelFrom)
        {
            whiteLevel = whiteNow > 0.0f ? std::pow (10.0f, (std::min (whiteNow, 1.0f) * 48.0f - 66.0f) / 20.0f) : 0.0f;
            whiteLevelFrom = whiteNow;
        }
        // The static amount also drives the hiss, from -58 to -24 dB.
        if (staticNow != hissLevelFrom)
        {
            hissLevel = staticNow > 0.0f ? std::pow (10.0f, (std::min (staticNow, 1.0f) * 34.0f - 58.0f) / 20.0f) : 0.0f;
            hissLevelFrom = staticNow;
        }

        if (numChannels == 1)
        {
            // Folds both sides into one channel; a centred voice, with gains of 0.707 each, keeps
            // its full level.
            staticLeft = staticRight = (staticLeft + staticRight) * 0.70710677f;
            dustLeft = dustRight = (dustLeft + dustRight) * 0.70710677f;
        }

        for (int ch = 0; ch < numChannels; ++ch)
        {
            const auto w = gaussian (gaussians[whiteSource]) * whiteLevel;
            const auto n = gaussian (gaussians[hissSource]);
            auto& pink = pinkState[(size_t) ch];
            // Three one-pole filters with staggered corners plus a direct share approximate a pink
            // spectrum, which is then mixed with 35 percent of the plain noise.
            pink[0] = 0.99765f * pink[0] + 0.099046f * n;
            pink[1] = 0.963f * pink[1] + 0.2965164f * n;
            pink[2] = 0.57f * pink[2] + 1.0526913f * n;
            auto x = (pink[0] + pink[1] + pink[2] + 0.1848f * n) * 0.11f * 0.65f + 0.35f * n;
            x = hissHighPass.processHighPass (ch, x);
            x = hissLowPass.processLowPass (ch, x);

            // Even channels take the left sum and odd ones the right, so further channels repeat
            // the pair.
            const bool odd = (ch & 1) != 0;
            const auto s = staticNow > 0.0f ? (odd ? staticRight : staticLeft) : 0.0f;
            const auto d = dustNow > 0.0f ? (odd ? dustRight : dustLeft) : 0.0f;
            // The gate scales just the noise; the input passes at full level.
            block.setSample (ch, i, block.getSample (ch, i) + (x * hissLevel * hissWobble * 2.86f + w + s + d) * gateLevel);
        }
    }

    hissHighPass.snapToZero();
    hissLowPass.snapToZero();
    for (auto& pink : pinkState)
        for (auto& value : pink)
            EffectMath::snapToZero (value, 1.0e-15f);
}
