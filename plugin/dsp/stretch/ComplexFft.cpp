/*
 * Computes forward and inverse complex transforms by decimation in time over split real and
 * imaginary arrays. A plan built for one size holds its factors, the combining steps with inner
 * lengths first, the twiddles and the input permutation. Each transform scatters its input through
 * the permutation into the work arrays, then runs the steps in plan order, which leaves the
 * spectrum in natural order. The tables hold forward signs and the inverse conjugates them as it
 * reads, so one plan serves both directions. The work and scratch arrays belong to the object, so
 * it can run one transform at a time.
 */
#include "plugin/dsp/stretch/ComplexFft.h"

#include "plugin/dsp/stretch/FloatLanes.h"
#include "plugin/dsp/stretch/SharedTables.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double twoPi = 6.283185307179586476925286766559;
// Sine of 60 degrees: the cube roots of unity other than 1 are -0.5 plus or minus this times i.
constexpr float sin60 = 0.8660254f;

// Sub-transforms larger than this are combined one at a time, so each stays in cache.
constexpr size_t subTransformSplitBytes = 65536;
} // namespace

void ComplexFft::setSize (int newSize)
{
    // A new object has size 0 and no plan. Without the plan test, setSize (0) would return here
    // and leave placementOf a null plan to read.
    if (newSize == size && plan != nullptr)
        return;

    // Zero and negative sizes become 1, whose plan has no steps, so a transform just copies its
    // one value. size is set before the plan is fetched because the builder reads it.
    size = newSize > 0 ? newSize : 1;
    plan = SharedTables<Plan>::get (size, [this] { return Plan (size); });
    workRe.assign ((size_t) size, 0.0f);
    workIm.assign ((size_t) size, 0.0f);
    // One slot for each input of the widest generic butterfly, so the plan has to exist first.
    // Size 70 has factors 5, 7 and 2 and needs 7 slots.
    scratchRe.assign ((size_t) plan->largestGeneric, 0.0f);
    scratchIm.assign ((size_t) plan->largestGeneric, 0.0f);
}

// Factors the size, then derives both the steps and the permutation from the one order in factors.
// The two must agree, or the butterflies would combine the wrong samples. Size 24 has primes 2, 2,
// 2, 3 and gets the factors 3, 2, 4.
ComplexFft::Plan::Plan (int size)
{
    std::vector<int> primes;
    int remaining = size;
    // Squared in long long, since with a large prime left over trial * trial can pass the range of
    // int.
    for (int trial = 2; (long long) trial * trial <= remaining; ++trial)
        while (remaining % trial == 0)
        {
            primes.push_back (trial);
            remaining /= trial;
        }
    // No divisor up to its square root is left, so a remainder above 1 is itself prime.
    if (remaining > 1)
        primes.push_back (remaining);

    int twos = 0;
    std::vector<int> others;
    for (int p : primes)
    {
        if (p == 2)
            ++twos;
        else
            others.push_back (p);
    }

    // Outermost first: the radix-4 steps run first, on the shortest inner lengths.
    factors = others;
    // Twos are paired into fours, and an odd one out becomes a single radix-2 step just outside
    // them: 32 is 2, 4, 4. Inside a radix-4 step there are thus only other fours, and its inner
    // length is 1, 4, 16 and so on.
    if ((twos & 1) != 0)
        factors.push_back (2);
    for (int i = 0; i < twos / 2; ++i)
        factors.push_back (4);

    for (int f : factors)
        if (f != 2 && f != 3 && f != 4)
            largestGeneric = std::max (largestGeneric, f);

    if (! factors.empty())
        planRange (0, 0, 1);

    // Placement maps a source index to its work index. The position is read as mixed-radix digits,
    // outermost first, and the source index is built from the same digits with the outermost
    // weighing least. For size 24 with factors 3, 2, 4, position 13 has digits 1, 1, 1 (8 + 4 +
    // 1), which gives source 1 + 3 + 6 = 10, so placement[10] is 13.
    placement.assign ((size_t) size, 0);
    for (int position = 0; position < size; ++position)
    {
        int rest = position, span = size, source = 0, stride = 1;
        for (int f : factors)
        {
            span /= f;
            const int digit = rest / span;
            rest %= span;
            source += digit * stride;
            stride *= f;
        }
        placement[(size_t) source] = position;
    }
}

// Plans the transforms made of the factors from level inwards: repeat of them, lying one after
// another from start. It recurses into the inner levels before adding its own step.
void ComplexFft::Plan::planRange (size_t level, int start, int repeat)
{
    if (level >= factors.size())
        return;

    // Length of one transform at this level, the product of the factors still to be combined.
    int span = 1;
    for (size_t i = level; i < factors.size(); ++i)
        span *= factors[i];

    const int factor = factors[level];
    const int inner = span / factor;
    // Splitting applies when inner is above 8192 complex values of 8 bytes. Size 32768 starts with
    // factor 2 and inner 16384, so each half is planned through all its levels before the other.
    // Within a half inner is 4096, so the four quarters go level by level, with repeat 4.
    const bool splitEach = repeat == 1 && level + 1 < factors.size()
                        && (size_t) inner * sizeof (std::complex<float>) > subTransformSplitBytes;

    if (splitEach)
        for (int j = 0; j < factor; ++j)
            planRange (level + 1, start + j * inner, 1);
    else
        planRange (level + 1, start, repeat * factor);

    const bool isGeneric = factor != 2 && factor != 3 && factor != 4;
    // Added after the recursion, because a step reads the finished results of its sub-transforms.
    steps.push_back ({ factor, start, inner, repeat, twiddlesFor (factor, inner), isGeneric ? rootsFor (factor) : -1 });
}

// Returns where the twiddles for this factor and inner length start, adding them if no earlier
// step has them. Split sub-transforms repeat the same pairs, so they share one set. The set has
// factor - 1 rows of inner entries, with row j - 1 for input j; input 0 needs no twiddle.
int ComplexFft::Plan::twiddlesFor (int factor, int inner)
{
    for (const auto& s : steps)
        if (s.factor == factor && s.inner == inner)
            return s.twiddleIndex;

    const int index = (int) twiddleRe.size();
    const double length = (double) factor * inner;
    for (int j = 1; j < factor; ++j)
        for (int k = 0; k < inner; ++k)
        {
            // The angle is worked out in double and rounded once to float, so no error builds up
            // along a row. The negated sine gives the forward direction.
            const double angle = twoPi * (double) j * (double) k / length;
            twiddleRe.push_back ((float) std::cos (angle));
            twiddleIm.push_back ((float) -std::sin (angle));
        }
    return index;
}

// Adds or finds the factor's own roots of unity. They depend on the factor alone, so generic steps
// of different inner lengths share them.
int ComplexFft::Plan::rootsFor (int factor)
{
    for (const auto& s : steps)
        if (s.factor == factor && s.rootIndex >= 0)
            return s.rootIndex;

    const int index = (int) rootRe.size();
    for (int t = 0; t < factor; ++t)
    {
        const double angle = twoPi * (double) t / (double) factor;
        rootRe.push_back ((float) std::cos (angle));
        rootIm.push_back ((float) -std::sin (angle));
    }
    return index;
}

// The whole input is copied into the work arrays before out is written, which is what lets in and
// out be the same array. Before the first setSize the size is 0 and nothing is written.
void ComplexFft::forward (const std::complex<float>* in, std::complex<float>* out) noexcept
{
    for (int s = 0; s < size; ++s)
    {
        const auto d = (size_t) plan->placement[(size_t) s];
        workRe[d] = in[s].real();
        workIm[d] = in[s].imag();
    }
    runForwardInPlace();
    for (int k = 0; k < size; ++k)
        out[k] = { workRe[(size_t) k], workIm[(size_t) k] };
}

// Uses the same permutation as forward; only the butterflies differ. Nothing is divided out, so
// forward followed by inverse returns the input times size.
void ComplexFft::inverse (const std::complex<float>* in, std::complex<float>* out) noexcept
{
    for (int s = 0; s < size; ++s)
    {
        const auto d = (size_t) plan->placement[(size_t) s];
        workRe[d] = in[s].real();
        workIm[d] = in[s].imag();
    }
    runInverseInPlace();
    for (int k = 0; k < size; ++k)
        out[k] = { workRe[(size_t) k], workIm[(size_t) k] };
}

void ComplexFft::runForwardInPlace() noexcept { runSteps<false>(); }
void ComplexFft::runInverseInPlace() noexcept { runSteps<true>(); }

// The direction is a template argument, so the sign is fixed at compile time and not tested inside
// the butterflies.
template <bool inverse>
void ComplexFft::runSteps() noexcept
{
    if (plan == nullptr)
        return;
    // The order of the list matters: each step overwrites its blocks in place with results that a
    // later, longer step takes as input.
    for (const auto& step : plan->steps)
    {
        switch (step.factor)
        {
            case 2: radix2<inverse> (step); break;
            case 3: radix3<inverse> (step); break;
            case 4: radix4<inverse> (step); break;
            default: generic<inverse> (step); break;
        }
    }
}

namespace
{
// Butterflies over count elements of separate, non-aliasing arrays. Called with the fixed count
// vectorRun for the bulk of each block, so that the compiler turns the loops into vector code.
constexpr int vectorRun = 8;

// Turns the second input by its twiddle, then writes sum and difference over the two inputs. Both
// are read into locals first, since the stores replace them.
template <bool inverse>
inline void radix2Butterflies (float* __restrict r0, float* __restrict i0, float* __restrict r1, float* __restrict i1,
                               const float* __restrict w1r, const float* __restrict w1i, int count) noexcept
{
    const float sign = inverse ? -1.0f : 1.0f;
    for (int k = 0; k < count; ++k)
    {
        const float wr = w1r[k], wi = sign * w1i[k];
        const float br = r1[k] * wr - i1[k] * wi;
        const float bi = r1[k] * wi + i1[k] * wr;
        const float ar = r0[k], ai = i0[k];
        r0[k] = ar + br;
        i0[k] = ai + bi;
        r1[k] = ar - br;
        i1[k] = ai - bi;
    }
}

template <bool inverse>
inline void radix3Butterflies (float* __restrict r0, float* __restrict i0, float* __restrict r1, float* __restrict i1,
                               float* __restrict r2, float* __restrict i2, const float* __restrict w1r,
                               const float* __restrict w1i, const float* __restrict w2r, const float* __restrict w2i,
                               int count) noexcept
{
    const float sign = inverse ? -1.0f : 1.0f;
    // A negative rot for the inverse swaps the roles of outputs 1 and 2, which is the same as
    // conjugating the cube roots.
    const float rot = sign * sin60;
    for (int k = 0; k < count; ++k)
    {
        const float ar = r0[k], ai = i0[k];
        const float t1r = w1r[k], t1i = sign * w1i[k];
        const float t2r = w2r[k], t2i = sign * w2i[k];
        const float br = r1[k] * t1r - i1[k] * t1i;
        const float bi = r1[k] * t1i + i1[k] * t1r;
        const float cr = r2[k] * t2r - i2[k] * t2i;
        const float ci = r2[k] * t2i + i2[k] * t2r;
        const float sr = br + cr, si = bi + ci;
        const float dr = br - cr, di = bi - ci;
        // Outputs 1 and 2 share the part a - (b + c) / 2 and differ in the sign of the turned
        // difference b - c. Going forward with a = 0, b = 1, c = 0, the shared part is -0.5 and
        // output 1 is -0.5 - 0.866i.
        const float mr = ar - 0.5f * sr, mi = ai - 0.5f * si;
        r0[k] = ar + sr;
        i0[k] = ai + si;
        r1[k] = mr + rot * di;
        i1[k] = mi - rot * dr;
        r2[k] = mr - rot * di;
        i2[k] = mi + rot * dr;
    }
}

template <bool inverse>
inline void radix4Butterflies (float* __restrict r0, float* __restrict i0, float* __restrict r1, float* __restrict i1,
                               float* __restrict r2, float* __restrict i2, float* __restrict r3, float* __restrict i3,
                               const float* __restrict w1r, const float* __restrict w1i, const float* __restrict w2r,
                               const float* __restrict w2i, const float* __restrict w3r, const float* __restrict w3i,
                               int count) noexcept
{
    const float sign = inverse ? -1.0f : 1.0f;
    for (int k = 0; k < count; ++k)
    {
        const float ar = r0[k], ai = i0[k];
        const float t1r = w1r[k], t1i = sign * w1i[k];
        const float t2r = w2r[k], t2i = sign * w2i[k];
        const float t3r = w3r[k], t3i = sign * w3i[k];
        const float br = r1[k] * t1r - i1[k] * t1i;
        const float bi = r1[k] * t1i + i1[k] * t1r;
        const float cr = r2[k] * t2r - i2[k] * t2i;
        const float ci = r2[k] * t2i + i2[k] * t2r;
        const float dr = r3[k] * t3r - i3[k] * t3i;
        const float di = r3[k] * t3i + i3[k] * t3r;

        // Two layers of sums replace a full four-point DFT: a with c and b with d first, then the
        // pairs with each other. The only turn inside is by a quarter circle, done by swapping
        // parts, so the only multiplications by tables are the three twiddles.
        const float s0r = ar + cr, s0i = ai + ci;
        const float s1r = ar - cr, s1i = ai - ci;
        const float s2r = br + dr, s2i = bi + di;
        // (b - d) turned by -i going forward, by +i going back.
        const float s3r = sign * (bi - di), s3i = sign * (dr - br);

        r0[k] = s0r + s2r;
        i0[k] = s0i + s2i;
        r1[k] = s1r + s3r;
        i1[k] = s1i + s3i;
        r2[k] = s0r - s2r;
        i2[k] = s0i - s2i;
        r3[k] = s1r - s3r;
        i3[k] = s1i - s3i;
    }
}

template <bool inverse>
void radix4Block (float* r0, float* i0, float* r1, float* i1, float* r2, float* i2, float* r3, float* i3,
                  const float* w1r, const float* w1i, const float* w2r, const float* w2i, const float* w3r,
                  const float* w3i, int m) noexcept
{
    int k = 0;
    for (; k + vectorRun <= m; k += vectorRun)
        radix4Butterflies<inverse> (r0 + k, i0 + k, r1 + k, i1 + k, r2 + k, i2 + k, r3 + k, i3 + k, w1r + k, w1i + k,
                                    w2r + k, w2i + k, w3r + k, w3i + k, vectorRun);
    // The radix-4 inner lengths are powers of four, so this run of four takes the whole of m = 4.
    // Lengths of 16 and above are used up by the runs of eight, and m = 1 falls to the last call.
    for (; k + vectorRun / 2 <= m; k += vectorRun / 2)
        radix4Butterflies<inverse> (r0 + k, i0 + k, r1 + k, i1 + k, r2 + k, i2 + k, r3 + k, i3 + k, w1r + k, w1i + k,
                                    w2r + k, w2i + k, w3r + k, w3i + k, vectorRun / 2);
    if (k < m)
        radix4Butterflies<inverse> (r0 + k, i0 + k, r1 + k, i1 + k, r2 + k, i2 + k, r3 + k, i3 + k, w1r + k, w1i + k,
                                    w2r + k, w2i + k, w3r + k, w3i + k, m - k);
}

// Rows of four into columns of four, and back.
inline void transpose (FloatLanes& a, FloatLanes& b, FloatLanes& c, FloatLanes& d) noexcept
{
    // Pairs up lanes of a with b and of c with d, then joins the halves, so that a ends as a0 b0
    // c0 d0 and b as a1 b1 c1 d1. Applying it twice restores the input.
    const FloatLanes ab0 = __builtin_shufflevector (a, b, 0, 4, 1, 5);
    const FloatLanes ab1 = __builtin_shufflevector (a, b, 2, 6, 3, 7);
    const FloatLanes cd0 = __builtin_shufflevector (c, d, 0, 4, 1, 5);
    const FloatLanes cd1 = __builtin_shufflevector (c, d, 2, 6, 3, 7);
    a = __builtin_shufflevector (ab0, cd0, 0, 1, 4, 5);
    b = __builtin_shufflevector (ab0, cd0, 2, 3, 6, 7);
    c = __builtin_shufflevector (ab1, cd1, 0, 1, 4, 5);
    d = __builtin_shufflevector (ab1, cd1, 2, 3, 6, 7);
}

// The innermost radix-4 step has one butterfly per block of four, too short to run as vectors
// along the block: four blocks run side by side instead, one in each lane, with the arithmetic of
// radix4Butterflies.
template <bool inverse>
inline void radix4OfFourUnits (float* re, float* im, const float* w1r, const float* w1i) noexcept
{
    const float sign = inverse ? -1.0f : 1.0f;
    FloatLanes r0 = loadLanes (re), r1 = loadLanes (re + 4), r2 = loadLanes (re + 8), r3 = loadLanes (re + 12);
    FloatLanes i0 = loadLanes (im), i1 = loadLanes (im + 4), i2 = loadLanes (im + 8), i3 = loadLanes (im + 12);
    // Each load holds one whole block. After the transpose r0 holds input 0 of all four blocks, r1
    // holds input 1, and so on.
    transpose (r0, r1, r2, r3);
    transpose (i0, i1, i2, i3);

    // With an inner length of 1 the three twiddle rows are one entry long, so they sit side by
    // side.
    const float t1r = w1r[0], t1i = sign * w1i[0];
    const float t2r = w1r[1], t2i = sign * w1i[1];
    const float t3r = w1r[2], t3i = sign * w1i[2];
    const FloatLanes br = r1 * t1r - i1 * t1i;
    const FloatLanes bi = r1 * t1i + i1 * t1r;
    const FloatLanes cr = r2 * t2r - i2 * t2i;
    const FloatLanes ci = r2 * t2i + i2 * t2r;
    const FloatLanes dr = r3 * t3r - i3 * t3i;
    const FloatLanes di = r3 * t3i + i3 * t3r;

    const FloatLanes s0r = r0 + cr, s0i = i0 + ci;
    const FloatLanes s1r = r0 - cr, s1i = i0 - ci;
    const FloatLanes s2r = br + dr, s2i = bi + di;
    const FloatLanes s3r = sign * (bi - di), s3i = sign * (dr - br);

    FloatLanes o0r = s0r + s2r, o1r = s1r + s3r, o2r = s0r - s2r, o3r = s1r - s3r;
    FloatLanes o0i = s0i + s2i, o1i = s1i + s3i, o2i = s0i - s2i, o3i = s1i - s3i;
    // Back from one output of four blocks per vector to the four outputs of one block, as memory
    // holds them.
    transpose (o0r, o1r, o2r, o3r);
    transpose (o0i, o1i, o2i, o3i);
    storeLanes (re, o0r);
    storeLanes (re + 4, o1r);
    storeLanes (re + 8, o2r);
    storeLanes (re + 12, o3r);
    storeLanes (im, o0i);
    storeLanes (im + 4, o1i);
    storeLanes (im + 8, o2i);
    storeLanes (im + 12, o3i);
}
} // namespace

// Combines pairs of neighbouring transforms of length m into one of 2 * m, for each of the repeat
// blocks.
template <bool inverse>
void ComplexFft::radix2 (const Step& step) noexcept
{
    const int m = step.inner;
    const float* wr = plan->twiddleRe.data() + step.twiddleIndex;
    const float* wi = plan->twiddleIm.data() + step.twiddleIndex;

    for (int r = 0; r < step.repeat; ++r)
    {
        float* re = workRe.data() + step.start + r * 2 * m;
        float* im = workIm.data() + step.start + r * 2 * m;
        int k = 0;
        for (; k + vectorRun <= m; k += vectorRun)
            radix2Butterflies<inverse> (re + k, im + k, re + m + k, im + m + k, wr + k, wi + k, vectorRun);
        // The remainder goes through the same butterflies with a variable count. An inner length
        // of 1 or 4 is done here entirely.
        if (k < m)
            radix2Butterflies<inverse> (re + k, im + k, re + m + k, im + m + k, wr + k, wi + k, m - k);
    }
}

// Each block is three sub-transforms of length m in a row. The twiddles of the third start m
// entries after those of the second.
template <bool inverse>
void ComplexFft::radix3 (const Step& step) noexcept
{
    const int m = step.inner;
    const float* wr = plan->twiddleRe.data() + step.twiddleIndex;
    const float* wi = plan->twiddleIm.data() + step.twiddleIndex;

    for (int r = 0; r < step.repeat; ++r)
    {
        float* re = workRe.data() + step.start + r * 3 * m;
        float* im = workIm.data() + step.start + r * 3 * m;
        int k = 0;
        for (; k + vectorRun <= m; k += vectorRun)
            radix3Butterflies<inverse> (re + k, im + k, re + m + k, im + m + k, re + 2 * m + k, im + 2 * m + k, wr + k,
                                        wi + k, wr + m + k, wi + m + k, vectorRun);
        if (k < m)
            radix3Butterflies<inverse> (re + k, im + k, re + m + k, im + m + k, re + 2 * m + k, im + 2 * m + k, wr + k,
                                        wi + k, wr + m + k, wi + m + k, m - k);
    }
}

template <bool inverse>
void ComplexFft::radix4 (const Step& step) noexcept
{
    const int m = step.inner;
    const float* w1r = plan->twiddleRe.data() + step.twiddleIndex;
    const float* w1i = plan->twiddleIm.data() + step.twiddleIndex;

    int r = 0;
    // Only for single-element sub-transforms are a block's four inputs adjacent, as the
    // side-by-side version needs. It takes blocks in fours and leaves up to three to the loop
    // below, which goes on from the same r.
    if (m == 1)
        for (; r + 4 <= step.repeat; r += 4)
            radix4OfFourUnits<inverse> (workRe.data() + step.start + r * 4, workIm.data() + step.start + r * 4, w1r, w1i);

    for (; r < step.repeat; ++r)
    {
        float* re = workRe.data() + step.start + r * 4 * m;
        float* im = workIm.data() + step.start + r * 4 * m;
        radix4Block<inverse> (re, im, re + m, im + m, re + 2 * m, im + 2 * m, re + 3 * m, im + 3 * m, w1r, w1i, w1r + m,
                              w1i + m, w1r + 2 * m, w1i + 2 * m, m);
    }
}

// Direct DFT of any other prime factor f, with f * f complex products for each k, so a large prime
// in the size is costly.
template <bool inverse>
void ComplexFft::generic (const Step& step) noexcept
{
    const int f = step.factor;
    const int m = step.inner;
    const float sign = inverse ? -1.0f : 1.0f;
    const float* wr = plan->twiddleRe.data() + step.twiddleIndex;
    const float* wi = plan->twiddleIm.data() + step.twiddleIndex;
    const float* rr = plan->rootRe.data() + step.rootIndex;
    const float* ri = plan->rootIm.data() + step.rootIndex;

    for (int r = 0; r < step.repeat; ++r)
    {
        const int base = step.start + r * f * m;
        float* re = workRe.data() + base;
        float* im = workIm.data() + base;
        for (int k = 0; k < m; ++k)
        {
            // The twiddled inputs are set aside because each output overwrites a place that later
            // outputs still need as input.
            scratchRe[0] = re[k];
            scratchIm[0] = im[k];
            for (int j = 1; j < f; ++j)
            {
                const float tr = wr[(j - 1) * m + k], ti = sign * wi[(j - 1) * m + k];
                const float xr = re[j * m + k], xi = im[j * m + k];
                scratchRe[(size_t) j] = xr * tr - xi * ti;
                scratchIm[(size_t) j] = xr * ti + xi * tr;
            }
            for (int q = 0; q < f; ++q)
            {
                float sr = 0.0f, si = 0.0f;
                for (int j = 0; j < f; ++j)
                {
                    // The roots repeat after f entries, so the exponent is reduced: for f = 5, j =
                    // 3 and q = 4 give 12, which is entry 2. The product is taken in long long
                    // because it can pass the range of int for a large prime.
                    const int t = (int) (((long long) j * q) % f);
                    const float cr = rr[t], ci = sign * ri[t];
                    sr += scratchRe[(size_t) j] * cr - scratchIm[(size_t) j] * ci;
                    si += scratchRe[(size_t) j] * ci + scratchIm[(size_t) j] * cr;
                }
                re[q * m + k] = sr;
                im[q * m + k] = si;
            }
        }
    }
}
