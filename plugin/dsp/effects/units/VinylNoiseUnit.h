#pragma once

#include "plugin/dsp/effects/filters/TptFilter.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <vector>

// Record-player noise added on top of the signal: white noise, a band-limited hiss that wobbles
// with the record's rotation, fine static clicks, and dust crackle and pops, some of which recur
// at fixed places of the turning record. An input gate opens the noise while the input is
// audible. Every random value comes from one generator that reset() reseeds, so a reset unit
// adds the same noise to the same input.
class VinylNoiseUnit
{
public:
    static constexpr int staticPoolSize = 32;
    static constexpr int dustPoolSize = 16;
    static constexpr int numRotationEvents = 8;

    struct NoiseVoice
    {
        bool active = false;
        float amp = 0.0f;
        float e1 = 1.0f, e2 = 1.0f;
        float a1 = 0.0f, a2 = 0.0f;
        bool ring = false;
        float ringCos = 1.0f, ringSin = 0.0f;
        float oscX = 1.0f, oscY = 0.0f;
        float toneState = 0.0f;
        float toneCoef = 0.0f;
        int lifetime = 0;
        float gainLeft = 0.0f, gainRight = 0.0f;
    };

    struct ClickType
    {
        float minMs, maxMs, levelMeanDb, levelDeviationDb, levelMinDb, levelMaxDb, toneMinHz, toneMaxHz, riseRatio;
        bool ring;
    };

    static const std::array<ClickType, 3> clickTypes;

    struct RotationEvent
    {
        float position = 0.0f;
        float probability = 0.0f;
        int type = 1;
        float extraLevelDb = 0.0f;
    };

    void prepare (double sampleRate, int maximumBlockSize, int numChannels);
    void reset() noexcept;
    void process (const juce::dsp::AudioBlock<float>& block) noexcept;

    // The chain's handed values, each 0 .. 0.25.
    void setAmounts (float white, float dust, float staticAmount) noexcept;

    float getGateLevel() const noexcept { return gateLevel; }
    int activeVoices (bool inDustPool) const noexcept;
    int voicesSpawned (bool fromDustPool) const noexcept { return fromDustPool ? dustSpawns : staticSpawns; }

private:
    struct GaussianSource
    {
        float cached = 0.0f;
        bool hasCached = false;
    };

    struct EventProcess
    {
        float accumulator = 0.0f;
        float waiting = 0.0f;
    };

    float uniform() noexcept { return random.nextFloat(); }
    float gaussian (GaussianSource& source) noexcept;
    void updateModulation() noexcept;
    void spawnStatic() noexcept;
    void spawnDust (int type, float extraDb) noexcept;
    static NoiseVoice& takeVoice (NoiseVoice* pool, int size) noexcept;
    static void renderPool (NoiseVoice* pool, int size, float& left, float& right) noexcept;
    static float peakNormaliser (float a1, float a2, float durationSamples, float riseRatio) noexcept;
    template <typename Spawn>
    void runEvents (EventProcess& process, float ratePerSecond, Spawn&& spawn) noexcept;

    juce::Random random;
    std::array<GaussianSource, 4> gaussians;
    double sampleRate = 44100.0;
    int channels = 1;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> white, dust, staticLevel;
    float whiteSetting = 0.0f, dustSetting = 0.0f, staticSetting = 0.0f;
    float whiteLevel = 0.0f, whiteLevelFrom = -1.0f;
    float hissLevel = 0.0f, hissLevelFrom = -1.0f;
    TptFilter hissHighPass, hissLowPass;
    std::vector<std::array<float, 3>> pinkState;
    std::array<NoiseVoice, staticPoolSize> staticPool {};
    std::array<NoiseVoice, dustPoolSize> dustPool {};
    EventProcess staticEvents, dustEvents, popEvents;
    float m1 = 0.0f, m2 = 0.0f, m3 = 0.0f;
    float staticRate = 0.0f, dustRate = 0.0f, popRate = 0.0f;
    float hissWobble = 1.0f;
    double rotationPhase = 0.0;
    double rotationIncrement = 0.0;
    float wowOffset = 0.0f;
    std::array<RotationEvent, numRotationEvents> rotationEvents {};
    int modulationCountdown = 0;
    float gateLevel = 0.0f;
    int gateHold = 0;
    float attackStep = 0.0f, releaseStep = 0.0f;
    float gateThreshold = 0.0f;
    int holdLength = 0;
    int staticSpawns = 0, dustSpawns = 0;
};
