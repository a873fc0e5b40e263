/*
 * Turns a step pattern into sound: a clock of sixteenth notes triggers synthesised voices whose
 * sum is added to the output. Each block calls takeSettings, then updateRunState, then render,
 * because the run state depends on the copied settings and render on both. Inside render,
 * countdown holds the samples left until the next step; when it runs out, triggerStep raises
 * envelopes and resets phases, and renderSample then sums and decays the voices one sample at a
 * time. Settings, clock and voices are plain fields shared by these calls, so they belong on one
 * thread; only the published step is atomic.
 */
#include "plugin/engine/DrumMachinePlayer.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double twoPi = juce::MathConstants<double>::twoPi;
constexpr float silentLevel = 0.0005f;
constexpr std::uint64_t noiseMask = (std::uint64_t { 1 } << 48) - 1;

// The factor per sample that takes an envelope 60 dB down in the given time.
float decayFactor (double sampleRate, double seconds) noexcept
{
    // For example, 0.055 s at 48000 Hz is 2640 samples, which gives a factor of about 0.9974. The
    // lower bound of one sample keeps the exponent finite for very short times.
    return (float) std::pow (0.001, 1.0 / std::max (1.0, sampleRate * seconds));
}

float lowPassCoefficient (double sampleRate, double frequency) noexcept
{
    // Gives the share of the distance to the input that the filter covers per sample: 7000 Hz at
    // 48000 Hz gives about 0.6.
    return (float) (1.0 - std::exp (-twoPi * frequency / sampleRate));
}

void advancePhase (double& phase, double frequency, double sampleRate) noexcept
{
    phase += twoPi * frequency / sampleRate;
    // Removes all whole turns at once, so the phase stays within one turn even if a single advance
    // exceeds it.
    if (phase >= twoPi)
        phase -= twoPi * std::floor (phase / twoPi);
}

// drand48's generator with srand48's seeding, so that a given seed gives a known sequence.
std::uint64_t seededNoiseState (std::uint64_t seed) noexcept
{
    return ((seed << 16) | 0x330Eu) & noiseMask;
}
} // namespace

void DrumMachinePlayer::Envelope::decay (float factor) noexcept
{
    level *= factor;
    // An exponential decay would never reach zero by itself. Cutting it off here lets isSounding
    // turn false and the voice's branch in renderSample be skipped; from level 1 this comes after
    // about 1.1 times the decay time.
    if (level < silentLevel)
        level = 0.0f;
}

DrumMachinePlayer::DrumMachinePlayer() noexcept
    : DrumMachinePlayer ((std::uint64_t) juce::Time::getHighResolutionTicks())
{
}

DrumMachinePlayer::DrumMachinePlayer (std::uint64_t noiseSeed) noexcept
    : noiseState (seededNoiseState (noiseSeed))
{
}

void DrumMachinePlayer::takeSettings (const Model::DrumMachine& machine) noexcept
{
    pattern = machine.pattern;
    selectionRevision = machine.selectionRevision;
    swing = std::isfinite (machine.swing) ? std::clamp (machine.swing, 0.0f, 1.0f) : 0.0f;
    snareIsClap = machine.snareIsClap;
    // At least one step keeps the modulo in stepIndex defined.
    stepCount = std::clamp (machine.stepCount, 1, numDrumSteps);
    syncToDaw = machine.syncToDaw;
    isMetronome = machine.isMetronome;
}

void DrumMachinePlayer::updateRunState (bool clickEnabled, bool hostPositionKnown, bool hostPlaying,
                                        std::atomic<std::int32_t>& publishedStep) noexcept
{
    following = syncToDaw && hostPositionKnown;

    // Stopping leaves the voices untouched, so render can let them ring out. Clearing started
    // makes the next run begin with a fresh clock.
    if (! clickEnabled || (following && ! hostPlaying))
    {
        running = false;
        started = false;
        rememberedRevision = selectionRevision;
        revisionRemembered = true;
        if (publishedStep.load() != -1)
            publishedStep.store (-1);
        stepPending = false;
        return;
    }

    running = true;
    // A start also cuts tails left from the previous run, whereas a new selection revision during
    // a run only rewinds the clock and lets sounding voices decay.
    if (! started)
    {
        resetStepClock();
        silenceVoices();
        started = true;
    }
    else if (revisionRemembered && selectionRevision != rememberedRevision)
    {
        resetStepClock();
    }
    rememberedRevision = selectionRevision;
    revisionRemembered = true;
}

void DrumMachinePlayer::resetStepClock() noexcept
{
    // With a zero countdown, step 0 plays on the first sample of the next render, unless
    // beginHostBlock first sets both values from the host position.
    nextStep = 0;
    countdown = 0;
    intervalCarry = 0.0;
    hostLocked = false;
    stepPlayed = false;
    lastPlayedStep = 0;
    expectedSixteenths = 0.0;
}

void DrumMachinePlayer::silenceVoices() noexcept
{
    click = {};
    for (auto* envelope : { &cymbalEnvelope, &snareToneEnvelope, &snareNoiseEnvelope, &kickAmpEnvelope,
                            &kickPitchEnvelope, &bassAmpEnvelope, &bassPitchEnvelope })
        envelope->level = 0.0f;
    cymbalFilter = {};
    snareFilter = {};
    clapBurstsLeft = 0;
    clapBurstCountdown = 0;
}

bool DrumMachinePlayer::isSounding() const noexcept
{
    // The two pitch envelopes are left out because they only bend the frequency of the kick and
    // bass and make no sound themselves.
    return click.active || clapBurstsLeft > 0 || cymbalEnvelope.level > silentLevel
        || snareToneEnvelope.level > silentLevel || snareNoiseEnvelope.level > silentLevel
        || kickAmpEnvelope.level > silentLevel || bassAmpEnvelope.level > silentLevel;
}

double DrumMachinePlayer::stepShift (std::int64_t step) const noexcept
{
    const auto effectiveSwing = isMetronome ? 0.0 : (double) swing;
    // Odd steps come late by up to half a step: a swing of 0.5 delays them by a quarter of a step.
    // The parity test also holds for negative steps.
    return (step & 1) != 0 ? effectiveSwing * 0.5 : 0.0;
}

int DrumMachinePlayer::stepIndex (std::int64_t step) const noexcept
{
    // The remainder of a negative step is negative, so it is wrapped: with 16 steps, step -1 plays
    // index 15.
    const auto index = step % stepCount;
    return (int) (index < 0 ? index + stepCount : index);
}

void DrumMachinePlayer::beginHostBlock (double sixteenths, double stepSamples, int numSamples) noexcept
{
    // A host position more than a quarter of a sixteenth from the expected one counts as a jump,
    // such as a loop or a seek, after which steps already played may play again. Smaller
    // differences keep the guard below active.
    if (! hostLocked || std::abs (sixteenths - expectedSixteenths) > 0.25)
        stepPlayed = false;

    // The first step that starts no earlier than half a sample before the block.
    const auto earliest = sixteenths - 0.5 / stepSamples;
    // The search starts early and walks up with the swing included. At position 3.2 with full
    // swing, step 2 lies before the block and step 3, due at 3.5, is chosen.
    auto step = (std::int64_t) std::floor (earliest) - 1;
    while ((double) step + stepShift (step) < earliest)
        ++step;
    // Slight drift in the host position could otherwise select the step that ended the previous
    // block a second time.
    if (stepPlayed)
        step = std::max (step, lastPlayedStep + 1);

    nextStep = step;
    hostSixteenths = sixteenths;
    countdown = std::max (0, hostCountdown (step, stepSamples, 0));
    expectedSixteenths = sixteenths + (double) numSamples / stepSamples;
    hostLocked = true;
}

int DrumMachinePlayer::hostCountdown (std::int64_t step, double stepSamples, int samplesDone) const noexcept
{
    // Each wait is measured from the block's start position instead of being added to the last
    // one, so rounding errors do not build up. The clamp comes before the conversion because an
    // out-of-range double to int is undefined.
    const auto distance = ((double) step + stepShift (step) - hostSixteenths) * stepSamples;
    const auto clamped = std::clamp (std::nearbyint (distance), -1.0e9, 1.0e9);
    return (int) clamped - samplesDone;
}

int DrumMachinePlayer::freeRunningInterval (std::int64_t playedStep, double stepSamples) noexcept
{
    const auto shift = stepShift (1) * stepSamples;
    // The wait after an even step grows by the swing and the wait after an odd step shrinks by it,
    // so a pair still spans two steps. Without swing, 5512.5 samples per step gives waits of 5512
    // and 5513 in turn, as the half sample is carried over.
    const auto interval = ((playedStep & 1) != 0 ? stepSamples - shift : stepSamples + shift) + intervalCarry;
    const auto whole = std::max (1.0, std::floor (interval));
    intervalCarry = std::max (0.0, interval - whole);
    return (int) std::min (whole, 1.0e9);
}

void DrumMachinePlayer::triggerStep (std::int64_t step, double sampleRate) noexcept
{
    const auto p = (size_t) stepIndex (step);
    pendingStep = (std::int32_t) p;
    stepPending = true;

    if (isMetronome)
    {
        // In metronome mode only the first two rows are heard, and the first one wins with a
        // higher, louder click when both are set.
        if (pattern[0][p] || pattern[1][p])
        {
            click.active = true;
            click.position = 0;
            click.phase = 0.0;
            click.frequency = pattern[0][p] ? 1500.0 : 1000.0;
            click.amplitude = pattern[0][p] ? 1.0f : 0.7f;
        }
        return;
    }

    if (pattern[0][p])
    {
        cymbalEnvelope.level = 1.0f;
        cymbalFilter.state = 0.0f;
    }
    if (pattern[1][p])
    {
        snareNoiseEnvelope.level = 1.0f;
        snareToneEnvelope.level = 1.0f;
        snareFilter.state = 0.0f;
        snarePhase1 = 0.0;
        snarePhase2 = 0.0;
        // Bursts are 10 ms apart. The trigger itself is the first and two more follow, so at 48000
        // Hz they begin 0, 480 and 960 samples after the step.
        clapBurstSpacing = std::max (1, (int) std::lround (sampleRate * 0.01));
        clapBurstsLeft = snareIsClap ? 2 : 0;
        clapBurstCountdown = clapBurstSpacing;
    }
    if (pattern[2][p])
    {
        kickAmpEnvelope.level = 1.0f;
        kickPitchEnvelope.level = 1.0f;
        kickPhase = 0.0;
    }
    if (pattern[3][p])
    {
        bassAmpEnvelope.level = 1.0f;
        bassPitchEnvelope.level = 1.0f;
        bassPhase = 0.0;
    }
}

float DrumMachinePlayer::nextNoise() noexcept
{
    noiseState = (noiseState * 0x5DEECE66Dull + 0xBu) & noiseMask;
    // Uses the upper 32 of the 48 state bits, scaled to 0..1 and then mapped to -1..1.
    const auto u = std::min (0.9999999, (double) (std::uint32_t) (noiseState >> 16) * (1.0 / 4294967296.0));
    return (float) (2.0 * u - 1.0);
}

float DrumMachinePlayer::renderSample (double sampleRate, const BlockCoefficients& k) noexcept
{
    float sum = 0.0f;

    if (click.active)
    {
        const auto position = click.position;
        // A linear rise over the attack is followed by a half cosine that falls from 1 towards 0,
        // so the click has no hard edges. At 48000 Hz the rise takes 48 of its 1920 samples.
        const auto envelope = position < k.clickAttack
                                ? (float) (position + 1) / (float) k.clickAttack
                                : (float) (0.5 + 0.5 * std::cos (juce::MathConstants<double>::pi * (double) (position - k.clickAttack)
                                                                 / (double) std::max (1, k.clickLength - k.clickAttack)));
        sum += (float) std::sin (click.phase) * envelope * click.amplitude;
        advancePhase (click.phase, click.frequency, sampleRate);
        if (++click.position >= k.clickLength)
            click.active = false;
    }

    if (cymbalEnvelope.level > 0.0f)
    {
        const auto noise = nextNoise();
        const auto highPassed = noise - cymbalFilter.process (noise, k.cymbalLowPass);
        sum += highPassed * cymbalEnvelope.level * 0.5f;
        cymbalEnvelope.decay (k.cymbal);
    }

    if (snareIsClap)
    {
        // The check precedes the noise below, so a new burst is heard in the same sample in which
        // its countdown ends.
        if (clapBurstsLeft > 0 && clapBurstCountdown <= 0)
        {
            snareNoiseEnvelope.level = 1.0f;
            --clapBurstsLeft;
            clapBurstCountdown = clapBurstSpacing;
        }
        if (snareNoiseEnvelope.level > 0.0f || snareToneEnvelope.level > 0.0f || clapBurstsLeft > 0)
        {
            const auto noise = nextNoise();
            const auto highPassed = noise - snareFilter.process (noise, k.clapLowPass);
            sum += (0.35f * snareToneEnvelope.level + 0.9f * snareNoiseEnvelope.level) * highPassed * 0.7f;
            snareNoiseEnvelope.decay (k.clapBurst);
            snareToneEnvelope.decay (k.clapTail);
        }
        if (clapBurstsLeft > 0)
            --clapBurstCountdown;
    }
    else if (snareNoiseEnvelope.level > 0.0f || snareToneEnvelope.level > 0.0f)
    {
        const auto noise = nextNoise();
        const auto highPassed = noise - snareFilter.process (noise, k.snareLowPass);
        const auto tone = 0.6f * (float) std::sin (snarePhase1) + 0.4f * (float) std::sin (snarePhase2);
        advancePhase (snarePhase1, 180.0, sampleRate);
        advancePhase (snarePhase2, 330.0, sampleRate);
        sum += (0.6f * snareToneEnvelope.level * tone + 0.8f * snareNoiseEnvelope.level * highPassed) * 0.8f;
        snareToneEnvelope.decay (k.snareTone);
        snareNoiseEnvelope.decay (k.snareNoise);
    }

    if (kickAmpEnvelope.level > 0.0f)
    {
        sum += (float) std::sin (kickPhase) * kickAmpEnvelope.level;
        // The pitch envelope makes the frequency fall from 140 Hz at the trigger to 48 Hz, faster
        // than the loudness decays.
        advancePhase (kickPhase, 48.0 + 92.0 * (double) kickPitchEnvelope.level, sampleRate);
        kickAmpEnvelope.decay (k.kickAmp);
        kickPitchEnvelope.decay (k.kickPitch);
    }

    if (bassAmpEnvelope.level > 0.0f)
    {
        // The tanh flattens the peaks of the sine and so adds harmonics to the bass, whose pitch
        // falls from 95 to 55 Hz.
        sum += std::tanh (1.4f * (float) std::sin (bassPhase)) * 0.85f * bassAmpEnvelope.level * 0.95f;
        advancePhase (bassPhase, 55.0 + 40.0 * (double) bassPitchEnvelope.level, sampleRate);
        bassAmpEnvelope.decay (k.bassAmp);
        bassPitchEnvelope.decay (k.bassPitch);
    }

    return sum;
}

void DrumMachinePlayer::render (juce::AudioBuffer<float>& output, double sampleRate, float clickTempo, float volume,
                                const HostTransport& host, std::atomic<std::int32_t>& publishedStep) noexcept
{
    const auto numSamples = output.getNumSamples();
    if (! (sampleRate > 0.0) || numSamples <= 0)
        return;
    // A stopped machine still renders until its last tail has decayed.
    if (! running && ! isSounding())
        return;

    const auto tempo = following && host.bpm > 0.0 ? std::max (1.0, host.bpm)
                                                   : (std::isfinite (clickTempo) ? std::clamp ((double) clickTempo, 20.0, 300.0) : 120.0);
    const auto gain = std::isfinite (volume) ? std::clamp (volume, 0.0f, 1.0f) : 0.0f;
    // Four steps make a beat: 120 BPM at 48000 Hz gives 6000 samples per step.
    const auto stepSamples = std::max (1.0, 60.0 / tempo * sampleRate * 0.25);

    // The values are matched to the struct's fields by position, so their order must follow the
    // declaration.
    const BlockCoefficients coefficients {
        decayFactor (sampleRate, 0.055), decayFactor (sampleRate, 0.11), decayFactor (sampleRate, 0.16),
        decayFactor (sampleRate, 0.02),  decayFactor (sampleRate, 0.18), decayFactor (sampleRate, 0.26),
        decayFactor (sampleRate, 0.045), decayFactor (sampleRate, 0.65), decayFactor (sampleRate, 0.06),
        lowPassCoefficient (sampleRate, 7000.0), lowPassCoefficient (sampleRate, 1200.0),
        lowPassCoefficient (sampleRate, 1000.0),
        std::max (1, (int) std::lround (0.04 * sampleRate)), std::max (1, (int) std::lround (0.001 * sampleRate))
    };

    const auto locksToHost = running && following && host.musicalPositionKnown && std::isfinite (host.ppqPosition);
    if (locksToHost)
        beginHostBlock (host.ppqPosition * 4.0, stepSamples, numSamples);
    else
        hostLocked = false;

    const auto numChannels = output.getNumChannels();
    auto* const* channels = output.getArrayOfWritePointers();

    for (int i = 0; i < numSamples;)
    {
        if (running && countdown <= 0)
        {
            const auto step = nextStep++;
            triggerStep (step, sampleRate);
            if (locksToHost)
            {
                lastPlayedStep = step;
                stepPlayed = true;
                // The minimum of one sample keeps two steps from falling on the same sample.
                countdown = std::max (1, hostCountdown (nextStep, stepSamples, i));
            }
            else
            {
                countdown = freeRunningInterval (step, stepSamples);
            }
        }

        // Between steps a silent machine only counts down.
        if (! isSounding())
        {
            // The skip is at least one sample, since a running machine has just set a positive
            // countdown, so the loop always advances. A stopped machine skips the rest of the
            // block.
            const auto skip = running ? std::min (countdown, numSamples - i) : numSamples - i;
            countdown -= skip;
            i += skip;
            continue;
        }

        const auto sample = renderSample (sampleRate, coefficients) * gain;
        for (int ch = 0; ch < numChannels; ++ch)
            channels[ch][i] += sample;
        --countdown;
        ++i;
    }

    // At most one store per block, so of several steps in a long block only the last is shown.
    if (stepPending)
    {
        publishedStep.store (pendingStep);
        stepPending = false;
    }
}
