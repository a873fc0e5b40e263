#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>

class EffectsChain;

// Decides when an effects chain that is no longer fed has rung out: once everything it put out
// has stayed below the silence level for longer than the gap its delay can leave between two
// repeats, the chain is reset and stops costing a pass per block until it is fed again. Audio
// thread.
class ChainRingOut
{
public:
    static constexpr int numChains = 10;           // the nine tracks' voice chains, then the active track's
    static constexpr int activeChain = 9;
    static constexpr float silenceLevel = 3.1623e-5f; // -90 dBFS
    static constexpr float marginSeconds = 0.05f;

    // After the chain's pass over output: true when it rang out and was reset.
    bool afterPass (int index, EffectsChain& chain, const juce::AudioBuffer<float>& output, bool fed,
                    float sampleRate) noexcept;
    void forget (int index) noexcept;
    std::int64_t quietSamples (int index) const noexcept { return quiet[(size_t) index]; }

private:
    std::array<std::int64_t, numChains> quiet {};
};
