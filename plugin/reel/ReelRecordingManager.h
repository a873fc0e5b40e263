#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_graphics/juce_graphics.h>

#include "plugin/reel/ReelAudioRing.h"
#include "plugin/reel/ReelFrameEncoder.h"

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class ChunkedAudioWriter;
class RuntimeStatus;

enum class ReelState : int
{
    Idle = 0,
    Recording = 1,
    Finishing = 2
};

enum class ReelErrorCode : int
{
    None = 0,
    EncoderMissing = 1,
    SetupFailed = 2,
    AudioWriteFailed = 3,
    FrameWriteFailed = 4,
    EncoderFailed = 5
};

// One reel session at a time: the audio thread appends the rendered output to a stereo ring, the
// recorder overlay paints canvas frames into a queue of eight images, and the session thread
// drains both into a private work folder and, once recording ends, encodes the portrait video
// with the external encoder. Progress and outcome go to the reel fields of the RuntimeStatus.
// No locks: every shared field is atomic and each queue has one producer and one consumer.
class ReelRecordingManager
{
public:
    explicit ReelRecordingManager (RuntimeStatus& status);
    ~ReelRecordingManager();

    static constexpr int ringCapacity = 384000;
    static constexpr int frameQueueCapacity = 8;
    static constexpr int maxSeconds = 180;
    static constexpr int threadStopTimeoutMs = 10000;

    // The session's "Reels" folder (made when missing), or an empty file when it cannot be made.
    std::function<juce::File()> outputFolderProvider;
    // Shows a saved video in the file browser; called on the message thread. Tests replace it.
    std::function<void (const juce::File&)> revealSavedVideo;

    // Message thread. False when no session started; reelErrorCode says why.
    bool start (bool hd);
    // Audio thread, after every rendered block; allocation-, lock- and wait-free.
    void pushAudioBlock (const juce::AudioBuffer<float>& block) noexcept;
    // Ends recording and lets the session write and encode the reel.
    void requestFinish();
    // Ends the session and discards the reel.
    void requestCancel();
    // The host is going away: ends the session and waits for its thread. A reel that had finished
    // recording keeps its sound as "Reel <stamp>.wav" in the output folder; nothing else remains.
    void stop();

    ReelState getState() const noexcept { return (ReelState) state.load(); }
    bool isRecording() const noexcept { return getState() == ReelState::Recording; }
    bool isAcceptingAudio() const noexcept { return acceptingAudio.load(); }
    float getSessionSampleRate() const noexcept { return sessionSampleRate.load(); }
    int getFramesPushed() const noexcept { return framesPushed.load(); }
    double getAudioSeconds() const noexcept;
    juce::File getLastOutputFile() const { return lastOutputFile; }
    juce::File getWorkFolder() const { return workFolder; }
    int getFrameWidth() const noexcept { return frameWidth; }
    int getFrameHeight() const noexcept { return frameHeight; }
    double getLastCaptureTime() const noexcept { return lastCaptureTime; }
    // Why the encoder of the latest session failed; read once the state is Idle.
    juce::String getEncoderError() const { return encoderError; }

    // The frame queue's producer side (message thread, one producer). beginFrame gives the image of
    // the next free slot, or null when the queue is full (the capture is then counted as dropped);
    // the producer paints it completely and commits it with the audio time it shows.
    juce::Image* beginFrame() noexcept;
    void commitFrame (double timestampSeconds) noexcept;

    // Session thread body; public for the thread object only.
    void runSession (juce::Thread& thread);

    // Names and texts of one session's files.
    static juce::String makeReelFrameFileName (int index);
    static juce::String makeFrameListText (const std::vector<double>& frameTimes, double audioSeconds);
    static bool writeJpegFile (const juce::Image& image, const juce::File& file, float quality);

private:
    class SessionThread;

    bool prepareFolders (juce::String& stamp);
    bool drainAudioRing();
    bool encodePendingFrames();
    bool writeFrameList (const juce::File& listFile);
    bool runVideoEncoder (juce::Thread& thread, const juce::File& listFile, const juce::File& audioFile);
    void cleanUpSession (bool deleteOutput);
    void keepRecordedSound (const juce::File& audioFile);
    void endSession (ReelErrorCode code);
    bool stopRequested (juce::Thread& thread) const;

    RuntimeStatus& status;
    std::atomic<int> state { (int) ReelState::Idle };
    std::atomic<bool> acceptingAudio { false };
    std::atomic<bool> inAudioPush { false };
    std::atomic<bool> cancelRequested { false };
    std::atomic<bool> keepSoundOnCancel { false };
    std::atomic<float> sessionSampleRate { 0.0f };
    std::atomic<int> framesPushed { 0 };
    std::atomic<int> maxFrames { 0 };

    ReelAudioRing ring;

    std::atomic<int> frameRead { 0 }, frameWrite { 0 };
    std::array<juce::Image, frameQueueCapacity> frameImages;
    std::array<double, frameQueueCapacity> slotTimes {};
    double lastCaptureTime = -1.0;

    int frameWidth = 540, frameHeight = 960;
    bool hd = false;
    float jpegQuality = 0.85f;
    std::vector<int> batchSlots;
    std::unique_ptr<ReelFrameEncoder> frameEncoder;
    // The session thread's own job first, then one per encoder thread; kept so their buffers are reused.
    std::array<ReelFrameEncoder::Job, ReelFrameEncoder::workerCount + 1> encodeJobs;

    juce::File workFolder, outputFile, lastOutputFile, encoderPath;
    juce::String encoderError;
    std::unique_ptr<SessionThread> thread;
    std::unique_ptr<ChunkedAudioWriter> audioWriter;
    juce::AudioBuffer<float> scratch;
    std::vector<double> frameTimes;
    int framesWritten = 0;

    JUCE_DECLARE_NON_COPYABLE (ReelRecordingManager)
};
