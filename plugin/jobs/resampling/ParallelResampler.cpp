/*
 * Converts whole buffers from one sample rate to another, each channel independently of the
 * others. resample sizes the destination, then runs resampleChannel directly for mono or on one
 * thread per channel otherwise, while the calling thread polls for cancellation and progress.
 * resampleChannel picks the Lagrange or the libsoxr path; both work in chunks so that a cancel
 * takes effect between two of them. The ratio is source rate over target rate throughout, so it is
 * the number of input samples each output sample advances.
 */
#include "plugin/jobs/resampling/ParallelResampler.h"

#include <soxr.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

namespace
{
// The interpolator keeps its history and fractional position between calls, so cutting the output
// into chunks leaves no seams. At 96000 to 48000 Hz the ratio is 2, and a chunk of 8192 outputs
// uses about 16384 inputs.
template <typename Interpolator>
bool convert (const float* input, int inputCount, float* output, int outputCount, double ratio, int chunk,
              const ParallelResampler::CancelCheck& shouldCancel, const ParallelResampler::Progress& progress)
{
    if (inputCount <= 0)
    {
        juce::FloatVectorOperations::clear (output, outputCount);
        if (progress != nullptr)
            progress (1.0f);
        return true;
    }

    static const float silence = 0.0f;
    Interpolator interpolator;
    interpolator.reset();

    // Feeding the first `latency` samples one for one fills the history, so that the next output
    // is the input at position 0 instead of `latency` samples before it.
    constexpr int latency = (int) Interpolator::getBaseLatency();
    std::array<float, latency + 1> primed {};
    // Priming already uses up input, so the main loop has to go on from consumed; starting again
    // at 0 would feed the first samples twice.
    auto consumed = interpolator.process (1.0, input, primed.data(), latency, inputCount, 0);

    for (int produced = 0; produced < outputCount;)
    {
        if (shouldCancel != nullptr && shouldCancel())
            return false;

        const auto count = std::min (chunk, outputCount - produced);
        // Once the input is used up, the pointer may no longer be read. The remaining output is
        // then drawn from a single zero sample, with zeros supplied after it, which lets the last
        // real samples ring out of the history.
        const auto available = inputCount - consumed;
        if (available > 0)
            consumed += interpolator.process (ratio, input + consumed, output + produced, count, available, 0);
        else
            interpolator.process (ratio, &silence, output + produced, count, 1, 0);

        produced += count;
        if (progress != nullptr)
            progress ((float) produced / (float) outputCount);
    }

    if (progress != nullptr)
        progress (1.0f);
    return true;
}
// libsoxr's very-high-quality recipe: a linear-phase filter that rejects what would fold back
// when the rate goes down (by far more than 100 dB) and keeps the passband flat. Its output comes
// with the filter's delay already taken out, so output j is the input at j x ratio as well.
bool convertVeryHigh (const float* input, int inputCount, float* output, int outputCount, double ratio, int chunk,
                      const ParallelResampler::CancelCheck& shouldCancel, const ParallelResampler::Progress& progress)
{
    // Empty input needs no filter; convert fills the output with zeros and reports completion.
    if (inputCount <= 0)
        return convert<juce::LagrangeInterpolator> (input, inputCount, output, outputCount, ratio, chunk, shouldCancel, progress);

    const auto io = soxr_io_spec (SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const auto quality = soxr_quality_spec (SOXR_VHQ, 0);
    const auto runtime = soxr_runtime_spec (1);
    soxr_error_t error = nullptr;
    // Only the quotient of the two rates matters to soxr, so ratio and 1.0 stand for source and
    // target. The resampler handles one channel of floats, and the unique_ptr frees it on every
    // return below.
    const std::unique_ptr<soxr, void (*) (soxr_t)> resampler (soxr_create (ratio, 1.0, 1, &error, &io, &quality, &runtime),
                                                               soxr_delete);
    if (resampler == nullptr || error != nullptr)
        return false;

    auto consumed = 0;
    auto produced = 0;
    while (produced < outputCount)
    {
        if (shouldCancel != nullptr && shouldCancel())
            return false;

        // Input in steps of a chunk, then the end of input, which flushes what the filter holds.
        const auto ended = consumed >= inputCount;
        // A null input with length 0 tells soxr that the stream has ended. It is passed on every
        // further round until the output is full or nothing more comes out.
        const auto offered = ended ? 0 : std::min (chunk, inputCount - consumed);
        size_t used = 0, made = 0;
        error = soxr_process (resampler.get(), ended ? nullptr : input + consumed, (size_t) offered, &used,
                              output + produced, (size_t) (outputCount - produced), &made);
        if (error != nullptr)
            return false;
        // soxr may take less than it was offered and may give back nothing while its filter fills,
        // so both positions advance by what it reports.
        consumed += (int) used;
        produced += (int) made;
        // With the input ended and nothing made, further calls would give nothing either; without
        // this break the loop would not finish.
        if (ended && made == 0)
            break;
        if (progress != nullptr)
            progress ((float) produced / (float) outputCount);
    }

    // The rounded-up length can ask for a sample past what the filter gives back.
    juce::FloatVectorOperations::clear (output + produced, outputCount - produced);
    if (progress != nullptr)
        progress (1.0f);
    return true;
}
} // namespace

int ParallelResampler::outputLength (int inputCount, double sourceRate, double targetRate) noexcept
{
    // Rejecting zero, negative and non-finite rates first keeps the division below meaningful. An
    // inputCount of 0 is accepted and gives length 0, which is distinct from the failure value -1.
    if (! std::isfinite (sourceRate) || ! std::isfinite (targetRate) || sourceRate <= 0.0 || targetRate <= 0.0 || inputCount < 0)
        return -1;

    // 1000 samples from 44100 to 48000 Hz: 1000 / 0.91875 = 1088.4, rounded up to 1089. The range
    // is tested while still a double, because converting a value that does not fit an int is
    // undefined.
    const auto length = std::ceil ((double) inputCount / (sourceRate / targetRate));
    return length <= (double) std::numeric_limits<int>::max() ? (int) length : -1;
}

bool ParallelResampler::resampleChannel (const juce::AudioBuffer<float>& source, float* destination, int channel, double ratio,
                                         int outputCount, int chunk, Quality quality, const CancelCheck& shouldCancel,
                                         const Progress& progress)
{
    const auto* input = source.getReadPointer (channel);
    const auto inputCount = source.getNumSamples();
    // A chunk of 0 would make no progress in either converter's loop, so at least one sample is
    // processed per round.
    chunk = std::max (1, chunk);

    if (quality == Quality::HD)
        return convertVeryHigh (input, inputCount, destination, outputCount, ratio, chunk, shouldCancel, progress);
    return convert<juce::LagrangeInterpolator> (input, inputCount, destination, outputCount, ratio, chunk, shouldCancel, progress);
}

bool ParallelResampler::resample (const juce::AudioBuffer<float>& source, juce::AudioBuffer<float>& destination, double sourceRate,
                                  double targetRate, Quality quality, const CancelCheck& shouldCancel, const Progress& progress)
{
    const auto length = outputLength (source.getNumSamples(), sourceRate, targetRate);
    if (length < 0)
        return false;

    const auto ratio = sourceRate / targetRate;
    const auto channels = source.getNumChannels();
    // Sizing comes before any write pointer is taken, since it may reallocate. Old contents are
    // neither kept nor cleared; a successful conversion writes every sample.
    destination.setSize (channels, length, false, false, false);

    if (channels == 1)
        return resampleChannel (source, destination.getWritePointer (0), 0, ratio, length, chunkSize, quality, shouldCancel, progress);

    // State the workers and the polling thread have in common. Each worker writes only its own
    // index. succeeded holds chars because vector<bool> packs neighbours into shared bits, which
    // concurrent writes would corrupt; its elements are read only after the joins.
    struct Shared
    {
        std::atomic<bool> cancel { false };
        std::vector<std::atomic<int>> percent;
        std::vector<std::atomic<bool>> done;
        std::vector<char> succeeded;
        explicit Shared (int n) : percent ((size_t) n), done ((size_t) n), succeeded ((size_t) n, 0) {}
    };
    Shared shared (channels);

    std::vector<std::thread> workers;
    workers.reserve ((size_t) channels);
    try
    {
        for (int c = 0; c < channels; ++c)
        {
            // The pointer is taken here rather than in the worker because getWritePointer also
            // changes the buffer's clear flag, which the threads would otherwise write
            // concurrently.
            auto* out = destination.getWritePointer (c);
            workers.emplace_back ([&, c, out] {
                // Workers see only the shared flag and the percent slots; the caller's own
                // callbacks are never called from them.
                const CancelCheck cancelled = [&shared] { return shared.cancel.load(); };
                const Progress report = [&shared, c] (float p) { shared.percent[(size_t) c].store ((int) (p * 100.0f)); };
                shared.succeeded[(size_t) c] = resampleChannel (source, out, c, ratio, length, chunkSize, quality, cancelled, report) ? 1 : 0;
                shared.done[(size_t) c].store (true);
            });
        }
    }
    catch (...)
    {
        // A thread that could not start must not leave the started ones joinable (that ends the
        // process); the caller's boundary reports the failure.
        shared.cancel.store (true);
        for (auto& worker : workers)
            worker.join();
        throw;
    }

    // Runs until every worker has set done. A cancel does not leave the loop: the workers still
    // have to notice the flag, return and set done. With no channels at all, allDone stays true
    // and the loop ends at once.
    for (;;)
    {
        const auto wake = std::chrono::steady_clock::now() + std::chrono::milliseconds (pollMs);
        bool allDone = true;
        for (auto& flag : shared.done)
            allDone = allDone && flag.load();
        if (allDone)
            break;

        std::this_thread::sleep_until (wake);
        if (shouldCancel != nullptr && shouldCancel())
            shared.cancel.store (true);

        if (progress != nullptr)
        {
            int sum = 0;
            for (auto& p : shared.percent)
                sum += p.load();
            // The mean over the channels: two channels at 50 and 100 percent give 150 / 200 =
            // 0.75.
            progress ((float) sum / (100.0f * (float) channels));
        }
    }

    // The workers refer to locals of this call, so all of them must have ended before it returns.
    for (auto& worker : workers)
        worker.join();

    // A cancel that was passed on counts even if every channel managed to finish.
    if (shared.cancel.load())
        return false;
    for (auto ok : shared.succeeded)
        if (ok == 0)
            return false;

    if (progress != nullptr)
        progress (1.0f);
    return true;
}
