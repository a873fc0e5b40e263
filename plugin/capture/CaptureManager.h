#pragma once

#include "plugin/files/export/encoders/ChunkedAudioWriter.h"
#include "shared/capture-protocol/CaptureRingHeader.h"
#include "shared/ipc/SharedMemoryRegion.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <functional>
#include <memory>

class RuntimeStatus;
class CaptureMonitor;
class CaptureThread;

// The plug-in's view of the session's capture ring, and the writer of takes: a "Browser Capture
// Thread" drains the ring every 5 ms into a 24-bit WAV file in the session's "Recordings" folder.
class CaptureManager
{
public:
    CaptureManager (RuntimeStatus& status, CaptureMonitor& monitor);
    ~CaptureManager();

    // Installed by the processor.
    std::function<juce::File()> recordingsFolder;
    std::function<void (const juce::File& take)> onTakeFinished;
    std::function<void()> onStateChanged;

    // Message thread. Maps the announced section and accepts its header; false records error 5.
    bool mapRing (const juce::String& name, std::uint64_t bytes);
    // Stops the monitor and releases the ring now, or once the running take has ended.
    void detachRing();
    void unmapRing();
    bool isRingMapped() const noexcept { return ring != nullptr; }

    void startTake();
    void requestStop();
    // The running take is abandoned: its file is deleted.
    void abandonTake() { shutdownRequested.store (true); }

    // 0 idle, 1 waiting for the ring's format, 2 recording, 3 finishing.
    int getState() const noexcept { return takeState.load(); }

    // The capture thread's three steps.
    bool beginSession (juce::Thread& thread);
    bool drainRing (bool& done);
    void finishSession (int code, bool keep);

    void updateRecordedSeconds();
    std::int64_t getFramesWritten() const noexcept { return framesWritten.load(); }
    // The rate of the last take's file; 0 before a take has its format.
    int getTakeSampleRate() const noexcept { return sampleRate.load(); }
    juce::File getTakeFile() const { return takeFile; }
    KorvoCaptureIpc::CaptureRingHeader* getRing() const noexcept { return ring; }
    // Message thread: the loudest sample (0 to 1) of what arrived in the ring since the last
    // read, 0 when nothing arrived or no ring is mapped. One pass over the new frames.
    float readMeterLevel() noexcept;

    // Takes whose recordings folder cannot be made go to a folder of this user alone.
    static juce::File privateFallbackFolder();

    std::atomic<bool> deferredRelease { false };

    // Stops any take and clears the capture flags of the status. Safe to call twice.
    void shutdown();

private:
    friend class CaptureThread;
    juce::File nameTakeFile() const;
    void stopThread();

    RuntimeStatus& status;
    CaptureMonitor& monitor;
    SharedMemoryRegion region;
    KorvoCaptureIpc::CaptureRingHeader* ring = nullptr;
    std::uint32_t capacityFrames = 0, channelCount = 0, dataOffset = 0;
    std::uint32_t meterIndex = 0;
    std::atomic<int> takeState { 0 };
    std::atomic<bool> stopRequested { false };
    std::atomic<std::uint32_t> stopAt { 0 };
    std::atomic<bool> shutdownRequested { false };
    std::atomic<std::uint32_t> formatGeneration { 0 };
    std::atomic<int> sampleRate { 0 }, channels { 0 };
    std::atomic<std::int64_t> framesWritten { 0 };
    std::atomic<std::uint32_t> droppedDuringTake { 0 };
    juce::File takeFile;
    juce::File folderForTakes;
    std::unique_ptr<CaptureThread> captureThread;
    std::unique_ptr<ChunkedAudioWriter> writer;
    std::vector<float> interleaved;
    juce::AudioBuffer<float> planar;

    JUCE_DECLARE_NON_COPYABLE (CaptureManager)
};
