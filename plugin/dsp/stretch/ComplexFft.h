#pragma once

#include <complex>
#include <memory>
#include <vector>

// Mixed-radix complex FFT (radix 2, 3, 4 and a direct small DFT for other primes), unnormalised
// in both directions. setSize takes the plan, twiddles and permutation of its size, which every
// transform of that size shares read only, and sizes the work arrays; transforms allocate nothing.
//
// Internally the data is held split into real and imaginary arrays so that the butterflies run
// over contiguous floats. HalfBinRealFft writes its input straight into the permuted split work
// arrays (placementOf) and reads the result from them, which saves two passes per transform.
class ComplexFft
{
public:
    void setSize (int newSize);
    int getSize() const noexcept { return size; }

    // in and out may be the same array.
    void forward (const std::complex<float>* in, std::complex<float>* out) noexcept;
    void inverse (const std::complex<float>* in, std::complex<float>* out) noexcept;

    // Split-array access: input sample s belongs at work index placementOf (s); after
    // runForwardInPlace or runInverseInPlace the work arrays hold the spectrum in natural order.
    float* workReal() noexcept { return workRe.data(); }
    float* workImag() noexcept { return workIm.data(); }
    int placementOf (int sourceIndex) const noexcept { return plan->placement[(size_t) sourceIndex]; }
    const int* placementTable() const noexcept { return plan->placement.data(); }
    void runForwardInPlace() noexcept;
    void runInverseInPlace() noexcept;

private:
    struct Step
    {
        int factor;
        int start;        // first element of the first block
        int inner;        // length of each sub-transform combined by this step
        int repeat;       // blocks of factor * inner elements, one after another
        int twiddleIndex; // first entry in the twiddle tables
        int rootIndex;    // first root of unity of a generic step, -1 otherwise
    };

    // What every transform of a size shares.
    struct Plan
    {
        explicit Plan (int size);
        void planRange (size_t level, int start, int repeat);
        int twiddlesFor (int factor, int inner);
        int rootsFor (int factor);

        std::vector<int> factors; // outermost first
        std::vector<Step> steps;
        std::vector<float> twiddleRe, twiddleIm;
        std::vector<int> placement;
        std::vector<float> rootRe, rootIm; // roots of unity of the generic steps' factors
        int largestGeneric = 1;
    };

    template <bool inverse>
    void runSteps() noexcept;
    template <bool inverse>
    void radix2 (const Step&) noexcept;
    template <bool inverse>
    void radix3 (const Step&) noexcept;
    template <bool inverse>
    void radix4 (const Step&) noexcept;
    template <bool inverse>
    void generic (const Step&) noexcept;

    int size = 0;
    std::shared_ptr<const Plan> plan;
    std::vector<float> workRe, workIm;
    std::vector<float> scratchRe, scratchIm; // one generic butterfly
};
