#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>

// Everything that determines a stretcher's state right after a start: two starts with equal keys
// over equal source samples leave bit-identical stretchers. Equality compares every field but the
// content hash, floats as numbers; lookups compare the hash on their own.
struct PrimedStateKey
{
    static constexpr std::int32_t mainPlayback = 0;
    static constexpr std::int32_t voice = 1;
    static constexpr float lowestRatio = 0.25f;
    static constexpr float highestRatio = 4.0f;

    std::int32_t target = mainPlayback;
    std::int32_t channels = 0;
    std::int32_t sourceChannels = 0;
    float sampleRate = 0.0f;
    std::int32_t maxBlock = 0;
    std::int32_t sourceLength = 0;
    std::int32_t startSample = 0;
    std::int32_t segmentStart = 0;
    std::int32_t segmentEnd = 0;
    bool reversed = false;
    bool loop = false;
    float timeRatio = 0.0f;
    float pitch = 0.0f;
    // attack, decay, sustain, release, fade-in, fade-out
    std::array<float, 6> envelope { 0.0f, 0.0f, 1.0f, 0.0f, -1.0f, -1.0f };
    std::int32_t envelopePosition = 0;
    float chopFadeIn = 0.0f;
    float chopFadeOut = 0.0f;
    float loopCrossfade = 0.0f;
    float gain = 1.0f;
    bool headroomOn = true;
    std::int32_t limiterLatency = 0;
    bool split = false;
    std::uint64_t contentHash = 0;

    bool operator== (const PrimedStateKey& other) const noexcept;
    bool operator!= (const PrimedStateKey& other) const noexcept { return ! (*this == other); }

    // Tells two keys apart without their hash: the scan notices a candidate whose settings moved.
    std::uint64_t signature() const noexcept;

    static bool ratioHasKey (float ratio) noexcept { return ratio >= lowestRatio && ratio <= highestRatio; }

    // The source samples [first, last) a start with this key reads: its seek window and pre-roll,
    // and with a loop the material its crossfade borrows from around a short segment.
    struct Range
    {
        std::int32_t first = 0;
        std::int32_t last = 0;
        bool isEmpty() const noexcept { return last <= first; }
    };
    Range sourceRange (int inputBefore, int inputAfter, int loopExtra) const noexcept;
};

// A hash of the samples [first, last) of the first channels of a buffer, with the range itself.
std::uint64_t hashSourceRange (const juce::AudioBuffer<float>& buffer, int channels, int first, int last) noexcept;

// What a start leaves besides its stretcher: where its read stands, whether it reached its end
// and how much tail remains, how far its envelope ran, its loop flags and its gain.
struct PrimedStartState
{
    std::int32_t readPosition = 0;
    std::int32_t tailRemaining = 0;
    std::int32_t envelopePosition = 0;
    float currentGain = 1.0f;
    bool ended = false;
    bool wrapped = false;
    bool inLoopCrossfade = false;
    bool positionExact = false;

    bool operator== (const PrimedStartState& other) const noexcept;
};
