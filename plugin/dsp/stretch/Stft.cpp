#include "plugin/dsp/stretch/Stft.h"

#include "plugin/dsp/stretch/SpectralFunctions.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace
{
// Every stretcher of a session has the same window and transform plan, and working them out
// (a Bessel series per window sample, the transform's twiddles) is most of what configuring one
// costs: the first stretcher of a layout works them out, every later one copies them.
struct WindowPlan
{
    int fftSize, windowSize, interval, kind;
    bool rotate;
    WindowedFft transform;
};

std::mutex windowPlansLock;
std::vector<WindowPlan>& windowPlans()
{
    static std::vector<WindowPlan> plans;
    return plans;
}
// A few layouts: the default rate a stretcher is made at and the session's.
constexpr size_t maxWindowPlans = 8;
} // namespace

void Stft::setWindow (int kind, bool rotate)
{
    windowKind = kind;
    rotateHalfWindow = rotate;
    buildWindow();
}

void Stft::resize (int newChannels, int newWindowSize, int newInterval)
{
    const bool sameSizes = fftSize > 0 && newWindowSize == windowSize && newInterval == interval;
    outputRing.resize (newChannels, newWindowSize + newInterval);
    fftSize = fastFftSizeAbove (newWindowSize);
    channels = newChannels;
    windowSize = newWindowSize;
    interval = newInterval;
    validUntil = -1;
    if (! sameSizes)
        buildWindow();
    spectrum.assign ((size_t) std::max (0, channels) * (size_t) (fftSize / 2), {});
}

void Stft::reserveChannels (int reservedChannels)
{
    outputRing.reserve (reservedChannels, windowSize + interval);
    spectrum.reserve ((size_t) std::max (0, reservedChannels) * (size_t) (fftSize / 2));
}

void Stft::clear() noexcept
{
    outputRing.clear();
    std::fill (spectrum.begin(), spectrum.end(), std::complex<float>());
}

void Stft::buildWindow()
{
    if (fftSize <= 0 || windowSize <= 0 || interval <= 0)
        return;

    const auto matches = [this] (const WindowPlan& plan) {
        return plan.fftSize == fftSize && plan.windowSize == windowSize && plan.interval == interval
            && plan.kind == windowKind && plan.rotate == rotateHalfWindow;
    };
    {
        const std::lock_guard<std::mutex> lock (windowPlansLock);
        for (const auto& plan : windowPlans())
            if (matches (plan))
            {
                transform = plan.transform;
                return;
            }
    }

    transform.setSize (fftSize, windowSize, rotateHalfWindow ? windowSize / 2 : 0);
    auto& window = transform.getWindow();

    // Kaiser bandwidth from the overlap ratio: wide enough for the main lobe to cover the hop.
    const double overlap = (double) windowSize / (double) interval;
    double bandwidth = overlap + 8.0 / ((overlap + 3.0) * (overlap + 3.0)) + 0.25 * std::max (3.0 - overlap, 0.0);
    bandwidth = std::max (bandwidth, 2.0);
    const double beta = 3.14159265358979323846 * std::sqrt (bandwidth * bandwidth * 0.25 - 1.0);

    std::vector<double> shape ((size_t) windowSize);
    const double norm = besselI0 (beta);
    for (int i = 0; i < windowSize; ++i)
    {
        const double r = (2.0 * i + 1.0) / (double) windowSize - 1.0;
        shape[(size_t) i] = besselI0 (beta * std::sqrt (1.0 - r * r)) / norm;
    }

    // Perfect reconstruction: the squares overlapped at the hop add up to exactly one.
    for (int i = 0; i < std::min (interval, windowSize); ++i)
    {
        double sum = 0.0;
        for (int k = i; k < windowSize; k += interval)
            sum += shape[(size_t) k] * shape[(size_t) k];
        const double scale = 1.0 / std::sqrt (sum);
        for (int k = i; k < windowSize; k += interval)
            shape[(size_t) k] *= scale;
    }

    for (int i = 0; i < fftSize; ++i)
        window[(size_t) i] = i < windowSize ? (float) shape[(size_t) i] : 0.0f;

    const std::lock_guard<std::mutex> lock (windowPlansLock);
    auto& plans = windowPlans();
    if (plans.size() < maxWindowPlans && std::none_of (plans.begin(), plans.end(), matches))
        plans.push_back ({ fftSize, windowSize, interval, windowKind, rotateHalfWindow, transform });
}

void Stft::analyse (int channel, const float* frame) noexcept
{
    transform.forward (frame, spectrumRow (channel));
}

void Stft::synthesise (int channel, float* frame) noexcept
{
    transform.inverse (spectrumRow (channel), frame);
}
