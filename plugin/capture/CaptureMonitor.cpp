/*
 * Plays the capture ring live through two threads that share a FIFO. The follower thread calls
 * pollRing(), which copies new frames out of the ring and is the one writer of fifoWrite; the
 * audio thread calls renderInto(), which resamples them and is the one writer of fifoRead. When
 * the follower has to jump, beginFollowing() raises epoch, and renderInto() answers by emptying
 * the FIFO and filling it afresh. The ring fields are plain members, so the order is stop(),
 * attach(), beginThread().
 */
#include "plugin/capture/CaptureMonitor.h"
#include "plugin/core/RuntimeStatus.h"

#include <cmath>

class CaptureMonitorThread : public juce::Thread
{
public:
    explicit CaptureMonitorThread (CaptureMonitor& m) : juce::Thread ("Browser Monitor Thread"), monitor (m) {}
    void run() override
    {
        while (! threadShouldExit())
        {
            monitor.pollRing();
            wait (3);
        }
    }

private:
    CaptureMonitor& monitor;
};

using namespace KorvoCaptureIpc;

// Neither buffer is written here: only frames pushed are ever read from them, and pages left
// untouched until a capture is monitored take no resident memory.
CaptureMonitor::CaptureMonitor (RuntimeStatus& s)
    : status (s), scratch (new float[(size_t) fifoCapacity * 2]), fifo (2, fifoCapacity)
{
}

CaptureMonitor::~CaptureMonitor() { stop(); }

void CaptureMonitor::prepare (double sampleRate, int maxBlock)
{
    if (sampleRate <= 0.0 || maxBlock <= 0)
        return;
    const int n = 2 * maxBlock;
    // Room for a ring rate of up to 192000. At a host rate of 48000 with maxBlock 512, n is 1024
    // and this gives 4096 + 1024 + 8 = 5128 frames. renderInto() adds nothing when a block needs
    // more than these buffers hold.
    const int inputFrames = (int) std::ceil (192000.0 / sampleRate * n) + n + 8;
    workIn.setSize (2, inputFrames, false, true, false);
    workOut.setSize (2, n, false, true, false);
    workFill = 0;
    started = false;
    gain = 0.0f;
    lastHostRate = 0.0;
}

void CaptureMonitor::attach (CaptureRingHeader* header, std::uint32_t capacity, std::uint32_t channels, std::uint32_t offset)
{
    ring = header;
    capacityFrames = capacity;
    channelCount = channels;
    dataOffset = offset;
    // pollRing() goes no further on a rate of 0, so the first real rate differs from this one and
    // starts the following afresh.
    seenFormatGeneration = 0;
    seenSampleRate = 0;
}

void CaptureMonitor::beginThread()
{
    thread = std::make_unique<CaptureMonitorThread> (*this);
    thread->startThread();
}

void CaptureMonitor::stop()
{
    following = false;
    if (thread != nullptr)
    {
        thread->stopThread (5000);
        thread.reset();
    }
    // Cleared only after the follower has stopped, since pollRing() reads these fields without a
    // lock.
    ring = nullptr;
    capacityFrames = channelCount = dataOffset = 0;
    ringSampleRate = 0;
    status.captureMonitorActive.exchange (false);
}

int CaptureMonitor::fifoFill() const noexcept
{
    // Adding the capacity keeps the difference positive after a wrap: write 10 and read 95990 give
    // 20. One slot stays free, so that a full FIFO does not look empty.
    return (fifoWrite.load() - fifoRead.load() + fifoCapacity) % fifoCapacity;
}

void CaptureMonitor::beginFollowing (int rate)
{
    ringSampleRate = rate;
    if (ring != nullptr)
    {
        // At 48000 this is 2880 frames, or the whole ring if that is smaller.
        const auto behind = std::min ((std::uint32_t) (rate * 60 / 1000), capacityFrames);
        ringStore (ring->monitorIndex, ringLoad (ring->writeIndex) - behind);
    }
    // Raised after the rate is stored: a block that still read the old rate but sees the new epoch
    // only resets and returns.
    ++epoch;
}

void CaptureMonitor::pollRing()
{
    if (ring == nullptr)
    {
        following = false;
        status.captureMonitorActive.exchange (false);
        return;
    }
    const int rate = (int) ringLoad (ring->sampleRate);
    const auto generation = ringLoad (ring->formatGeneration);
    if (rate == 0 || (channelCount != 1 && channelCount != 2))
    {
        following = false;
        status.captureMonitorActive.exchange (false);
        return;
    }
    if (generation != seenFormatGeneration || rate != seenSampleRate)
    {
        seenFormatGeneration = generation;
        seenSampleRate = rate;
        beginFollowing (rate);
        return;
    }
    // Following starts one poll after a format is first seen, and frames are copied from the poll
    // after that.
    if (! following.load())
    {
        beginFollowing (rate);
        following = true;
        status.captureMonitorActive.exchange (true);
        return;
    }

    const int freeFrames = fifoCapacity - 1 - fifoFill();
    auto n = (std::uint32_t) std::min (fifoCapacity, freeFrames);
    if (freeFrames < 1)
        return;

    const auto w = ringLoad (ring->writeIndex);
    const auto m = ringLoad (ring->monitorIndex);
    // More than half a ring behind, the producer could soon overwrite the frames about to be read,
    // so the follower jumps ahead and counts a lap. This also happens when a full FIFO has held it
    // back.
    if (w - m > (capacityFrames + 1) / 2)
    {
        status.captureMonitorLaps.fetch_add (1);
        beginFollowing (rate);
        return;
    }
    if (w == m)
        return;
    n = std::min (n, w - m);

    const auto* data = reinterpret_cast<const float*> (reinterpret_cast<const std::uint8_t*> (ring) + dataOffset);
    const auto start = m & (capacityFrames - 1);
    // A run that crosses the ring's end is copied in two parts: with capacity 1024, m 1000 and n
    // 100, 24 frames come from the end and 76 from the start.
    const auto first = std::min (n, capacityFrames - start);
    std::memcpy (scratch.get(), data + (size_t) start * channelCount, (size_t) first * channelCount * sizeof (float));
    std::memcpy (scratch.get() + (size_t) first * channelCount, data, (size_t) (n - first) * channelCount * sizeof (float));

    // Overtaken while copying: the frames may be newer ones, so start again nearer the producer.
    if (ringLoad (ring->writeIndex) - m > capacityFrames)
    {
        status.captureMonitorLaps.fetch_add (1);
        beginFollowing (rate);
        return;
    }
    ringStore (ring->monitorIndex, m + n);
    pushToFifo (scratch.get(), (int) n);
}

void CaptureMonitor::pushToFifo (const float* interleaved, int frames) noexcept
{
    frames = std::min (frames, fifoCapacity - 1 - fifoFill());
    int w = fifoWrite.load (std::memory_order_relaxed);
    const auto channels = (int) channelCount;
    for (int i = 0; i < frames; ++i)
    {
        fifo.setSample (0, w, interleaved[i * channels]);
        fifo.setSample (1, w, interleaved[i * channels + (channels > 1 ? 1 : 0)]);
        w = (w + 1) % fifoCapacity;
    }
    // The release store comes after the samples and pairs with the acquire load in pullFromFifo(),
    // so the audio thread never counts a frame that is not yet written.
    fifoWrite.store (w, std::memory_order_release);
}

int CaptureMonitor::pullFromFifo (int wanted) noexcept
{
    const int fill = (fifoWrite.load (std::memory_order_acquire) - fifoRead.load (std::memory_order_relaxed) + fifoCapacity) % fifoCapacity;
    const int n = std::min ({ wanted, fill, workIn.getNumSamples() - workFill });
    int r = fifoRead.load (std::memory_order_relaxed);
    for (int i = 0; i < n; ++i)
    {
        workIn.setSample (0, workFill + i, fifo.getSample (0, r));
        workIn.setSample (1, workFill + i, fifo.getSample (1, r));
        r = (r + 1) % fifoCapacity;
    }
    fifoRead.store (r, std::memory_order_release);
    workFill += n;
    return n;
}

void CaptureMonitor::renderInto (juce::AudioBuffer<float>& out, double hostRate, float level) noexcept
{
    const bool isFollowing = following.load();
    if (! isFollowing && gain <= 0.0f)
    {
        started = false;
        return;
    }
    const int n = out.getNumSamples(), c = out.getNumChannels();
    const int rate = ringSampleRate.load();
    if (n <= 0 || c <= 0 || workOut.getNumSamples() < n || rate <= 0 || hostRate <= 0.0)
        return;

    if (epoch.load() != seenEpoch || hostRate != lastHostRate)
    {
        // The FIFO is emptied from the reading side, which leaves fifoWrite to the follower. This
        // block adds nothing, and playing resumes once the FIFO has reached the target again.
        fifoRead.store (fifoWrite.load());
        for (auto& i : interpolators)
            i.reset();
        lastHostRate = hostRate;
        workFill = 0;
        correction = 0.0;
        smoothedFill = 0.0;
        gain = 0.0f;
        started = false;
        seenEpoch = epoch.load();
        return;
    }

    const int target = rate * 60 / 1000;
    if (target <= 0)
        return;
    const int fill = fifoFill();
    if (! started)
    {
        if (! isFollowing)
        {
            gain = 0.0f;
            return;
        }
        if (fill < target)
            return;
        started = true;
        smoothedFill = fill;
    }

    // Smooths over about five seconds, so that the uneven arrival of blocks does not bend the
    // pitch: 480 frames at 48000 weigh 0.002.
    const double weight = juce::jlimit (0.0, 1.0, n / (hostRate * 5.0));
    smoothedFill += (fill - smoothedFill) * weight;
    // A fuller FIFO raises the ratio and is used up faster. A fill 1 % above target trims by
    // 0.0005; the limit is reached at 4 %.
    const float trim = juce::jlimit (-0.002f, 0.002f, (float) ((smoothedFill - target) / target) * 0.05f);
    correction = trim;
    const double ratio = rate / hostRate * (1.0 + trim);
    const int needed = (int) std::ceil (n * ratio) + 8;
    if (workIn.getNumSamples() < needed)
        return;

    if (workFill < needed)
        pullFromFifo (needed - workFill);
    // Missing input is played as silence. It counts as an underrun only while following, since a
    // fade-out gets no new frames.
    if (workFill < needed)
    {
        for (int ch = 0; ch < 2; ++ch)
            workIn.clear (ch, workFill, needed - workFill);
        if (isFollowing)
            status.captureMonitorUnderruns.fetch_add (1);
        workFill = needed;
    }

    interpolators[0].process (ratio, workIn.getReadPointer (0), workOut.getWritePointer (0), n);
    // Both sides run with the same ratio and length, so the count from the second one serves for
    // both.
    const int used = interpolators[1].process (ratio, workIn.getReadPointer (1), workOut.getWritePointer (1), n);
    if (used > 0)
    {
        const int remaining = std::max (0, workFill - used);
        for (int ch = 0; ch < 2; ++ch)
            std::memmove (workIn.getWritePointer (ch), workIn.getReadPointer (ch) + used, (size_t) remaining * sizeof (float));
        workFill = remaining;
    }

    const float wanted = (! isFollowing || level < 0.0f) ? 0.0f : std::min (level, 2.0f);
    // The gain may move by 1.0 in 10 ms: 240 frames at 48000 allow a step of 0.5.
    const float stepLimit = hostRate * 0.01 > 0.0 ? (float) (n / (hostRate * 0.01)) : 1.0f;
    const float previous = gain;
    gain = previous + juce::jlimit (-stepLimit, stepLimit, wanted - previous);

    if (c == 1)
    {
        out.addFromWithRamp (0, 0, workOut.getReadPointer (0), n, previous * 0.5f, gain * 0.5f);
        out.addFromWithRamp (0, 0, workOut.getReadPointer (1), n, previous * 0.5f, gain * 0.5f);
    }
    else
    {
        out.addFromWithRamp (0, 0, workOut.getReadPointer (0), n, previous, gain);
        out.addFromWithRamp (1, 0, workOut.getReadPointer (1), n, previous, gain);
        // Outputs beyond the first two get both sides at half level, like a mono output.
        for (int ch = 2; ch < c; ++ch)
        {
            out.addFromWithRamp (ch, 0, workOut.getReadPointer (0), n, previous * 0.5f, gain * 0.5f);
            out.addFromWithRamp (ch, 0, workOut.getReadPointer (1), n, previous * 0.5f, gain * 0.5f);
        }
    }
    status.captureMonitorFillMs.exchange (fill * 1000 / rate);
    status.captureMonitorTrimPpm.exchange ((int) (trim * 1000000.0f));
}
