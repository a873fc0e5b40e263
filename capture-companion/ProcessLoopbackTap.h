#pragma once

#include "capture-companion/CaptureSource.h"
#include "capture-companion/PulseConnection.h"

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace KorvoCapture
{
using TapAudioCallback = std::function<void (const float* interleaved, const float* const* planar, std::uint32_t frames,
                                             std::uint32_t channels, std::int64_t timestampMs)>;

struct TapFormat
{
    double sampleRate = 0.0;
    int channels = 0;
    bool nonInterleaved = false;
};

enum class TapErrorKind : int
{
    none = 0,
    invalidTarget = 2,
    startFailed = 3,
    silent = 4
};

enum class TapStartStep : int
{
    none = 0,
    tapCreate = 1,
    tapFormat = 2,
    aggregateCreate = 3,
    ioProcCreate = 4,
    deviceStart = 5
};

juce::String describeTapFailure (TapStartStep step, int status);

// Captures what one application and the processes it started play: one monitor stream per
// playback stream of the process tree, mixed into one 48 kHz stereo float stream on the tap's
// capture thread, which also makes up silence to keep the stream in step with the clock. Streams
// that the tree opens later are followed. When the application's streams or its process end, the
// stream goes on as silence; once its process has ended, the next process of the same application
// that plays becomes the target, as a player started again pass after pass does. The same
// application is the same program under the same name given to the server: another script that
// one interpreter runs under a name of its own is never followed.
class ProcessLoopbackTap
{
public:
    ProcessLoopbackTap();
    ~ProcessLoopbackTap();

    // Blocks for at most about five seconds while the server sets the streams up; callers keep
    // it off the message thread.
    bool start (const CaptureSource& source, TapAudioCallback callback);
    void stop();

    bool isRunning() const noexcept { return running.load(); }
    TapFormat format() const noexcept { return currentFormat; }
    std::uint32_t callbackCount() const noexcept { return callbacks.load(); }
    std::uint64_t framesDelivered() const noexcept { return delivered.load(); }
    std::uint32_t synthesisedFrames() const noexcept { return synthesised.load(); }
    bool heardSound() const noexcept { return heard.load(); }
    bool onlySilence() const noexcept { return delivered.load() > 0 && ! heard.load(); }
    TapErrorKind errorKind() const noexcept { return kind; }
    int errorStatus() const noexcept { return status; }
    TapStartStep failedStep() const noexcept { return step; }
    void markSilent();

    // The server closed the connection or failed while the tap ran.
    bool serverLost() const noexcept { return lost.load(); }
    // Monitor streams that deliver now.
    int liveStreams() const noexcept;
    // Frames the server delivered that did not fit the tap's buffer.
    std::uint64_t overflowFrames() const noexcept { return overflow.load(); }

    // The process captured now, and how many times the capture moved on to a next process of
    // the application.
    int targetProcess() const noexcept { return targetPid.load(); }
    int processesFollowed() const noexcept { return followedProcesses.load(); }
    // The application's process has ended and nothing of it plays: the stream is made-up silence
    // until the application plays again.
    bool targetEnded() const;

    static constexpr int sampleRate = 48000;
    static constexpr int maxStreams = 8;

private:
    struct Fifo
    {
        static constexpr std::uint32_t capacity = 65536; // frames, a power of two
        std::vector<float> samples = std::vector<float> ((size_t) capacity * 2);
        std::atomic<std::uint32_t> readPos { 0 }, writePos { 0 };
        std::uint32_t available() const noexcept { return writePos.load (std::memory_order_acquire) - readPos.load (std::memory_order_relaxed); }
        std::uint32_t push (const float* data, std::uint32_t frames) noexcept;
        void take (float* mixInto, std::uint32_t frames) noexcept;
    };

    struct Slot
    {
        // 0 free, 1 opening, 2 delivering, 3 ended (drained, then freed by the capture thread),
        // 4 failed to open.
        std::atomic<int> state { 0 };
        pa_stream* stream = nullptr;
        std::uint32_t sinkInput = PA_INVALID_INDEX;
        ProcessLoopbackTap* owner = nullptr;
        Fifo fifo;
    };

    struct PendingOpen;

    void fail (TapStartStep failed, int code);
    bool inTargetTree (int pid) const;
    // The stream's process carries on the target's application after the target's process ended.
    bool playsOnForEndedTarget (const PlaybackStreamFacts& stream) const;
    // Follows the stream when it belongs to the target, or carries on its ended application; says whether.
    bool considerStream (const PlaybackStreamFacts& stream, std::uint32_t sink); // main loop locked
    void followStream (std::uint32_t sinkInput, std::uint32_t sink); // main loop locked
    void openMonitorStream (std::uint32_t sinkInput, std::uint32_t monitorSource); // main loop locked
    void captureThreadMain();
    void deliver (const float* interleaved, std::uint32_t frames, bool silentPacket);

    static void streamRead (pa_stream* s, size_t bytes, void* user);
    static void streamState (pa_stream* s, void* user);
    static void contextEvent (pa_context* c, pa_subscription_event_type_t type, std::uint32_t index, void* user);
    static void contextState (pa_context* c, void* user);

    PulseConnection pulse;
    std::array<Slot, maxStreams> slots;
    std::atomic<int> targetPid { 0 };
    juce::String targetProgram, targetName;
    std::atomic<int> followedProcesses { 0 };
    std::atomic<bool> running { false }, stopFlag { false }, lost { false }, heard { false };
    std::atomic<std::uint64_t> delivered { 0 }, overflow { 0 };
    std::atomic<std::uint32_t> callbacks { 0 }, synthesised { 0 };
    TapFormat currentFormat;
    TapErrorKind kind = TapErrorKind::none;
    int status = 0;
    TapStartStep step = TapStartStep::none;
    TapAudioCallback callback;
    std::vector<float> mix, silence;
    juce::WaitableEvent wake;
    std::thread captureThread;
    int pendingOpens = 0; // main loop locked
};
} // namespace KorvoCapture
