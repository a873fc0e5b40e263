/*
 * Finds cut points in audio by measuring how much the spectrum rises from frame to frame.
 * onsetCurve turns the signal into one smoothed value per hop, and rankingPass reads that curve
 * twice: for peaks, where sound starts, and for dips, where little changes. Each pass picks
 * candidates by strength and distance from earlier picks, fills the rest of its fixed-size list
 * with evenly spread positions, and returns it sorted by position with the rank kept in priority.
 * Cancellation is polled for each frame and each pick. A result is complete only when ok is set.
 */
#include "plugin/jobs/analysis/KorvoChopAnalysis.h"

#include "plugin/dsp/stretch/ComplexFft.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <utility>

namespace KorvoChopAnalysis
{
namespace
{
constexpr int frameSize = 2048;
constexpr int hopSize = 512;
// The input is real, so the upper half of the spectrum mirrors the lower; bins 0 to 1023 are used.
constexpr int fluxBins = frameSize / 2;

// A point sits at its frame's start. The smoothed flux peaks when an onset lies one to two and a
// half hops into the frame, so a cut lands 10 to 30 ms ahead of its hit and keeps the whole attack.
constexpr int frameTimeOffset = 0;

// Twenty frames either side make a window of up to 41 frames; 20 hops are 10240 samples, about
// 0.23 s at 44100 Hz.
constexpr int localMeanRadius = 20;
constexpr float contrastThreshold = 0.05f;
constexpr float exclusionRadiusSeconds = 0.05f;
constexpr float minSpacingSeconds = 0.05f;
constexpr float gridStepPercent = 100.0f / (float) rankedChopPointCount;
constexpr float samePositionTolerance = 1.1920929e-05f;

// Far beyond any audio level yet low enough that a frame's flux cannot overflow a float.
constexpr float sampleLimit = 1.0e30f;

// Both modes read the same curve: transient looks for local maxima, spacey for local minima.
enum class Mode
{
    transient,
    spacey
};

enum class PassOutcome
{
    completed,
    cancelled,
    failed
};

float readableSample (float x) noexcept
{
    // One NaN or infinity would spread through the transform to every bin of the frame, and from
    // there into the maximum that scales the whole curve.
    if (! std::isfinite (x))
        return 0.0f;
    return std::clamp (x, -sampleLimit, sampleLimit);
}

// The mean of the channels over one frame, summed in channel order from zero and then scaled, as
// a mono mix of the whole signal would hold it. One channel is read where it is.
const float* monoFrame (const Channels& signal, std::int64_t offset, std::vector<float>& mixed)
{
    if (signal.data.size() == 1)
        return signal.data[0] + offset;

    std::fill (mixed.begin(), mixed.end(), 0.0f);
    for (const auto* channel : signal.data)
        for (int i = 0; i < frameSize; ++i)
            mixed[(size_t) i] += channel[offset + i];
    const auto scale = 1.0f / (float) signal.data.size();
    for (auto& value : mixed)
        value *= scale;
    return mixed.data();
}

// Returns false only when cancelled. A signal shorter than one frame gives an empty curve and
// true, so the ranking passes find no candidates and build their lists from the grid alone.
bool onsetCurve (const Channels& signal, const CancelPoll& shouldCancel, std::vector<float>& curve)
{
    const auto n = signal.length;
    if (n < frameSize)
        return true;
    std::vector<float> mixed ((size_t) frameSize);

    std::vector<float> window ((size_t) frameSize);
    // A Hann window: 0 at both ends and close to 1 in the middle, so that the frame's cut edges do
    // not show up as spectral content.
    for (int i = 0; i < frameSize; ++i)
        window[(size_t) i] = (float) (0.5 - 0.5 * std::cos (2.0 * 3.14159265358979323846 * i / (frameSize - 1)));

    ComplexFft fft;
    fft.setSize (frameSize);
    float* re = fft.workReal();
    float* im = fft.workImag();
    const int* placement = fft.placementTable();

    std::vector<float> previousMagnitudes ((size_t) fluxBins, 0.0f);
    // 4096 samples give (4096 - 2048) / 512 + 1 = 5 frames. Samples after the last whole frame are
    // not analysed.
    curve.reserve ((size_t) ((n - frameSize) / hopSize + 1));

    for (std::int64_t offset = 0; offset <= n - frameSize; offset += hopSize)
    {
        if (shouldCancel (Stage::onsetCurve))
            return false;

        const float* frame = monoFrame (signal, offset, mixed);
        for (int i = 0; i < frameSize; ++i)
        {
            // The in-place transform expects its input in reordered slots, so sample i goes where
            // the placement table says. The imaginary part is cleared each time because the work
            // arrays still hold the previous frame's spectrum.
            const auto slot = (size_t) placement[i];
            re[slot] = window[(size_t) i] * readableSample (frame[i]);
            im[slot] = 0.0f;
        }
        fft.runForwardInPlace();

        float flux = 0.0f;
        for (size_t k = 0; k < (size_t) fluxBins; ++k)
        {
            const float magnitude = std::hypot (re[k], im[k]);
            // Only rises count: a bin going from 0.2 to 0.5 adds 0.3, and one going back down adds
            // nothing. The first frame is compared with zeros, so its flux is the sum of all its
            // magnitudes.
            flux += std::max (0.0f, magnitude - previousMagnitudes[k]);
            previousMagnitudes[k] = magnitude;
        }
        curve.push_back (flux);
    }

    // There is at least one frame here, so the maximum exists. Scaling to 1 makes
    // contrastThreshold independent of the recording's level; silence has a maximum of 0 and is
    // left unscaled to avoid dividing by zero.
    const float maximum = *std::max_element (curve.begin(), curve.end());
    if (maximum > 0.0f)
        for (auto& value : curve)
            value /= maximum;

    if (curve.size() >= 3)
    {
        const auto last = curve.size() - 1;
        std::vector<float> smoothed (curve.size());
        // A three-frame average with the end values repeated: 1, 0, 0 becomes 2/3, 1/3, 0. It is
        // written to a second vector because smoothing in place would read values already
        // averaged.
        for (size_t j = 0; j <= last; ++j)
            smoothed[j] = (curve[j == 0 ? 0 : j - 1] + curve[j] + curve[std::min (j + 1, last)]) / 3.0f;
        curve.swap (smoothed);
    }
    return true;
}

// The distance is the time to the nearest accepted pick, infinite until there is one. An excluded
// candidate has been picked or lies too close to a pick, and is not considered again.
struct Candidate
{
    int frame = 0;
    float strength = 0.0f;
    float timeSeconds = 0.0f;
    float positionPercent = 0.0f;
    float distance = std::numeric_limits<float>::infinity();
    bool excluded = false;
};

// Needs a neighbour on each side, so i must lie from 1 to size - 2. The comparison is strict on
// the left alone, so in 0.2, 0.6, 0.6, 0.2 just the first 0.6 counts as a peak.
bool isCandidateFrame (const std::vector<float>& x, size_t i, Mode mode) noexcept
{
    const auto from = i >= (size_t) localMeanRadius ? i - (size_t) localMeanRadius : 0;
    const auto to = std::min (i + (size_t) localMeanRadius, x.size() - 1);

    if (mode == Mode::transient ? ! (x[i] > x[i - 1] && x[i] >= x[i + 1])
                                : ! (x[i] < x[i - 1] && x[i] <= x[i + 1]))
        return false;

    float sum = 0.0f;
    for (auto j = from; j <= to; ++j)
        sum += x[j];
    const float mean = sum / (float) (to - from + 1);

    // With a local mean of 0.30, a peak must exceed 0.35 and a dip must fall below 0.25. The mean
    // includes the frame itself, and its window is cut short at the ends of the curve.
    return mode == Mode::transient ? x[i] > mean + contrastThreshold : x[i] < mean - contrastThreshold;
}

bool nearAnyPicked (const std::vector<float>& picked, float position, float spacing) noexcept
{
    // The comparison is strict, so a position exactly one spacing away is accepted.
    return std::any_of (picked.begin(), picked.end(), [&] (float p) { return std::abs (p - position) < spacing; });
}

// Gives the grid positions list[first..end) the priorities first + 1 onwards, each next one the
// position farthest from every position ranked before it, as the analysis picks spread: each
// spare point halves the longest chop left. The file's start and end bound the first and last
// chops, so they count as ranked; a cut at the start splits nothing and comes last. Equal
// distances go to the earlier position.
void rankSpareFarthestFirst (RankedChopList& list, int first, int end) noexcept
{
    std::array<float, rankedChopPointCount> nearest {};
    for (int i = first; i < end; ++i)
    {
        const float g = list[(size_t) i].positionPercent;
        float distance = std::min (g, 100.0f - g);
        for (int r = 0; r < first; ++r)
            distance = std::min (distance, std::abs (g - list[(size_t) r].positionPercent));
        nearest[(size_t) i] = distance;
    }

    // With nothing ranked before and a grid of 0, 25, 50 and 75, the order is 50, 25, 75, 0.
    for (int i = first; i < end; ++i)
    {
        int best = i;
        for (int c = i + 1; c < end; ++c)
        {
            const auto& candidate = list[(size_t) c];
            const auto& current = list[(size_t) best];
            // The swaps below disturb the order of the unranked part, so ties are settled by
            // comparing positions, not indices.
            if (nearest[(size_t) c] > nearest[(size_t) best]
                || (nearest[(size_t) c] == nearest[(size_t) best] && candidate.positionPercent < current.positionPercent))
                best = c;
        }
        std::swap (list[(size_t) i], list[(size_t) best]);
        // Both arrays are swapped together, because nearest[i] must keep describing list[i].
        std::swap (nearest[(size_t) i], nearest[(size_t) best]);
        list[(size_t) i].priority = i + 1;

        const float ranked = list[(size_t) i].positionPercent;
        for (int c = i + 1; c < end; ++c)
            nearest[(size_t) c] = std::min (nearest[(size_t) c], std::abs (list[(size_t) c].positionPercent - ranked));
    }
}

// Works in four steps: collect candidate frames, pick them greedily, fill the gaps from a grid,
// then rank the fillers and sort. Until the sort, list is in rank order, with the detected points
// first.
PassOutcome rankingPass (const std::vector<float>& x,
                         std::int64_t n,
                         double sampleRate,
                         float minSpacingPercent,
                         Mode mode,
                         const CancelPoll& shouldCancel,
                         RankedChopList& list,
                         std::int32_t& realCount)
{
    const auto candidateStage = mode == Mode::transient ? Stage::transientCandidates : Stage::spaceyCandidates;
    const auto selectionStage = mode == Mode::transient ? Stage::transientSelection : Stage::spaceySelection;

    std::vector<Candidate> candidates;
    for (size_t i = 1; i + 1 < x.size(); ++i)
    {
        if (shouldCancel (candidateStage))
            return PassOutcome::cancelled;
        if (! isCandidateFrame (x, i, mode))
            continue;

        // Frame 100 starts at sample 51200, which is 1.161 s at 44100 Hz and 11.61 percent of a 10
        // s signal.
        const auto sample = (double) i * hopSize + frameTimeOffset;
        Candidate candidate;
        candidate.frame = (int) i;
        candidate.strength = mode == Mode::transient ? x[i] : 1.0f - x[i];
        candidate.timeSeconds = (float) (sample / sampleRate);
        candidate.positionPercent = (float) (sample / (double) n * 100.0);
        candidates.push_back (candidate);
    }

    int count = 0;
    std::vector<float> picked;
    picked.reserve ((size_t) rankedChopPointCount);

    while (count < rankedChopPointCount)
    {
        if (shouldCancel (selectionStage))
            return PassOutcome::cancelled;

        Candidate* best = nullptr;
        float bestScore = 0.0f;
        for (auto& c : candidates)
        {
            if (c.excluded)
                continue;
            if (c.distance < exclusionRadiusSeconds)
            {
                c.excluded = true;
                continue;
            }
            // The first pick goes by strength alone. Later ones weigh strength against distance:
            // strength 1.0 at 0.5 s scores 0.5, while strength 0.25 at 2 s scores (0.2 + 0.2) * 2
            // = 0.8 and wins. The added 0.2 keeps a very weak candidate in play when it is far
            // from everything picked.
            const float score = std::isinf (c.distance) ? c.strength : (0.8f * c.strength + 0.2f) * c.distance;
            if (best == nullptr || score > bestScore || (score == bestScore && c.strength > best->strength))
            {
                best = &c;
                bestScore = score;
            }
        }

        if (best == nullptr)
            break;

        // Excluded before the spacing test, so each round uses up a candidate even when it is
        // rejected, and the loop ends.
        best->excluded = true;
        if (nearAnyPicked (picked, best->positionPercent, minSpacingPercent))
            continue;

        list[(size_t) count] = { best->positionPercent, count + 1 };
        ++count;
        picked.push_back (best->positionPercent);
        // Keeps the distance to the nearest pick up to date by comparing with the newest one
        // alone.
        for (auto& c : candidates)
            if (! c.excluded)
                c.distance = std::min (c.distance, std::abs (c.timeSeconds - best->timeSeconds));
    }

    // Fixed here, before the fillers are added: it tells the caller how many points were detected,
    // and tells rankSpareFarthestFirst where the fillers begin.
    realCount = count;

    for (int j = 0; j < rankedChopPointCount && count < rankedChopPointCount; ++j)
    {
        const float g = (float) j * gridStepPercent;
        // Grid positions too near a pick are skipped, which can leave the list short. In a
        // 1000-sample signal at 44100 Hz the minimum spacing is about 220 percent of the length,
        // so position 0 is the only one accepted.
        if (nearAnyPicked (picked, g, minSpacingPercent))
            continue;
        list[(size_t) count++].positionPercent = g;
        picked.push_back (g);
    }

    for (int k = 0; k < rankedChopPointCount && count < rankedChopPointCount; ++k)
    {
        // The second round offers the midpoints between grid positions and gives up the minimum
        // spacing, refusing just those that coincide with a position already taken.
        const float g = ((float) k + 0.5f) * gridStepPercent;
        const bool present = std::any_of (picked.begin(), picked.end(),
                                          [g] (float p) { return std::abs (p - g) <= samePositionTolerance; });
        if (present)
            continue;
        list[(size_t) count++].positionPercent = g;
        picked.push_back (g);
    }

    // Must run before the sort, because it reads the detected points from the front of the list
    // and the fillers behind them.
    rankSpareFarthestFirst (list, realCount, count);

    if (count < rankedChopPointCount)
        return PassOutcome::failed;

    std::sort (list.begin(), list.end(), [] (const RankedChopPoint& a, const RankedChopPoint& b) {
        return a.positionPercent != b.positionPercent ? a.positionPercent < b.positionPercent
                                                      : a.priority < b.priority;
    });
    return PassOutcome::completed;
}
} // namespace

Result analyze (const std::vector<float>& samples, double sampleRate, const std::atomic<bool>* cancelFlag)
{
    // Wraps the vector as a single channel without copying it. An empty vector has length 0 and is
    // refused before its pointer is read.
    return analyze (Channels { { samples.data() }, (std::int64_t) samples.size() }, sampleRate, cancelFlag);
}

Result analyze (const std::vector<float>& samples, double sampleRate, const CancelPoll& shouldCancel)
{
    return analyze (Channels { { samples.data() }, (std::int64_t) samples.size() }, sampleRate, shouldCancel);
}

Result analyze (const Channels& signal, double sampleRate, const std::atomic<bool>* cancelFlag)
{
    return analyze (signal, sampleRate, [cancelFlag] (Stage) {
        // Relaxed order is enough, since the flag is a bare stop signal and no other data is read
        // on the strength of it. A null flag means the run cannot be cancelled.
        return cancelFlag != nullptr && cancelFlag->load (std::memory_order_relaxed);
    });
}

Result analyze (const Channels& signal, double sampleRate, const CancelPoll& shouldCancel)
{
    Result result;
    // Writing the test as a negation also refuses a NaN rate. The result returned is neither ok
    // nor cancelled.
    if (signal.length <= 0 || signal.data.empty() || ! (sampleRate > 0.0) || ! std::isfinite (sampleRate))
        return result;

    const auto n = signal.length;
    // The minimum spacing as a share of the signal: 0.05 s of a 10 s signal is 0.5 percent.
    const auto minSpacingPercent = (float) ((double) minSpacingSeconds / ((double) n / sampleRate) * 100.0);

    const CancelPoll neverCancel = [] (Stage) { return false; };
    // An empty poll cannot be called, so it is replaced by one that lets the analysis run through.
    const CancelPoll& poll = shouldCancel ? shouldCancel : neverCancel;

    std::vector<float> curve;
    if (! onsetCurve (signal, poll, curve))
    {
        result.cancelled = true;
        return result;
    }

    switch (rankingPass (curve, n, sampleRate, minSpacingPercent, Mode::transient, poll,
                         result.transientRanking, result.numRealTransients))
    {
        case PassOutcome::cancelled: result.cancelled = true; return result;
        case PassOutcome::failed: return result;
        case PassOutcome::completed: break;
    }

    switch (rankingPass (curve, n, sampleRate, minSpacingPercent, Mode::spacey, poll,
                         result.spaceyRanking, result.numRealSpaceyPoints))
    {
        // The transient list is already filled when this pass stops early, so callers must test ok
        // before using either list.
        case PassOutcome::cancelled: result.cancelled = true; return result;
        case PassOutcome::failed: return result;
        case PassOutcome::completed: break;
    }

    result.ok = true;
    return result;
}
} // namespace KorvoChopAnalysis
