/*
 * Shifts the frequencies of a signal by splitting it into two allpass-filtered versions in
 * quadrature and mixing them with a rotating cosine and sine, which keeps one sideband. process
 * works in short runs: it fills the rotation once for all channels, then loads each pair of
 * channels into vectors, steps through the samples and stores the state back. The stored state
 * therefore carries the filters from run to run and from block to block.
 */
#include "plugin/dsp/effects/units/HilbertShifter.h"

#include "plugin/dsp/effects/EffectMath.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr const auto& coefficientsA = HilbertShifter::coefficientsA;
constexpr const auto& coefficientsB = HilbertShifter::coefficientsB;

using Vec = float __attribute__ ((vector_size (16)));

// Both chains of up to two channels held in the lanes of four-wide vectors for a run of samples:
// lanes (A, B) of the first channel, then of the second. Each lane does exactly the scalar
// section arithmetic, y = k * (x + y2) - x2, where a section's input is the previous section's
// output, so the chains keep the input history once and each section's outputs.
struct PairRun
{
    using Path = std::array<HilbertShifter::AllpassSection, HilbertShifter::numSections>;
    static constexpr int n = HilbertShifter::numSections;

    // Turns the stored sections into rows of four lanes: two rows of input history, then n rows
    // each of y1 and y2. Only the first section's x1 and x2 are loaded, since those of later
    // sections equal the preceding section's outputs.
    explicit PairRun (HilbertShifter::HilbertState* const (&channelStates)[2]) noexcept
    {
        float lanes[2 + 2 * n][4];
        for (int c = 0; c < 2; ++c)
        {
            forEachPath (*channelStates[c], c, [&lanes] (const Path& path, int lane) {
                lanes[0][lane] = path[0].x1;
                lanes[1][lane] = path[0].x2;
                for (int s = 0; s < n; ++s)
                {
                    lanes[2 + s][lane] = path[(size_t) s].y1;
                    lanes[2 + n + s][lane] = path[(size_t) s].y2;
                }
            });
        }
        const auto vec = [] (const float (&v)[4]) { return Vec { v[0], v[1], v[2], v[3] }; };
        in1 = vec (lanes[0]);
        in2 = vec (lanes[1]);
        for (int s = 0; s < n; ++s)
        {
            k[s] = Vec { coefficientsA[s], coefficientsB[s], coefficientsA[s], coefficientsB[s] };
            y1[s] = vec (lanes[2 + s]);
            y2[s] = vec (lanes[2 + n + s]);
        }
    }

    // The one place that maps chains to lanes, used for loading and storing alike so that the two
    // cannot disagree.
    template <typename State, typename Visit>
    static void forEachPath (State& state, int channel, Visit&& visit) noexcept
    {
        visit (state.pathA, 2 * channel);
        visit (state.pathB, 2 * channel + 1);
    }

    // Rebuilds the input history of the later sections from their predecessors' outputs, so the
    // stored form is complete again.
    void storeInto (HilbertShifter::HilbertState& state, int channel) const noexcept
    {
        forEachPath (state, channel, [this] (Path& path, int lane) {
            for (int s = 0; s < n; ++s)
            {
                auto& section = path[(size_t) s];
                section.x1 = s == 0 ? in1[lane] : y1[s - 1][lane];
                section.x2 = s == 0 ? in2[lane] : y2[s - 1][lane];
                section.y1 = y1[s][lane];
                section.y2 = y2[s][lane];
            }
        });
    }

    // input holds each channel's sample in both of its lanes; returns the chains' outputs.
    Vec step (Vec input) noexcept
    {
        Vec y[n];
        auto x = input;
#pragma GCC unroll 4
        // The histories must not shift until this loop is done, because y2[s - 1] serves as the
        // section's input from two samples ago. From rest with k = 0.5, an input of 1 gives 0.5,
        // and two samples later a zero input gives 0.5 * 0.5 - 1 = -0.75.
        for (int s = 0; s < n; ++s)
        {
            y[s] = k[s] * (x + y2[s]) - (s == 0 ? in2 : y2[s - 1]);
            x = y[s];
        }
        in2 = in1;
        in1 = input;
#pragma GCC unroll 4
        for (int s = 0; s < n; ++s)
        {
            y2[s] = y1[s];
            y1[s] = y[s];
        }
        return x;
    }

    Vec k[n];
    Vec in1, in2;
    Vec y1[n], y2[n];
};
} // namespace

void HilbertShifter::prepare (double newSampleRate, int numChannels)
{
    rotation.prepare (newSampleRate);
    states.assign ((size_t) std::max (1, numChannels), HilbertState {});
}

void HilbertShifter::reset() noexcept
{
    std::fill (states.begin(), states.end(), HilbertState {});
    rotation.reset();
}

void HilbertShifter::process (const juce::dsp::AudioBlock<const float>& dry,
                              const juce::dsp::AudioBlock<float>& out) noexcept
{
    const auto numCh = std::min ({ (int) out.getNumChannels(), (int) dry.getNumChannels(), (int) states.size() });
    const auto numSamples = (int) out.getNumSamples();

    float cosines[QuadratureLfo::maximumRun];
    float sines[QuadratureLfo::maximumRun];
    for (int start = 0; start < numSamples; start += QuadratureLfo::maximumRun)
    {
        const auto n = std::min (QuadratureLfo::maximumRun, numSamples - start);
        // Filled before the channel loop, so all channels turn by the same angles.
        rotation.fill (cosines, sines, n);

        // two channels at a time, so that their four chains share each vector operation
        for (int ch = 0; ch < numCh; ch += 2)
        {
            // With an odd count the last channel is paired with itself: of three channels, the
            // third runs as (2, 2). Both halves then compute the same values, and the state is
            // stored only once.
            const auto second = std::min (ch + 1, numCh - 1);
            HilbertState* const pair[2] = { &states[(size_t) ch], &states[(size_t) second] };
            PairRun run (pair);
            float delayedA[2] = { pair[0]->delayedA, pair[1]->delayedA };
            const float* x[2] = { dry.getChannelPointer ((size_t) ch) + start, dry.getChannelPointer ((size_t) second) + start };
            float* y[2] = { out.getChannelPointer ((size_t) ch) + start, out.getChannelPointer ((size_t) second) + start };
            for (int i = 0; i < n; ++i)
            {
                const auto left = x[0][i], right = x[1][i];
                const auto ab = run.step (Vec { left, left, right, right });
                const auto c = cosines[i], s = sines[i];
                // Chain A enters one sample late, from the previous step, while chain B is used at
                // once; delayedA is therefore replaced only after both outputs are computed.
                const auto yLeft = delayedA[0] * c - ab[1] * s;
                const auto yRight = delayedA[1] * c - ab[3] * s;
                y[0][i] = yLeft;
                y[1][i] = yRight;
                delayedA[0] = ab[0];
                delayedA[1] = ab[2];
            }
            run.storeInto (*pair[0], 0);
            pair[0]->delayedA = delayedA[0];
            if (second != ch)
            {
                run.storeInto (*pair[1], 1);
                pair[1]->delayedA = delayedA[1];
            }
        }
    }
}
