/*
 * Builds synthetic signals (decaying noise bursts, tones, silence, damaged samples), runs them
 * through `KorvoChopAnalysis::analyze` and checks the two ranked cut lists it returns. The
 * builders draw on a fixed-seed generator, so a signal is the same on each run and results can be
 * compared exactly. Lists arrive ordered by position, so tests that care about rank reorder them
 * with `byPriority` first. In such a reordered list the real points, found in the signal, come
 * first and grid positions fill the rest. `expectCompleteResult` checks the list rules shared by
 * successful runs, and single tests add placement, spacing, tie, mixing, invalid input and
 * cancellation checks.
 */
#include "plugin/jobs/analysis/KorvoChopAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <set>
#include <utility>
#include <vector>

using KorvoChopAnalysis::Result;
using KorvoChopAnalysis::Stage;

namespace
{
// Default rate in Hz for the helpers; tests that also run at 96000 pass their own rate through
// each helper, or times and tolerances would not match.
constexpr double rate = 44100.0;

// One burst in a test signal: its onset in seconds and its linear scale. The onset becomes a
// sample index only once the rate is known, so the same hits serve several rates.
struct Hit
{
    double seconds;
    float gain;
};

// Deterministic white noise in [-1, 1].
class Noise
{
public:
    float next() noexcept
    {
        // Three xorshift steps. The order and the shift widths fix the sequence, so changing
        // either changes every test signal.
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // Maps the 32-bit state onto the range: 0x80000000 gives 0, values near zero give about -1
        // and the largest give 1.
        return (float) state / 2147483648.0f - 1.0f;
    }

private:
    // Must not be zero, since xorshift would then return zero for ever. Every new generator starts
    // here, so two fresh ones give the same sequence.
    std::uint32_t state = 0x2545F491u;
};

// A drum-like hit: a noise burst with a fast decay, cut off after a quarter second so that two
// hits can be made exactly alike.
std::vector<float> drumBurst (Noise& noise, double sampleRate = rate)
{
    // 11025 samples at 44100 Hz.
    std::vector<float> burst ((size_t) (0.25 * sampleRate));
    // The envelope falls by a factor e every 40 ms, so at the cut-off after 250 ms it is
    // exp(-6.25), about 0.002, and the cut makes no audible step. Each call moves the caller's
    // generator on, so two calls give different bursts; exact copies need one burst added twice.
    for (size_t i = 0; i < burst.size(); ++i)
        burst[i] = noise.next() * std::exp (-(float) i / (0.04f * (float) sampleRate));
    return burst;
}

// Mixes into what is already there, so overlapping bursts sum. The part that runs past the end of
// the signal is dropped, and a start beyond the end adds nothing.
void addAt (std::vector<float>& signal, size_t start, const std::vector<float>& burst, float gain)
{
    for (size_t i = 0; i < burst.size() && start + i < signal.size(); ++i)
        signal[start + i] += gain * burst[i];
}

std::vector<float> drumPattern (double seconds, const std::vector<Hit>& hits, double sampleRate = rate)
{
    // A fresh generator per call makes equal arguments give equal signals, which the comparisons
    // between separately built patterns rely on.
    Noise noise;
    std::vector<float> signal ((size_t) (seconds * sampleRate));
    // A noise floor 80 dB below full scale keeps the gaps from being digital silence. It uses up
    // generator values before the bursts do, so the length of the signal also changes the bursts.
    for (auto& s : signal)
        s = 1.0e-4f * noise.next();
    for (const auto& hit : hits)
        addAt (signal, (size_t) (hit.seconds * sampleRate), drumBurst (noise, sampleRate), hit.gain);
    return signal;
}

// Turns a list position back into time: 50 percent of 88200 samples at 44100 Hz is 1 s. The length
// must be that of the analysed signal, in samples per channel.
double percentToSeconds (float percent, size_t length, double sampleRate = rate)
{
    return (double) percent / 100.0 * (double) length / sampleRate;
}

// Copies the list and sorts the copy, so priority p sits at index p - 1 as long as the priorities
// run from 1 without gaps.
std::vector<RankedChopPoint> byPriority (const KorvoChopAnalysis::RankedChopList& list)
{
    std::vector<RankedChopPoint> points (list.begin(), list.end());
    std::sort (points.begin(), points.end(), [] (auto& a, auto& b) { return a.priority < b.priority; });
    return points;
}

void expectCompleteList (const KorvoChopAnalysis::RankedChopList& list)
{
    std::set<int> priorities;
    for (size_t i = 0; i < list.size(); ++i)
    {
        EXPECT_GE (list[i].positionPercent, 0.0f);
        EXPECT_LT (list[i].positionPercent, 100.0f);
        // Strictly rising positions mean the list is sorted and holds no position twice.
        if (i > 0)
        {
            EXPECT_LT (list[i - 1].positionPercent, list[i].positionPercent) << "entry " << i;
        }
        priorities.insert (list[i].priority);
    }
    // Distinct integers, as many as the list should hold, with 1 as the smallest and that count as
    // the largest, can only be each number from 1 to the count once. The size is asserted first
    // because the next lines dereference the ends of the set, which an empty set does not have.
    ASSERT_EQ (priorities.size(), (size_t) rankedChopPointCount);
    EXPECT_EQ (*priorities.begin(), 1);
    EXPECT_EQ (*priorities.rbegin(), rankedChopPointCount);
}

void expectCompleteResult (const Result& result)
{
    EXPECT_TRUE (result.ok);
    EXPECT_FALSE (result.cancelled);
    expectCompleteList (result.transientRanking);
    expectCompleteList (result.spaceyRanking);
}

// Compares positions with exact equality, not a tolerance: equal results are meant to match to the
// last bit.
void expectSameList (const KorvoChopAnalysis::RankedChopList& a, const KorvoChopAnalysis::RankedChopList& b)
{
    for (size_t i = 0; i < a.size(); ++i)
    {
        EXPECT_EQ (a[i].positionPercent, b[i].positionPercent) << "entry " << i;
        EXPECT_EQ (a[i].priority, b[i].priority) << "entry " << i;
    }
}

void expectSameResult (const Result& a, const Result& b)
{
    EXPECT_EQ (a.ok, b.ok);
    EXPECT_EQ (a.cancelled, b.cancelled);
    EXPECT_EQ (a.numRealTransients, b.numRealTransients);
    EXPECT_EQ (a.numRealSpaceyPoints, b.numRealSpaceyPoints);
    expectSameList (a.transientRanking, b.transientRanking);
    expectSameList (a.spaceyRanking, b.spaceyRanking);
}

// Zero is the unfilled state. Priority 0 cannot occur in a complete list, where ranks start at 1,
// so this also tells an empty list from a filled one.
void expectAllZero (const KorvoChopAnalysis::RankedChopList& list)
{
    for (const auto& p : list)
    {
        EXPECT_EQ (p.positionPercent, 0.0f);
        EXPECT_EQ (p.priority, 0);
    }
}

// Accepts both grids at once by measuring in half steps of 0.78125 percent: first-grid positions
// are even multiples, second-grid ones odd. For example 2.34375 percent is step 3, a second-grid
// position. The tolerance is a fraction of a step and absorbs float rounding.
bool isGridPosition (float percent)
{
    const float steps = percent / (100.0f / 128.0f);
    return std::abs (steps - std::round (steps)) < 1.0e-4f;
}

// Eight hits of distinct strength at irregular times, so that they meet the analysis frames at
// varied phases.
const std::vector<Hit> patternHits { { 0.30, 0.55f }, { 0.81, 0.80f }, { 1.27, 0.35f }, { 1.90, 1.00f },
                                     { 2.33, 0.45f }, { 2.95, 0.70f }, { 3.38, 0.60f }, { 3.71, 0.90f } };
// Leaves room for the last hit to ring out: it starts at 3.71 s and its burst ends at 3.96 s.
constexpr double patternSeconds = 4.2;

// Transient cuts are placed ahead of the hit, so the whole attack plays: at most two and a half
// hops early, and never after it.
constexpr double earliestSamplesBeforeHit = 1280.0;
constexpr double latestSamplesAfterHit = 0.0;

// The allowance is in samples, so it shrinks in time as the rate grows: about 29 ms at 44100 Hz
// but 13 ms at 96000 Hz. For the hit at 1.90 s and 44100 Hz, cuts from about 1.871 s to 1.90 s
// pass.
bool cutsAtHit (double cutSeconds, double hitSeconds, double sampleRate = rate)
{
    return cutSeconds >= hitSeconds - earliestSamplesBeforeHit / sampleRate
        && cutSeconds <= hitSeconds + latestSamplesAfterHit / sampleRate;
}

// Whatever the rate, real points are never closer than the 50 ms exclusion radius.
void expectRealPointsApart (const KorvoChopAnalysis::RankedChopList& list, int realCount, size_t length, double sampleRate)
{
    // Ordered by priority, the real points fill the first `realCount` places; grid points after
    // them are not held to this distance.
    const auto ranked = byPriority (list);
    // Checks all pairs, not just neighbours, since points next to each other in rank can lie
    // anywhere in time. The limit sits 0.1 ms under the radius to allow for rounding in the
    // percent conversion.
    for (int p = 0; p < realCount; ++p)
        for (int q = p + 1; q < realCount; ++q)
            EXPECT_GE (std::abs (percentToSeconds (ranked[(size_t) p].positionPercent, length, sampleRate)
                                 - percentToSeconds (ranked[(size_t) q].positionPercent, length, sampleRate)),
                       0.0499)
                << "priorities " << p + 1 << " and " << q + 1;
}
} // namespace

TEST (KorvoChopAnalysis, TransientPointsSitOnTheHitsStrongestFirst)
{
    for (const double sampleRate : { 44100.0, 96000.0 })
    {
        SCOPED_TRACE (sampleRate);
        const auto signal = drumPattern (patternSeconds, patternHits, sampleRate);
        const auto result = KorvoChopAnalysis::analyze (signal, sampleRate, nullptr);
        expectCompleteResult (result);
        // More real points than hits are allowed, but the loop below needs the first eight to be
        // real.
        ASSERT_GE (result.numRealTransients, (int) patternHits.size());

        const auto ranked = byPriority (result.transientRanking);
        std::set<size_t> hitsFound;
        for (size_t p = 0; p < patternHits.size(); ++p)
        {
            const double t = percentToSeconds (ranked[p].positionPercent, signal.size(), sampleRate);
            // Hits lie at least 0.33 s apart, far more than the window is wide, so a cut can match
            // one hit at most.
            const auto hit = std::find_if (patternHits.begin(), patternHits.end(),
                                           [&] (const Hit& h) { return cutsAtHit (t, h.seconds, sampleRate); });
            ASSERT_NE (hit, patternHits.end()) << "priority " << ranked[p].priority << " at " << t << " s";
            // Eight cuts that find eight different hits must have found each one once; two cuts on
            // the same hit would leave the set short.
            hitsFound.insert ((size_t) (hit - patternHits.begin()));
            if (p == 0)
            {
                // Just one hit in the pattern has gain 1.0, the one at 1.90 s, so this pins the
                // top rank to the strongest hit.
                EXPECT_EQ (hit->gain, 1.0f);
            }
        }
        EXPECT_EQ (hitsFound.size(), patternHits.size());
        expectRealPointsApart (result.transientRanking, result.numRealTransients, signal.size(), sampleRate);
    }
}

TEST (KorvoChopAnalysis, SpaceyPointsSitInTheGapsBetweenHits)
{
    const auto signal = drumPattern (patternSeconds, patternHits);
    const auto result = KorvoChopAnalysis::analyze (signal, rate, nullptr);
    expectCompleteResult (result);
    ASSERT_GE (result.numRealSpaceyPoints, 4);

    const auto ranked = byPriority (result.spaceyRanking);
    for (int p = 0; p < result.numRealSpaceyPoints; ++p)
    {
        const double t = percentToSeconds (ranked[(size_t) p].positionPercent, signal.size());
        // Real spacey points must lie between two hits; the lead-in before the first and the tail
        // after the last do not count as gaps.
        EXPECT_GT (t, patternHits.front().seconds);
        EXPECT_LT (t, patternHits.back().seconds);
        // Each hit bars a stretch from 20 ms before it to 60 ms after it, covering the attack and
        // the loudest part of the decay. The hit at 1.90 s rules out 1.88 s to 1.96 s.
        for (const auto& hit : patternHits)
            EXPECT_FALSE (t > hit.seconds - 0.02 && t < hit.seconds + 0.06)
                << "priority " << ranked[(size_t) p].priority << " at " << t << " s, hit at " << hit.seconds;
    }
}

TEST (KorvoChopAnalysis, TheSilentDipInSteadyNoiseIsTheCalmestPoint)
{
    // Steady noise with a softer stretch first and a silent one later.
    Noise noise;
    std::vector<float> signal ((size_t) (2.2 * rate));
    for (size_t i = 0; i < signal.size(); ++i)
    {
        const double t = (double) i / rate;
        // The softer dip comes first on purpose: a ranking by time alone would put it on top, so
        // only a ranking by calmness passes.
        const float level = t >= 0.5 && t < 0.7 ? 0.05f : t >= 1.4 && t < 1.6 ? 0.0f : 0.3f;
        signal[i] = level * noise.next();
    }

    const auto result = KorvoChopAnalysis::analyze (signal, rate, nullptr);
    expectCompleteResult (result);
    ASSERT_GE (result.numRealSpaceyPoints, 2);
    ASSERT_GE (result.numRealTransients, 1);

    const auto spacey = byPriority (result.spaceyRanking);
    const double calmest = percentToSeconds (spacey[0].positionPercent, signal.size());
    EXPECT_GT (calmest, 1.4);
    EXPECT_LT (calmest, 1.6);
    // Searches the other real points only. It starts after the top one, already tied to the silent
    // dip, and stops before the grid points, which could fall in the stretch by chance.
    const bool softerStretchFound = std::any_of (spacey.begin() + 1, spacey.begin() + result.numRealSpaceyPoints, [&] (auto& p) {
        const double t = percentToSeconds (p.positionPercent, signal.size());
        return t > 0.5 && t < 0.7;
    });
    EXPECT_TRUE (softerStretchFound);

    // The loudest onset is the noise returning after silence.
    const double strongest = percentToSeconds (byPriority (result.transientRanking)[0].positionPercent, signal.size());
    // The level jumps from 0 to 0.3 at 1.6 s, a larger rise than the one from 0.05 to 0.3 at 0.7
    // s.
    EXPECT_TRUE (cutsAtHit (strongest, 1.6)) << strongest;
}

TEST (KorvoChopAnalysis, DenseHitsArePickedAtLeastFiftyMillisecondsApart)
{
    std::vector<Hit> roll;
    // Hits come every 30 ms, closer than the 50 ms radius, so they cannot all become real points.
    // The last starts at 1.37 s and would ring until 1.62 s, so `addAt` trims its tail at the 1.6
    // s end.
    for (int i = 0; i < 40; ++i)
        roll.push_back ({ 0.2 + 0.03 * i, i % 2 == 0 ? 1.0f : 0.6f });

    for (const double sampleRate : { 44100.0, 96000.0 })
    {
        SCOPED_TRACE (sampleRate);
        const auto signal = drumPattern (1.6, roll, sampleRate);
        const auto result = KorvoChopAnalysis::analyze (signal, sampleRate, nullptr);
        expectCompleteResult (result);
        // With fewer than two real points the spacing check would have no pair to compare and
        // would pass without testing anything.
        ASSERT_GT (result.numRealTransients, 1);
        expectRealPointsApart (result.transientRanking, result.numRealTransients, signal.size(), sampleRate);
        expectRealPointsApart (result.spaceyRanking, result.numRealSpaceyPoints, signal.size(), sampleRate);
    }
}

TEST (KorvoChopAnalysis, OfTwoEqualHitsTheEarlierIsPickedFirst)
{
    Noise noise;
    const auto burst = drumBurst (noise);
    // Both hits use the same burst over pure zeros and start on multiples of the 512-sample hop,
    // so they meet the frames at the same phase. That makes their strengths equal and leaves only
    // the tie rule to decide the order. A noise floor or an odd offset would break the tie.
    std::vector<float> signal (512 * 400, 0.0f);
    addAt (signal, 512 * 80, burst, 0.8f);
    addAt (signal, 512 * 240, burst, 0.8f);

    const auto result = KorvoChopAnalysis::analyze (signal, rate, nullptr);
    expectCompleteResult (result);
    ASSERT_GE (result.numRealTransients, 2);

    const auto ranked = byPriority (result.transientRanking);
    const double first = percentToSeconds (ranked[0].positionPercent, signal.size());
    const double second = percentToSeconds (ranked[1].positionPercent, signal.size());
    // About 0.93 s and 2.79 s.
    const double earlierHit = 512.0 * 80 / rate, laterHit = 512.0 * 240 / rate;
    EXPECT_TRUE (cutsAtHit (first, earlierHit)) << first;
    EXPECT_TRUE (cutsAtHit (second, laterHit)) << second;
}

TEST (KorvoChopAnalysis, SameInputGivesTheSameResult)
{
    auto signal = drumPattern (patternSeconds, patternHits);
    signal.push_back (0.25f);   // an odd length
    // Stays false for the whole run, so the second call also shows that being able to cancel does
    // not alter the result.
    const std::atomic<bool> clearFlag { false };
    const auto first = KorvoChopAnalysis::analyze (signal, rate, nullptr);
    const auto second = KorvoChopAnalysis::analyze (signal, rate, &clearFlag);
    expectCompleteResult (first);
    expectSameResult (first, second);
}

// Channels are heard as their mean, mixed as the analysis reads them: the result is the one of a
// mono mix made beforehand (summed in channel order, then scaled), to the last bit.
TEST (KorvoChopAnalysis, ChannelsAreAnalysedAsTheirMonoMix)
{
    const auto left = drumPattern (patternSeconds, patternHits);
    Noise noise;
    std::vector<float> right (left.size()), third (left.size());
    for (size_t i = 0; i < left.size(); ++i)
    {
        // Reads the left channel with a stride of 7 and adds fresh noise, so the channels differ
        // and a result taken from one channel alone would not match the mix.
        right[i] = 0.7f * left[(i * 7) % left.size()] + 0.05f * noise.next();
        // Pulses of 40 samples every 4096, strong enough to add onsets of their own to the mix.
        third[i] = i % 4096 < 40 ? 0.9f : 0.0f;
    }
    // Dividing by two is exact in binary floating point while a third is rounded, so the
    // three-channel case is the one that exposes a different order of scaling and summing.
    for (const auto& channels : { std::vector<const std::vector<float>*> { &left, &right },
                                  std::vector<const std::vector<float>*> { &left, &right, &third } })
    {
        SCOPED_TRACE (channels.size());
        std::vector<float> mix (left.size(), 0.0f);
        KorvoChopAnalysis::Channels signal;
        signal.length = (std::int64_t) left.size();
        for (const auto* channel : channels)
        {
            juce::FloatVectorOperations::add (mix.data(), channel->data(), (int) mix.size());
            // Only the pointer is stored here, so the sample vectors have to outlive the analysis
            // call.
            signal.data.push_back (channel->data());
        }
        // Scaled once, after all channels are summed. Float addition depends on order, so scaling
        // each channel first could change the last bits and fail the exact comparison.
        juce::FloatVectorOperations::multiply (mix.data(), 1.0f / (float) channels.size(), (int) mix.size());

        const auto mixed = KorvoChopAnalysis::analyze (mix, rate, nullptr);
        const auto heard = KorvoChopAnalysis::analyze (signal, rate, nullptr);
        expectCompleteResult (heard);
        expectSameResult (mixed, heard);
    }
}

TEST (KorvoChopAnalysis, InputsWithoutAnalysisPointsGiveGridOnlyLists)
{
    struct Case
    {
        const char* name;
        std::vector<float> samples;
    };
    Noise noise;
    // Shares one generator by reference, so each case gets different noise.
    auto noiseOf = [&noise] (size_t n) {
        std::vector<float> v (n);
        for (auto& s : v)
            s = noise.next();
        return v;
    };

    // The lengths sit on frame borders: 2047 is one sample short of a 2048-sample frame, and 3071
    // is the longest input with two frames at a hop of 512, as a third would need 3072. These
    // inputs still count as valid: the result is ok and the lists are full, just without real
    // points.
    const std::vector<Case> cases {
        { "one sample", { 0.5f } },
        { "odd length below one frame", noiseOf (2047) },
        { "one frame", noiseOf (2048) },
        { "two frames", noiseOf (3071) },
        { "ten seconds of silence", std::vector<float> ((size_t) (10 * rate), 0.0f) },
        { "all NaN", std::vector<float> (44101, std::numeric_limits<float>::quiet_NaN()) },
        { "all infinite", std::vector<float> (44101, std::numeric_limits<float>::infinity()) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto result = KorvoChopAnalysis::analyze (c.samples, rate, nullptr);
        expectCompleteResult (result);
        EXPECT_EQ (result.numRealTransients, 0);
        EXPECT_EQ (result.numRealSpaceyPoints, 0);
        for (const auto* list : { &result.transientRanking, &result.spaceyRanking })
            for (const auto& p : *list)
                EXPECT_TRUE (isGridPosition (p.positionPercent)) << p.positionPercent;
    }
}

TEST (KorvoChopAnalysis, OneSecondOfSilenceSkipsNeighbouringGridPositions)
{
    const std::vector<float> silence ((size_t) rate, 0.0f);
    const auto result = KorvoChopAnalysis::analyze (silence, rate, nullptr);
    expectCompleteResult (result);

    // 16 first-grid positions every fourth step, then the second grid from its start.
    std::vector<float> expected;
    // A grid step of 1.5625 percent is 15.6 ms in a one-second file. Three steps are 46.9 ms,
    // under the 50 ms radius, and four are 62.5 ms, so every fourth position is taken: 0, 6.25, up
    // to 93.75.
    for (int j = 0; j < 16; ++j)
        expected.push_back ((float) (j * 4) * 1.5625f);
    // The 48 places still open take the positions halfway between grid steps, with no distance
    // kept: 0.78125, 2.34375, up to 74.21875. The step is exactly 25/16, so these floats carry no
    // rounding and can be compared for equality below.
    for (int k = 0; k < 48; ++k)
        expected.push_back (((float) k + 0.5f) * 1.5625f);
    std::sort (expected.begin(), expected.end());

    // Each next point halves the longest chop: the halves, quarters and eighths of the file come
    // first, the second grid after them, and the cut at the start, which splits nothing, last.
    const std::vector<float> firstChoices { 50.0f, 25.0f, 75.0f, 12.5f, 37.5f, 62.5f, 87.5f, 6.25f,
                                            18.75f, 31.25f, 43.75f, 56.25f, 68.75f, 81.25f, 93.75f };

    for (const auto* list : { &result.transientRanking, &result.spaceyRanking })
    {
        for (size_t i = 0; i < expected.size(); ++i)
        {
            EXPECT_EQ ((*list)[i].positionPercent, expected[i]) << "entry " << i;
        }
        const auto ranked = byPriority (*list);
        for (size_t p = 0; p < firstChoices.size(); ++p)
        {
            EXPECT_EQ (ranked[p].positionPercent, firstChoices[p]) << "priority " << p + 1;
        }
        EXPECT_EQ (ranked.back().positionPercent, 0.0f);
    }
}

// One slice between neighbouring cuts, with its length and whether a grid point forms either end.
struct Chop
{
    double seconds;
    bool boundedBySparePoint;
};

// The chops a chop count cuts: from the file's start (a leading chop when no point sits there)
// from point to point up to the file's end. Points ranked after the real ones are spare.
std::vector<Chop> chopsOf (const KorvoChopAnalysis::RankedChopList& list, int chopCount, int realCount, double seconds)
{
    std::vector<Chop> chops;
    double start = 0.0;
    bool startIsSpare = false;
    const auto cutAt = [&] (double end, bool endIsSpare) {
        // A point at 0 percent would make a chop of no length, so it is skipped, but its spare
        // mark still carries over to the chop that starts there.
        if (end > start)
            chops.push_back ({ end - start, startIsSpare || endIsSpare });
        start = end;
        startIsSpare = endIsSpare;
    };
    // The list runs in order of position, so the cuts come from left to right. With a spare point
    // at 25 percent and a real one at 50 percent of 4 s, the chops are 1 s and 1 s, both marked,
    // and 2 s, unmarked.
    for (const auto& p : list)
        if (p.priority <= chopCount)
            cutAt ((double) p.positionPercent / 100.0 * seconds, p.priority > realCount);
    // The end of the file is a fixed border and never counts as a spare point.
    cutAt (seconds, false);
    return chops;
}

// Where a chop count asks for more points than the signal gives, the grid's spare positions split
// the longest stretches left between the real points, not the file's start: no chop is longer
// than twice its even share of the file, and none that a spare point cuts is shorter than half.
TEST (KorvoChopAnalysis, SparePointsSpreadOverTheFile)
{
    constexpr int chopCount = 12;
    std::vector<Hit> loopHits;
    for (int i = 0; i < 8; ++i)
        loopHits.push_back ({ 0.5 * i, i % 2 == 0 ? 1.0f : 0.7f });

    std::vector<float> tone ((size_t) (7.0 * rate));
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = 0.5f * (float) std::sin (2.0 * 3.14159265358979323846 * 220.0 * (double) i / rate);

    const struct
    {
        const char* name;
        std::vector<float> samples;
    } cases[] = {
        { "a 4 s loop with 8 hits", drumPattern (4.0, loopHits) },
        { "a steady 7 s tone", tone },
        { "a 34 s take with a few hits",
          drumPattern (34.0, { { 1.7, 0.8f }, { 6.2, 1.0f }, { 13.9, 0.6f }, { 21.4, 0.9f }, { 30.3, 0.7f } }) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto result = KorvoChopAnalysis::analyze (c.samples, rate, nullptr);
        expectCompleteResult (result);
        const double seconds = (double) c.samples.size() / rate;
        // A third of a second for the 4 s loop and about 2.83 s for the 34 s take. In the take,
        // the 7.5 s between the hits at 13.9 s and 21.4 s exceeds twice that share, so grid points
        // have to split it.
        const double evenShare = seconds / chopCount;

        for (const auto& [list, real] : { std::pair { &result.transientRanking, result.numRealTransients },
                                          std::pair { &result.spaceyRanking, result.numRealSpaceyPoints } })
        {
            SCOPED_TRACE (list == &result.transientRanking ? "transient" : "spacey");
            // With twelve or more real points no spare would be used and the limits below would
            // test nothing about them.
            ASSERT_LT (real, chopCount) << "the case leaves points to the grid";
            for (const auto& chop : chopsOf (*list, chopCount, real, seconds))
            {
                EXPECT_LE (chop.seconds, 2.0 * evenShare);
                // The lower limit skips chops between real points, which may be as short as 50 ms
                // where the signal puts them.
                if (chop.boundedBySparePoint)
                {
                    EXPECT_GE (chop.seconds, 0.5 * evenShare);
                }
            }
        }
    }
}

TEST (KorvoChopAnalysis, InvalidInputGivesAnEmptyResultThatIsNotOk)
{
    const std::vector<float> oneSecond ((size_t) rate, 0.1f);
    // Each case breaks one condition: at least one sample, and a rate that is finite and above
    // zero. NaN has its own case because every ordering comparison with it is false.
    const struct
    {
        const char* name;
        std::vector<float> samples;
        double sampleRate;
    } cases[] = {
        { "no samples", {}, rate },
        { "zero rate", oneSecond, 0.0 },
        { "negative rate", oneSecond, -rate },
        { "NaN rate", oneSecond, std::numeric_limits<double>::quiet_NaN() },
        { "infinite rate", oneSecond, std::numeric_limits<double>::infinity() },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto result = KorvoChopAnalysis::analyze (c.samples, c.sampleRate, nullptr);
        EXPECT_FALSE (result.ok);
        EXPECT_FALSE (result.cancelled);
        EXPECT_EQ (result.numRealTransients, 0);
        EXPECT_EQ (result.numRealSpaceyPoints, 0);
        expectAllZero (result.transientRanking);
        expectAllZero (result.spaceyRanking);
    }
}

TEST (KorvoChopAnalysis, NonFiniteSamplesAreReadAsSilence)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    const struct
    {
        const char* name;
        std::vector<float> damage;
    } cases[] = {
        { "NaN", { nan } },
        { "infinity", { inf } },
        { "negative infinity", { -inf } },
        { "mixed", { nan, inf, 0.5f, -inf } },
    };

    // The damage lands inside the strongest hit, where it would change the ranking if it were
    // read as anything but silence.
    const auto start = (size_t) (1.905 * rate);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto clean = drumPattern (patternSeconds, patternHits);
        auto damaged = clean;
        for (size_t i = 0; i < 300; ++i)
        {
            const float bad = c.damage[i % c.damage.size()];
            damaged[start + i] = bad;
            // Builds the reference by hand: non-finite values become zero and finite ones stay. In
            // the mixed case each 0.5 therefore lands in both signals, which shows that only the
            // bad samples are dropped, not the stretch around them.
            clean[start + i] = std::isfinite (bad) ? bad : 0.0f;
        }

        const auto expected = KorvoChopAnalysis::analyze (clean, rate, nullptr);
        const auto result = KorvoChopAnalysis::analyze (damaged, rate, nullptr);
        expectCompleteResult (result);
        expectSameResult (result, expected);
    }
}

TEST (KorvoChopAnalysis, ExtremeSampleValuesStillRankTheLoudestHitFirst)
{
    auto signal = drumPattern (patternSeconds, patternHits);
    const double blastSeconds = 1.27;
    // These values are finite, so they are not read as silence, yet squaring them overflows a
    // float. The blast covers about 45 ms from the pattern's weakest hit, so that hit has to
    // overtake the one at 1.90 s.
    for (size_t i = 0; i < 2000; ++i)
        signal[(size_t) (blastSeconds * rate) + i] = (i % 2 == 0 ? 1.0f : -1.0f) * std::numeric_limits<float>::max();

    const auto result = KorvoChopAnalysis::analyze (signal, rate, nullptr);
    expectCompleteResult (result);
    ASSERT_GE (result.numRealTransients, 1);
    const double first = percentToSeconds (byPriority (result.transientRanking)[0].positionPercent, signal.size());
    EXPECT_TRUE (cutsAtHit (first, blastSeconds)) << first;
}

TEST (KorvoChopAnalysis, CancellationAtEachStage)
{
    const auto signal = drumPattern (patternSeconds, patternHits);
    const auto complete = KorvoChopAnalysis::analyze (signal, rate, nullptr);
    ASSERT_TRUE (complete.ok);

    for (const auto stage : { Stage::onsetCurve, Stage::transientCandidates, Stage::transientSelection,
                              Stage::spaceyCandidates, Stage::spaceySelection })
    {
        SCOPED_TRACE ((int) stage);
        // Raised on the third poll of the stage, part-way through it.
        int pollsOfStage = 0;
        // The stage is compared first, so polls of other stages are not counted. From the third
        // matching poll on, the callback keeps answering true.
        const auto result = KorvoChopAnalysis::analyze (signal, rate, [&] (Stage s) {
            return s == stage && ++pollsOfStage >= 3;
        });
        EXPECT_TRUE (result.cancelled);
        EXPECT_FALSE (result.ok);

        // Neither list can be ranked before the onset curve is finished, so both stay empty.
        if (stage == Stage::onsetCurve)
        {
            expectAllZero (result.transientRanking);
            expectAllZero (result.spaceyRanking);
        }
        // The transient ranking is finished before the spacey stages begin, so a stop there must
        // leave it identical to that of a complete run. For a stop during the transient stages
        // only the two flags are checked.
        if (stage == Stage::spaceyCandidates || stage == Stage::spaceySelection)
        {
            EXPECT_EQ (result.numRealTransients, complete.numRealTransients);
            expectSameList (result.transientRanking, complete.transientRanking);
        }
    }
}

TEST (KorvoChopAnalysis, RaisedFlagStopsBeforeTheFirstFrame)
{
    const auto signal = drumPattern (patternSeconds, patternHits);
    std::atomic<bool> cancel { true };
    int polls = 0;
    // Counts the polls, so the test can tell a stop at the first request from one that comes
    // later.
    const auto counted = KorvoChopAnalysis::analyze (signal, rate, [&] (Stage) {
        ++polls;
        return cancel.load();
    });
    const auto result = KorvoChopAnalysis::analyze (signal, rate, &cancel);

    // One poll in total: the request is checked before any frame is analysed, and nothing asks
    // again once the answer is true.
    EXPECT_EQ (polls, 1);
    EXPECT_TRUE (result.cancelled);
    EXPECT_FALSE (result.ok);
    expectAllZero (result.transientRanking);
    expectAllZero (result.spaceyRanking);
    // The flag form and the callback form of cancelling must leave the same result.
    expectSameResult (result, counted);
}
