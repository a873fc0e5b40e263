#include "plugin/engine/priming/PrimedStateKey.h"

#include <algorithm>
#include <cmath>
#include <cstring>

bool PrimedStateKey::operator== (const PrimedStateKey& o) const noexcept
{
    return target == o.target && channels == o.channels && sourceChannels == o.sourceChannels
        && sampleRate == o.sampleRate && maxBlock == o.maxBlock && sourceLength == o.sourceLength
        && startSample == o.startSample && segmentStart == o.segmentStart && segmentEnd == o.segmentEnd
        && reversed == o.reversed && loop == o.loop && timeRatio == o.timeRatio && pitch == o.pitch
        && envelope[0] == o.envelope[0] && envelope[1] == o.envelope[1] && envelope[2] == o.envelope[2]
        && envelope[3] == o.envelope[3] && envelope[4] == o.envelope[4] && envelope[5] == o.envelope[5]
        && envelopePosition == o.envelopePosition && chopFadeIn == o.chopFadeIn && chopFadeOut == o.chopFadeOut
        && loopCrossfade == o.loopCrossfade && gain == o.gain && headroomOn == o.headroomOn
        && limiterLatency == o.limiterLatency && split == o.split;
}

std::uint64_t PrimedStateKey::signature() const noexcept
{
    std::uint64_t h = 0xcbf29ce484222325ull;
    const auto mix = [&h] (std::uint32_t word) noexcept { h = (h ^ word) * 0x100000001b3ull; };
    const auto bits = [] (float value) noexcept {
        std::uint32_t word;
        std::memcpy (&word, &value, sizeof word);
        return word;
    };
    for (const auto word : { (std::uint32_t) target, (std::uint32_t) channels, (std::uint32_t) sourceChannels, bits (sampleRate),
                             (std::uint32_t) maxBlock, (std::uint32_t) sourceLength, (std::uint32_t) startSample,
                             (std::uint32_t) segmentStart, (std::uint32_t) segmentEnd, (std::uint32_t) reversed,
                             (std::uint32_t) loop, bits (timeRatio), bits (pitch) })
        mix (word);
    for (const auto value : envelope)
        mix (bits (value));
    for (const auto word : { (std::uint32_t) envelopePosition, bits (chopFadeIn), bits (chopFadeOut), bits (loopCrossfade),
                             bits (gain), (std::uint32_t) headroomOn, (std::uint32_t) limiterLatency, (std::uint32_t) split })
        mix (word);
    return h;
}

PrimedStateKey::Range PrimedStateKey::sourceRange (int inputBefore, int inputAfter, int loopExtra) const noexcept
{
    const auto length = std::max (0, sourceLength);
    const auto after = (std::int64_t) std::ceil ((double) std::max (0, inputAfter) / std::max ((double) timeRatio, 1.0e-6));
    const auto reach = std::int64_t { std::max (0, inputBefore) } + after + 2;
    const auto s = std::int64_t { std::clamp (startSample, 0, length) };

    std::int64_t first = 0, last = 0;
    if (reversed)
    {
        first = std::max<std::int64_t> (0, s - reach);
        last = s;
    }
    else
    {
        first = s;
        last = std::min<std::int64_t> (s + reach, length);
    }

    if (loop && std::max (0, segmentEnd - segmentStart) < std::int64_t { std::max (0, loopExtra) } + reach)
    {
        const auto extra = std::int64_t { std::max (0, loopExtra) };
        first = std::min (first, std::clamp<std::int64_t> (segmentStart - extra, 0, length));
        last = std::max (last, std::clamp<std::int64_t> (segmentEnd + extra, 0, length));
    }
    return { (std::int32_t) first, (std::int32_t) last };
}

std::uint64_t hashSourceRange (const juce::AudioBuffer<float>& buffer, int channels, int first, int last) noexcept
{
    constexpr std::uint64_t prime = 0x100000001b3ull;
    std::uint64_t lanes[4] = { 0xcbf29ce484222325ull, 0x9e3779b97f4a7c15ull, 0xc2b2ae3d27d4eb4full, 0x165667b19e3779f9ull };

    const auto length = buffer.getNumSamples();
    const auto from = std::clamp (first, 0, length);
    const auto count = std::clamp (last, from, length) - from;
    const auto n = std::min (buffer.getNumChannels(), channels);
    const auto word = [] (float sample) noexcept {
        std::uint32_t bits;
        std::memcpy (&bits, &sample, sizeof bits);
        return std::uint64_t { bits };
    };

    for (int c = 0; c < n; ++c)
    {
        const auto* samples = buffer.getReadPointer (c, from);
        int i = 0;
        for (; i + 4 <= count; i += 4)
            for (int l = 0; l < 4; ++l)
                lanes[l] = (lanes[l] ^ word (samples[i + l])) * prime;
        for (; i < count; ++i)
            lanes[0] = (lanes[0] ^ word (samples[i])) * prime;
        lanes[1] = (lanes[1] ^ (std::uint64_t) (c + 1)) * prime;
    }

    auto x = lanes[0] ^ (lanes[1] >> 7);
    x = (lanes[2] >> 13) ^ (x * prime);
    x = (lanes[3] >> 19) ^ (x * prime);
    x = (std::uint64_t) (std::uint32_t) from ^ (x * prime);
    x = (std::uint64_t) (std::uint32_t) count ^ (x * prime);
    return x * prime;
}

bool PrimedStartState::operator== (const PrimedStartState& o) const noexcept
{
    return readPosition == o.readPosition && tailRemaining == o.tailRemaining && envelopePosition == o.envelopePosition
        && std::memcmp (&currentGain, &o.currentGain, sizeof currentGain) == 0 && ended == o.ended
        && wrapped == o.wrapped && inLoopCrossfade == o.inLoopCrossfade && positionExact == o.positionExact;
}
