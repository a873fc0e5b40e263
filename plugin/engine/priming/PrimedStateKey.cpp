/*
 * Compares and condenses what identifies a primed start, and works out which source samples it
 * depends on. sourceRange gives the span a start reads, hashSourceRange turns the samples in such
 * a span into the content hash, and signature condenses the remaining fields for quick change
 * detection. Neither operator== nor signature looks at contentHash, so equal keys alone do not
 * prove equal audio.
 */
#include "plugin/engine/priming/PrimedStateKey.h"

#include <algorithm>
#include <cmath>
#include <cstring>

bool PrimedStateKey::operator== (const PrimedStateKey& o) const noexcept
{
    // As numbers, 0.0 equals -0.0, and a NaN in any float field makes a key unequal even to
    // itself. A new field that affects the start has to be added here and in signature.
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
    // Multiplying by an odd constant is reversible in 64 bits, so two keys that differ in exactly
    // one mixed word always get different signatures. The order counts too: swapping segmentStart
    // and segmentEnd changes the result.
    const auto mix = [&h] (std::uint32_t word) noexcept { h = (h ^ word) * 0x100000001b3ull; };
    // Floats enter by bit pattern, so 0.0 and -0.0 differ here although operator== treats them as
    // equal.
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
    // Output samples become source samples by dividing by the time ratio: 300 at ratio 1.5 need
    // 200. The floor on the ratio prevents a division by zero, and the 64-bit type holds the large
    // result a tiny ratio gives.
    const auto after = (std::int64_t) std::ceil ((double) std::max (0, inputAfter) / std::max ((double) timeRatio, 1.0e-6));
    const auto reach = std::int64_t { std::max (0, inputBefore) } + after + 2;
    const auto s = std::int64_t { std::clamp (startSample, 0, length) };

    std::int64_t first = 0, last = 0;
    // With inputBefore 100 and those 200, reach is 302. A start at 1000 then covers [1000, 1302)
    // forwards or [698, 1000) reversed, cut to the source.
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

    // A loop shorter than the reach plus its extra can wrap within the start, so the whole segment
    // and its surroundings count. Segment 1000 to 1200 with loopExtra 50 widens [1000, 1302) to
    // [950, 1302).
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
    // Eight independent lanes over pairs of samples keep the multiplier busy instead of waiting
    // on one chain. Each step and the final fold are bijective in every lane, so any one changed
    // sample always changes the hash.
    constexpr std::uint64_t prime = 0x100000001b3ull;
    constexpr int numLanes = 8;
    std::uint64_t lanes[numLanes];
    for (int l = 0; l < numLanes; ++l)
        lanes[l] = 0xcbf29ce484222325ull + 0x9e3779b97f4a7c15ull * (std::uint64_t) l;

    const auto length = buffer.getNumSamples();
    const auto from = std::clamp (first, 0, length);
    // A range that is reversed or outside the buffer shrinks to a count of 0; no samples are read
    // and a hash still comes back.
    const auto count = std::clamp (last, from, length) - from;
    const auto n = std::min (buffer.getNumChannels(), channels);

    // The samples are usually far out of cache and cross many pages, where the hardware stops
    // fetching ahead on its own: ask for them a few pages early.
    constexpr int ahead = 1024, line = 16;
    for (int c = 0; c < n; ++c)
        for (int i = 0; i < std::min (count, ahead); i += line)
            __builtin_prefetch (buffer.getReadPointer (c, from) + i);

    for (int c = 0; c < n; ++c)
    {
        const auto* samples = buffer.getReadPointer (c, from);
        int i = 0;
        // Each round takes 16 floats as eight 64-bit words, one per lane. With 20 samples, one
        // round runs and the last 4 go singly into lanes 0 to 3.
        for (; i + 2 * numLanes <= count; i += 2 * numLanes)
        {
            if (i + ahead < count)
                __builtin_prefetch (samples + i + ahead);
            std::uint64_t words[numLanes];
            std::memcpy (words, samples + i, sizeof words);
            for (int l = 0; l < numLanes; ++l)
                lanes[l] = (lanes[l] ^ words[l]) * prime;
        }
        for (int l = 0; i < count; ++i, l = (l + 1) % numLanes)
        {
            std::uint32_t bits;
            std::memcpy (&bits, samples + i, sizeof bits);
            lanes[l] = (lanes[l] ^ bits) * prime;
        }
        // Marks the end of each channel, so the hash also depends on where one channel stops and
        // the next begins.
        lanes[0] = (lanes[0] ^ (std::uint64_t) (c + 1)) * prime;
    }

    std::uint64_t x = 0x84222325cbf29ce4ull;
    for (const auto lane : lanes)
        x = (x ^ lane) * prime;
    // The clamped start and count are part of the hash, so the same samples at another place in
    // the buffer give another value.
    x = ((std::uint64_t) (std::uint32_t) from ^ x) * prime;
    x = ((std::uint64_t) (std::uint32_t) count ^ x) * prime;
    return x ^ (x >> 29);
}

bool PrimedStartState::operator== (const PrimedStartState& o) const noexcept
{
    // The gain is compared by its bytes, unlike the floats in the key: 0.0 and -0.0 differ, and
    // identical NaN patterns match.
    return readPosition == o.readPosition && tailRemaining == o.tailRemaining && envelopePosition == o.envelopePosition
        && std::memcmp (&currentGain, &o.currentGain, sizeof currentGain) == 0 && ended == o.ended
        && wrapped == o.wrapped && inLoopCrossfade == o.inLoopCrossfade && positionExact == o.positionExact;
}
