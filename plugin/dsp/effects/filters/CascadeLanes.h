#pragma once

#include <algorithm>

// Runs a cascade of recursive filter stages over one or two channels in place, with every
// (stage, channel) pair as one lane of a four-wide vector: stage k works on sample i - k while
// stage 0 reads sample i, so the lanes are independent and the CPU overlaps the recurrences that
// one stage after another would serialise. Each lane does exactly the scalar arithmetic, so the
// output is bit for bit the stages' run one after another, sample by sample.
//
// A Kernel gives numCoefficients and numStates and one tick, written once for float and for the
// vector type: template <typename T> static T tick (T* state, const T* coefficients, T input).
class CascadeLanes
{
public:
    using Vec = float __attribute__ ((vector_size (16)));

    using Mask = int __attribute__ ((vector_size (16)));

    // a in the lanes where flag is not zero, b elsewhere: a selection, no arithmetic.
    static Vec choose (Vec flag, Vec a, Vec b) noexcept
    {
        const Mask m = flag != Vec {};
        return (Vec) (((Mask) a & m) | ((Mask) b & ~m));
    }

    struct NoHook
    {
        void operator() (int, float*) const noexcept {}
    };

    // coefficients[k][c]: stage k's coefficient c. states[k * numLanes + l][s]: stage k's state s
    // on channel l, read at the start and written back at the end. hook (i, values) sees what
    // enters stage hookStage for sample i on every channel, in sample order, and may change it.
    template <typename Kernel, int depth, int numLanes, int hookStage = -1, typename Hook = NoHook>
    static void run (const float (*coefficients)[Kernel::numCoefficients], float (*states)[Kernel::numStates],
                     float* const* channels, int numSamples, Hook&& hook = {}) noexcept
    {
        static_assert (numLanes == 1 || numLanes == 2);
        constexpr int count = depth * numLanes;
        constexpr int numVecs = (count + 3) / 4;
        constexpr int numC = Kernel::numCoefficients;
        constexpr int numS = Kernel::numStates;

        Vec c[numVecs][numC] {}, s[numVecs][numS] {}, out[numVecs] {};
        for (int j = 0; j < count; ++j)
        {
            for (int n = 0; n < numC; ++n)
                c[j / 4][n][j % 4] = coefficients[j / numLanes][n];
            for (int n = 0; n < numS; ++n)
                s[j / 4][n][j % 4] = states[j][n];
        }

        // Ramp-up and ramp-down iterations, where some stages have no sample, go lane by lane.
        // Stages run last to first so that each reads what the one before made an iteration ago.
        const auto iterateChecked = [&] (int t) {
            for (int k = depth - 1; k >= 0; --k)
            {
                const auto i = t - k;
                if (i < 0 || i >= numSamples)
                    continue;
                float x[numLanes];
                for (int l = 0; l < numLanes; ++l)
                {
                    const auto from = (k - 1) * numLanes + l;
                    x[l] = k == 0 ? channels[l][i] : out[from / 4][from % 4];
                }
                if (k == hookStage)
                    hook (i, x);
                for (int l = 0; l < numLanes; ++l)
                {
                    const auto j = k * numLanes + l;
                    float laneC[numC], laneS[numS];
                    for (int n = 0; n < numC; ++n)
                        laneC[n] = c[j / 4][n][j % 4];
                    for (int n = 0; n < numS; ++n)
                        laneS[n] = s[j / 4][n][j % 4];
                    const auto y = Kernel::tick (laneS, laneC, x[l]);
                    for (int n = 0; n < numS; ++n)
                        s[j / 4][n][j % 4] = laneS[n];
                    out[j / 4][j % 4] = y;
                    if (k == depth - 1)
                        channels[l][i] = y;
                }
            }
        };

        const auto total = numSamples + depth - 1;
        const auto steadyStart = depth - 1;
        const auto steadyEnd = std::max (steadyStart, numSamples);
        int t = 0;
        for (; t < std::min (steadyStart, total); ++t)
            iterateChecked (t);

        constexpr int lastLane = (depth - 1) * numLanes;
        // The steady loop works on copies that no lane-by-lane access reaches, so the compiler
        // can keep the states and outputs in registers instead of passing them through memory
        // on every recurrence step.
        Vec state[numVecs][numS], output[numVecs];
        for (int v = 0; v < numVecs; ++v)
        {
            output[v] = out[v];
            for (int n = 0; n < numS; ++n)
                state[v][n] = s[v][n];
        }
        for (; t < steadyEnd; ++t)
        {
            // Each lane takes the previous output of the lane numLanes below it; the first
            // numLanes lanes take the new samples.
            Vec fresh {};
            for (int l = 0; l < numLanes; ++l)
                fresh[4 - numLanes + l] = channels[l][t];
            // Unrolled, so that states, coefficients and outputs stay in registers.
            Vec in[numVecs];
#pragma GCC unroll 8
            for (int v = 0; v < numVecs; ++v)
            {
                const auto& before = v == 0 ? fresh : output[v - 1];
                if constexpr (numLanes == 2)
                    in[v] = __builtin_shufflevector (before, output[v], 2, 3, 4, 5);
                else
                    in[v] = __builtin_shufflevector (before, output[v], 3, 4, 5, 6);
            }
            if constexpr (hookStage >= 0)
            {
                constexpr int hooked = hookStage * numLanes;
                float x[numLanes];
                for (int l = 0; l < numLanes; ++l)
                    x[l] = in[(hooked + l) / 4][(hooked + l) % 4];
                hook (t - hookStage, x);
                for (int l = 0; l < numLanes; ++l)
                    in[(hooked + l) / 4][(hooked + l) % 4] = x[l];
            }
#pragma GCC unroll 8
            for (int v = 0; v < numVecs; ++v)
                output[v] = Kernel::tick (state[v], c[v], in[v]);
            for (int l = 0; l < numLanes; ++l)
                channels[l][t - (depth - 1)] = output[(lastLane + l) / 4][(lastLane + l) % 4];
        }
        for (int v = 0; v < numVecs; ++v)
        {
            out[v] = output[v];
            for (int n = 0; n < numS; ++n)
                s[v][n] = state[v][n];
        }

        for (; t < total; ++t)
            iterateChecked (t);

        for (int j = 0; j < count; ++j)
            for (int n = 0; n < numS; ++n)
                states[j][n] = s[j / 4][n][j % 4];
    }
};
