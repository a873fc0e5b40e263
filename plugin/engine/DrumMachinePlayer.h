#pragma once

#include "plugin/engine/HostTransport.h"
#include "plugin/state/DrumMachine.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>

// The metronome and drum machine: a step clock of sixteenth notes (free running at the click
// tempo, or locked to the host's bars) that triggers a small synthesiser of click, cymbal,
// snare or clap, kick and 808, whose mono sum is added to every output channel. Sounds that
// are still decaying ring out after the machine stops. Audio thread only; nothing here
// allocates, locks or waits.
class DrumMachinePlayer
{
public:
    // The noise generator starts from the clock unless a seed is given.
    DrumMachinePlayer() noexcept;
    explicit DrumMachinePlayer (std::uint64_t noiseSeed) noexcept;

    // Once per block: the drum machine's latest pattern and settings.
    void takeSettings (const Model::DrumMachine& machine) noexcept;

    // Once per block, after takeSettings: whether the machine runs and follows the host. It stops
    // while the click track is off, or while it follows the host and the host's transport stands;
    // stopped, the published step is -1. Starting, or choosing another preset, restarts the steps.
    void updateRunState (bool clickEnabled, bool hostPositionKnown, bool hostPlaying,
                         std::atomic<std::int32_t>& publishedStep) noexcept;

    // Adds one block of the machine's sound to every channel of output and publishes the last
    // step played in it. clickTempo is clamped to 20..300 BPM and volume to 0..1.
    void render (juce::AudioBuffer<float>& output, double sampleRate, float clickTempo, float volume,
                 const HostTransport& host, std::atomic<std::int32_t>& publishedStep) noexcept;

    bool isRunning() const noexcept { return running; }
    bool followsHost() const noexcept { return following; }
    // True while some sound still decays.
    bool isSounding() const noexcept;

private:
    struct Envelope
    {
        float level = 0.0f;
        void decay (float factor) noexcept;
    };

    // One-pole low-pass; a voice's high-passed noise is its input minus this.
    struct LowPass
    {
        float state = 0.0f;
        float process (float x, float coefficient) noexcept { return state += (x - state) * coefficient; }
    };

    struct Click
    {
        bool active = false;
        int position = 0;
        double phase = 0.0;
        double frequency = 1000.0;
        float amplitude = 1.0f;
    };

    // Worked out once per block: decay factors per sample and the noise filters' coefficients.
    struct BlockCoefficients
    {
        float cymbal, snareTone, snareNoise, clapBurst, clapTail, kickAmp, kickPitch, bassAmp, bassPitch;
        float cymbalLowPass, snareLowPass, clapLowPass;
        int clickLength, clickAttack;
    };

    void resetStepClock() noexcept;
    void silenceVoices() noexcept;
    void triggerStep (std::int64_t step, double sampleRate) noexcept;
    float renderSample (double sampleRate, const BlockCoefficients& k) noexcept;
    float nextNoise() noexcept;
    double stepShift (std::int64_t step) const noexcept;
    int stepIndex (std::int64_t step) const noexcept;
    void beginHostBlock (double sixteenths, double stepSamples, int numSamples) noexcept;
    int hostCountdown (std::int64_t step, double stepSamples, int samplesDone) const noexcept;
    int freeRunningInterval (std::int64_t playedStep, double stepSamples) noexcept;

    // Settings copied from the model.
    DrumPattern pattern {};
    std::int32_t selectionRevision = 0;
    float swing = 0.0f;
    bool snareIsClap = false;
    std::int32_t stepCount = 16;
    bool syncToDaw = false;
    bool isMetronome = false;

    // Run state.
    bool running = false;
    bool started = false;
    bool following = false;
    bool revisionRemembered = false;
    std::int32_t rememberedRevision = 0;
    bool stepPending = false;
    std::int32_t pendingStep = -1;

    // Step clock: the next step to play and the samples until it plays; free running carries
    // the fraction of a sample that the last interval did not use. Following the host, the last
    // step played and the host position expected at the next block keep steps from repeating.
    std::int64_t nextStep = 0;
    int countdown = 0;
    double intervalCarry = 0.0;
    bool hostLocked = false;
    double hostSixteenths = 0.0;
    bool stepPlayed = false;
    std::int64_t lastPlayedStep = 0;
    double expectedSixteenths = 0.0;

    // Voices.
    Click click;
    Envelope cymbalEnvelope;
    LowPass cymbalFilter;
    Envelope snareToneEnvelope, snareNoiseEnvelope;
    LowPass snareFilter;
    double snarePhase1 = 0.0, snarePhase2 = 0.0;
    int clapBurstsLeft = 0;
    int clapBurstCountdown = 0;
    int clapBurstSpacing = 0;
    Envelope kickAmpEnvelope, kickPitchEnvelope;
    double kickPhase = 0.0;
    Envelope bassAmpEnvelope, bassPitchEnvelope;
    double bassPhase = 0.0;

    std::uint64_t noiseState = 0;
};
