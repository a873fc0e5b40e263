#pragma once

#include "shared/capture-protocol/CaptureRingHeader.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <memory>
#include <vector>

class RuntimeStatus;
class CaptureMonitorThread;

// Live monitor of a capture ring. A follower thread copies new frames from the ring into a stereo
// FIFO, 60 ms behind the producer; the audio thread resamples the FIFO to the host rate, trimming
// the ratio by at most 0.2 % to hold the FIFO at 60 ms, and adds it with a gain ramp.
class CaptureMonitor
{
public:
    explicit CaptureMonitor (RuntimeStatus& status);
    ~CaptureMonitor();

    // While the audio thread is idle. Sizes the work buffers for blocks of up to maxBlock.
    void prepare (double sampleRate, int maxBlock);

    // Message thread, with the follower stopped.
    void attach (KorvoCaptureIpc::CaptureRingHeader* header, std::uint32_t capacity, std::uint32_t channels, std::uint32_t dataOffset);
    void beginThread();
    void stop();

    // Audio thread: adds the monitored audio into output. Allocates and locks nothing.
    void renderInto (juce::AudioBuffer<float>& output, double hostSampleRate, float level) noexcept;

    // Follower thread, every 3 ms.
    void pollRing();

    bool isFollowing() const noexcept { return following.load(); }
    bool isFollowerRunning() const noexcept { return thread != nullptr; }
    int getInputBufferFrames() const noexcept { return workIn.getNumSamples(); }
    int getOutputBufferFrames() const noexcept { return workOut.getNumSamples(); }
    int fifoFill() const noexcept;
    int getRingSampleRate() const noexcept { return ringSampleRate.load(); }

    static constexpr int fifoCapacity = 96000;

private:
    void beginFollowing (int rate);
    void pushToFifo (const float* interleaved, int frames) noexcept;
    int pullFromFifo (int wanted) noexcept;

    RuntimeStatus& status;
    KorvoCaptureIpc::CaptureRingHeader* ring = nullptr;
    std::uint32_t capacityFrames = 0, channelCount = 0, dataOffset = 0;
    std::unique_ptr<float[]> scratch;
    std::uint32_t seenFormatGeneration = 0;
    int seenSampleRate = 0;
    std::atomic<bool> following { false };
    std::atomic<int> ringSampleRate { 0 };
    std::atomic<int> epoch { 0 };
    std::atomic<int> fifoRead { 0 }, fifoWrite { 0 };
    juce::AudioBuffer<float> fifo;
    juce::Interpolators::Lagrange interpolators[2];
    juce::AudioBuffer<float> workIn, workOut;
    int workFill = 0;
    int seenEpoch = -1;
    double lastHostRate = 0.0;
    bool started = false;
    double smoothedFill = 0.0;
    double correction = 0.0;
    float gain = 0.0f;
    std::unique_ptr<CaptureMonitorThread> thread;

    JUCE_DECLARE_NON_COPYABLE (CaptureMonitor)
};
