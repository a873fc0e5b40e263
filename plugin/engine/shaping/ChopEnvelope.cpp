/*
 * Turns envelope times into sample counts and multiplies the matching gains into a buffer. Both
 * apply functions first clip the request to a Window in chop positions, then hand each stage to
 * shapeSegment as a straight line, which rampBufferGain carries out. The segments of one call
 * never overlap, because each sample is multiplied in place and a second pass would apply two
 * gains. ChopEnvelope::gainAt states the same curve for a single sample, so a change to one form
 * must be made in the other.
 */
#include "plugin/engine/shaping/ChopEnvelope.h"

#include "plugin/engine/shaping/GainRamp.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
    constexpr auto int32Max = static_cast<double> (std::numeric_limits<std::int32_t>::max());
    // Far beyond any int chop position, so the window is what limits a segment that uses this
    // bound.
    constexpr auto unbounded = std::numeric_limits<std::int64_t>::max() / 4;

    std::int32_t stageSamples (float seconds, float sampleRate) noexcept
    {
        const auto samples = static_cast<double> (seconds) * static_cast<double> (sampleRate);
        // The negated test also sends NaN to 0. Limiting to int32Max before the cast matters
        // because converting an out-of-range value is undefined; 0.01 s at 44100 Hz gives 441.
        if (! (samples > 0.0))
            return 0;
        return static_cast<std::int32_t> (std::nearbyint (std::min (samples, int32Max)));
    }

    // The stretch of chop positions [chopPosition, chopPosition + count) that lands in the buffer.
    struct Window
    {
        int bufferStart;
        std::int64_t first;
        std::int64_t end;

        bool isEmpty() const noexcept { return end <= first; }
    };

    Window makeWindow (const juce::AudioBuffer<float>& buffer, int bufferStart, int count, int chopPosition) noexcept
    {
        const auto fits = std::min (count, buffer.getNumSamples() - bufferStart);
        if (bufferStart < 0 || fits <= 0 || buffer.getNumChannels() <= 0)
            return { 0, 0, 0 };
        // The sum is made in 64 bits so that a chop position near the int limit cannot overflow.
        return { bufferStart, chopPosition, static_cast<std::int64_t> (chopPosition) + fits };
    }

    // Shapes the part of [segmentStart, segmentEnd) inside the window by the straight line gain
    // (chop position), which is exact at both ends of the ramp.
    template <typename Line>
    void shapeSegment (juce::AudioBuffer<float>& buffer, const Window& window,
                       std::int64_t segmentStart, std::int64_t segmentEnd, Line&& gain) noexcept
    {
        const auto from = std::max (segmentStart, window.first);
        const auto to = std::min (segmentEnd, window.end);
        // Leaving before gain is called is what lets callers pass stages of zero length: their
        // lines would divide by that zero.
        if (to <= from)
            return;

        const auto startGain = gain (from);
        // Taken one past the last sample, as rampBufferGain expects. For an attack of 100 samples
        // and a window covering 40 to 60, the gains are 0.4 and 0.6 over 20 samples, a step of
        // 0.01.
        const auto endGain = gain (to);
        if (startGain == 1.0f && endGain == 1.0f)
            return;

        rampBufferGain (buffer, window.bufferStart + static_cast<int> (from - window.first),
                        static_cast<int> (to - from), startGain, endGain);
    }

    float ratio (std::int64_t numerator, std::int64_t denominator) noexcept
    {
        return static_cast<float> (numerator) / static_cast<float> (denominator);
    }
}

ChopEnvelopeGroup ChopEnvelopeGroup::fromSavedChop (const SavedChop& chop) noexcept
{
    return { chop.envelopeAttackSeconds, chop.envelopeDecaySeconds, chop.envelopeSustainLevel,
             chop.envelopeReleaseSeconds, chop.chopFadeInSeconds, chop.chopFadeOutSeconds };
}

bool ChopEnvelopeGroup::isNeutral() const noexcept
{
    // The fades play no part in this test, so a group that sets only fades still counts as
    // neutral. A release alone makes it non-neutral, even at full sustain.
    return attackSeconds <= 0.0f && decaySeconds <= 0.0f && releaseSeconds <= 0.0f && sustainLevel >= 1.0f;
}

bool operator== (const ChopEnvelopeGroup& a, const ChopEnvelopeGroup& b) noexcept
{
    return a.attackSeconds == b.attackSeconds && a.decaySeconds == b.decaySeconds
        && a.sustainLevel == b.sustainLevel && a.releaseSeconds == b.releaseSeconds
        && a.fadeInSeconds == b.fadeInSeconds && a.fadeOutSeconds == b.fadeOutSeconds;
}

bool operator!= (const ChopEnvelopeGroup& a, const ChopEnvelopeGroup& b) noexcept
{
    return ! (a == b);
}

ChopEnvelope ChopEnvelope::fromSeconds (const ChopEnvelopeGroup& group, float sampleRate, int chopLength) noexcept
{
    ChopEnvelope envelope { stageSamples (group.attackSeconds, sampleRate),
                            stageSamples (group.decaySeconds, sampleRate),
                            stageSamples (group.releaseSeconds, sampleRate) };

    // Each stage can be as large as int32Max, so the sum needs 64 bits.
    const std::int64_t sum = std::int64_t { envelope.attackSamples } + envelope.decaySamples + envelope.releaseSamples;
    if (chopLength > 0 && chopLength < sum)
    {
        const auto fit = [chopLength, sum] (std::int32_t samples)
        {
            // Integer division rounds down, so the shrunk stages never add up to more than the
            // chop: three stages of 100 in a chop of 100 become 33 each, and one sample is left at
            // the sustain level.
            return static_cast<std::int32_t> (std::int64_t { samples } * chopLength / sum);
        };
        envelope = { fit (envelope.attackSamples), fit (envelope.decaySamples), fit (envelope.releaseSamples) };
    }
    return envelope;
}

float ChopEnvelope::gainAt (float sustain, int n, int chopLength) const noexcept
{
    if (n < 1)
        return attackSamples < 1 ? 1.0f : 0.0f;
    if (n < attackSamples)
        return ratio (n, attackSamples);
    // Falls in a line from 1 to the sustain level: with attack 100, decay 200 and sustain 0.5,
    // sample 200 is halfway and gets 0.75.
    if (std::int64_t { n } < std::int64_t { attackSamples } + decaySamples)
        return ratio (std::int64_t { n } - attackSamples, decaySamples) * (sustain - 1.0f) + 1.0f;
    if (releaseSamples < 1 || std::int64_t { n } < std::int64_t { chopLength } - releaseSamples)
        return sustain;
    // Reaches 0 at chopLength itself, one past the last sample: with release 100 and sustain 0.5
    // the last sample gets 0.005. When there is a release, n must not exceed chopLength, or the
    // line goes on below zero.
    return static_cast<float> (std::int64_t { chopLength } - n) * sustain / static_cast<float> (releaseSamples);
}

// Every sample ends up with exactly ChopEnvelope::gainAt of its chop position: each stage is one
// straight ramp, and a chop without attack keeps its first sample at full level.
void applyChopEnvelope (juce::AudioBuffer<float>& buffer, int bufferStart, int count, int chopPosition,
                        int chopLength, const ChopEnvelopeGroup& group, float sampleRate) noexcept
{
    if (count <= 0 || chopLength <= 0 || group.isNeutral())
        return;

    const auto window = makeWindow (buffer, bufferStart, count, chopPosition);
    if (window.isEmpty() || window.end <= 0 || window.first >= chopLength)
        return;

    // Fitting the stages to the chop guarantees a + d <= length - r, so the release cannot start
    // before the decay has ended.
    const auto envelope = ChopEnvelope::fromSeconds (group, sampleRate, chopLength);
    const auto s = group.sustainLevel;
    const std::int64_t a = envelope.attackSamples;
    const std::int64_t d = envelope.decaySamples;
    const std::int64_t r = envelope.releaseSamples;
    const std::int64_t length = chopLength;
    // Without attack and decay the sustain segment would begin at sample 0 and scale it, while
    // gainAt gives 1 there.
    const std::int64_t firstShaped = a < 1 ? 1 : 0;

    shapeSegment (buffer, window, 0, a, [a] (std::int64_t n) { return ratio (n, a); });
    shapeSegment (buffer, window, std::max (a, firstShaped), a + d,
                  [a, d, s] (std::int64_t n) { return ratio (n - a, d) * (s - 1.0f) + 1.0f; });
    shapeSegment (buffer, window, std::max (a + d, firstShaped), length - r, [s] (std::int64_t) { return s; });
    shapeSegment (buffer, window, std::max (length - r, firstShaped), length,
                  [r, s, length] (std::int64_t n) { return static_cast<float> (length - n) * s / static_cast<float> (r); });
}

void applyChopEnvelopeOpenEnded (juce::AudioBuffer<float>& buffer, int bufferStart, int count, int chopPosition,
                                 const ChopEnvelopeGroup& group, float sampleRate) noexcept
{
    if (count <= 0 || group.isNeutral())
        return;

    const auto window = makeWindow (buffer, bufferStart, count, chopPosition);
    if (window.isEmpty())
        return;

    // A length of 0 switches off the shrinking, since there is no known end to fit the stages to.
    const auto envelope = ChopEnvelope::fromSeconds (group, sampleRate, 0);
    const auto s = group.sustainLevel;
    const std::int64_t a = envelope.attackSamples;
    const std::int64_t d = envelope.decaySamples;
    const auto startGain = a < 1 ? 1.0f : 0.0f;

    // Covers sample 0 and any negative positions, following gainAt's n < 1 case: silence with an
    // attack, full level without. applyChopEnvelope differs here and leaves positions before 0
    // untouched.
    shapeSegment (buffer, window, -unbounded, 1, [startGain] (std::int64_t) { return startGain; });
    shapeSegment (buffer, window, 1, a, [a] (std::int64_t n) { return ratio (n, a); });
    shapeSegment (buffer, window, std::max<std::int64_t> (a, 1), a + d,
                  [a, d, s] (std::int64_t n) { return ratio (n - a, d) * (s - 1.0f) + 1.0f; });
    shapeSegment (buffer, window, std::max<std::int64_t> (a + d, 1), unbounded, [s] (std::int64_t) { return s; });
}
