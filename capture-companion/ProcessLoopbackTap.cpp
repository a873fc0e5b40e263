/*
 * Turns the playback streams of one process tree into a single callback stream of 48 kHz stereo
 * float. Three kinds of thread meet here: the caller runs start() and stop(), the PulseAudio main
 * loop thread runs the static callbacks, and the capture thread mixes and calls the user's
 * callback. Stream announcements pass through considerStream(), followStream() and
 * openMonitorStream() to claim a slot; streamRead() then fills that slot's FIFO, which
 * captureThreadMain() empties. The slot's atomic state is the handshake between the last two
 * threads. stop() joins the capture thread before it takes the streams down, and start() begins
 * with stop(), so a tap can be started again.
 */
#include "capture-companion/ProcessLoopbackTap.h"
#include "capture-companion/ProcessTree.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include <unistd.h>

namespace KorvoCapture
{
namespace
{
// Steady time, not wall time: the timestamps given to the callback can be compared with each other
// but do not name a time of day.
std::int64_t nowMs() noexcept
{
    return std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::int64_t nowUs() noexcept
{
    return std::chrono::duration_cast<std::chrono::microseconds> (std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Upper limit of frames per callback. mix and silence are allocated for exactly this many stereo
// frames, so a larger piece would run past them.
constexpr std::uint32_t pieceFrames = 1024;
constexpr std::int64_t quietBeforeFillUs = 250000;
} // namespace

// Carries the sink input index across the asynchronous sink lookup in followStream(). It lives on
// the heap because followStream() returns before the reply comes.
struct ProcessLoopbackTap::PendingOpen
{
    ProcessLoopbackTap* tap;
    std::uint32_t sinkInput;
};

// Builds the log text for a failed step. A code whose four bytes are all printable is also shown
// as characters: 0x61626364 gives 'abcd' (1633837924, 0x61626364), while 6 gives just (6,
// 0x00000006).
juce::String describeTapFailure (TapStartStep failed, int code)
{
    if (failed == TapStartStep::none)
        return {};
    const char* name = "unknown";
    switch (failed)
    {
        case TapStartStep::tapCreate: name = "tapCreate"; break;
        case TapStartStep::tapFormat: name = "tapFormat"; break;
        case TapStartStep::aggregateCreate: name = "aggregateCreate"; break;
        case TapStartStep::ioProcCreate: name = "ioProcCreate"; break;
        case TapStartStep::deviceStart: name = "deviceStart"; break;
        case TapStartStep::none: break;
    }
    juce::String text = juce::String (name) + " failed, status ";
    const auto u = (std::uint32_t) code;
    // This range only settles the top byte (0x20 to 0x7E); the loop below checks all four. The
    // fifth, zeroed char ends the string.
    if (u >= 0x20000000u && u <= 0x7EFFFFFFu)
    {
        bool printable = true;
        char chars[5] {};
        for (int i = 0; i < 4; ++i)
        {
            chars[i] = (char) ((u >> (24 - 8 * i)) & 0xff);
            printable = printable && chars[i] >= 0x20 && chars[i] <= 0x7e;
        }
        if (printable)
            text << "'" << chars << "' ";
    }
    char number[64];
    std::snprintf (number, sizeof (number), "(%d, 0x%08x)", code, u);
    return text + juce::String (number);
}

// Producer side, run on the main loop thread. Stores what fits and returns that count; null data
// stores zeros. With 65000 frames waiting, a push of 960 stores 536 and the caller counts the
// other 424 as overflow.
std::uint32_t ProcessLoopbackTap::Fifo::push (const float* data, std::uint32_t frames) noexcept
{
    const auto w = writePos.load (std::memory_order_relaxed);
    const auto r = readPos.load (std::memory_order_acquire);
    // Both positions run freely and wrap as unsigned numbers, so w - r stays the fill level even
    // after w has wrapped past zero. This works because the capacity is a power of two.
    const auto n = std::min (frames, capacity - (w - r));
    for (std::uint32_t i = 0; i < n; ++i)
    {
        const auto slot = (size_t) ((w + i) & (capacity - 1)) * 2;
        samples[slot] = data != nullptr ? data[2 * i] : 0.0f;
        samples[slot + 1] = data != nullptr ? data[2 * i + 1] : 0.0f;
    }
    // The release store comes after the samples are written; the acquire load in available() then
    // guarantees that the reader sees them.
    writePos.store (w + n, std::memory_order_release);
    return n;
}

// Consumer side, run on the capture thread. It adds to the buffer instead of overwriting it, so
// the caller clears the buffer first, and it does not check the fill level: frames must not exceed
// available().
void ProcessLoopbackTap::Fifo::take (float* mixInto, std::uint32_t frames) noexcept
{
    const auto r = readPos.load (std::memory_order_relaxed);
    for (std::uint32_t i = 0; i < frames; ++i)
    {
        const auto slot = (size_t) ((r + i) & (capacity - 1)) * 2;
        mixInto[2 * i] += samples[slot];
        mixInto[2 * i + 1] += samples[slot + 1];
    }
    readPos.store (r + frames, std::memory_order_release);
}

ProcessLoopbackTap::ProcessLoopbackTap()
{
    // The stream callbacks receive only a Slot as user data; owner is their way back to the tap's
    // counters and wake event.
    for (auto& slot : slots)
        slot.owner = this;
}

ProcessLoopbackTap::~ProcessLoopbackTap()
{
    stop();
    callback = nullptr;
}

// Logs, tears everything down and records the reason, which lasts until the next start(). Call it
// without the main loop lock, since stop() ends the main loop thread.
void ProcessLoopbackTap::fail (TapStartStep failed, int code)
{
    std::fprintf (stderr, "Korvo Audio Capture: %s\n", describeTapFailure (failed, code).toRawUTF8());
    stop();
    kind = TapErrorKind::startFailed;
    status = code;
    step = failed;
}

void ProcessLoopbackTap::markSilent()
{
    kind = TapErrorKind::silent;
    status = 0;
    step = TapStartStep::none;
}

int ProcessLoopbackTap::liveStreams() const noexcept
{
    int n = 0;
    for (const auto& slot : slots)
        n += slot.state.load() == 2 ? 1 : 0;
    return n;
}

// Reads /proc afresh for pids other than the target itself, so children started since the last
// call are found.
bool ProcessLoopbackTap::inTargetTree (int pid) const
{
    if (pid <= 0)
        return false;
    const int target = targetPid.load();
    if (pid == target)
        return true;
    const auto tree = ProcessTree::descendants (target);
    return std::find (tree.begin(), tree.end(), pid) != tree.end();
}

// The cheap tests come first, and nothing is taken over while the target's process still runs.
// Both program and described name must match, which keeps two scripts of one interpreter apart.
bool ProcessLoopbackTap::playsOnForEndedTarget (const PlaybackStreamFacts& stream) const
{
    if (stream.pid <= 0 || stream.pid == (int) ::getpid() || stream.role == "event" || targetProgram.isEmpty()
        || ProcessTree::exists (targetPid.load()))
        return false;
    const auto program = sourceIdentifierFor (stream);
    return program == targetProgram && readProcessDescription (stream.pid, program, stream.applicationName) == targetName;
}

// False before start() has succeeded and while a monitor stream still delivers, even if the
// process is already gone.
bool ProcessLoopbackTap::targetEnded() const
{
    return running.load() && ! ProcessTree::exists (targetPid.load()) && liveStreams() == 0;
}

bool ProcessLoopbackTap::considerStream (const PlaybackStreamFacts& stream, std::uint32_t sink)
{
    if (! inTargetTree (stream.pid))
    {
        if (! playsOnForEndedTarget (stream))
            return false;
        std::fprintf (stderr, "Korvo Audio Capture: pid %d ended, following %s (%s) in pid %d\n", targetPid.load(),
                      targetName.toRawUTF8(), targetProgram.toRawUTF8(), stream.pid);
        // Moving the target makes later streams of the new process and its children pass
        // inTargetTree(). Program and name stay as they were, so the next successor can be
        // recognised too: three runs in a row count as two followed processes.
        targetPid = stream.pid;
        ++followedProcesses;
    }
    followStream (stream.index, sink);
    return true;
}

// Connects, follows what plays now, waits for those streams to settle and only then starts the
// capture thread. On failure it returns false with kind, status and step set, and no thread left
// running.
bool ProcessLoopbackTap::start (const CaptureSource& source, TapAudioCallback newCallback)
{
    stop();
    if (source.pid <= 0)
    {
        kind = TapErrorKind::invalidTarget;
        status = 0;
        step = TapStartStep::none;
        return false;
    }

    callback = std::move (newCallback);
    targetPid = source.pid;
    targetProgram = source.identifier;
    targetName = source.displayName;
    followedProcesses = 0;
    kind = TapErrorKind::none;
    status = 0;
    step = TapStartStep::none;
    lost = false;
    stopFlag = false;
    // Allocated before the thread exists, so the capture loop itself never has to size its
    // buffers.
    mix.assign ((size_t) pieceFrames * 2, 0.0f);
    silence.assign ((size_t) pieceFrames * 2, 0.0f);

    if (! pulse.connect ("Korvo Audio Capture", 5000))
    {
        fail (TapStartStep::tapCreate, pulse.lastError);
        return false;
    }

    // Failures are noted in these while the lock is held and reported after it is released,
    // because fail() stops the main loop and that must not happen under its lock.
    int listingFailure = 0, followed = 0;
    {
        const PulseConnection::Lock lock (pulse);
        pa_context_set_state_callback (pulse.context(), contextState, this);
        pa_context_set_subscribe_callback (pulse.context(), contextEvent, this);
        // Subscribing before listing leaves no gap: a stream that appears in between is announced
        // even if the list misses it.
        pulse.waitForOperation (pa_context_subscribe (pulse.context(), PA_SUBSCRIPTION_MASK_SINK_INPUT, nullptr, nullptr), 5000);

        // Every stream is listed, then judged as a stream announced later would be: a target whose
        // process ended since the plug-in's list was made (a player started again pass after pass)
        // is followed into the process carrying on its application. When nothing of it plays at this
        // moment the capture starts on made-up silence and follows its streams as they come, as it
        // does once running.
        struct Listing
        {
            std::vector<std::pair<PlaybackStreamFacts, std::uint32_t>> streams; // facts, sink
            bool done = false;
        } listing;

        auto* op = pa_context_get_sink_input_info_list (
            pulse.context(),
            [] (pa_context*, const pa_sink_input_info* info, int eol, void* user) {
                // Called once per stream and a last time with eol set. Judging waits until the
                // list is complete, so the callback only copies facts.
                auto* l = static_cast<Listing*> (user);
                if (eol != 0 || info == nullptr)
                {
                    l->done = true;
                    return;
                }
                l->streams.emplace_back (playbackStreamFacts (*info), info->sink);
            },
            &listing);
        if (! pulse.waitForOperation (op, 5000) || ! listing.done)
            listingFailure = PA_ERR_TIMEOUT;
        else
            for (const auto& [facts, sink] : listing.streams)
                followed += considerStream (facts, sink) ? 1 : 0;

        // The streams are ready, or all of them failed, within the activation wait.
        if (listingFailure == 0 && followed > 0)
            pulse.waitLocked ([this] {
                // Checked before the slots because a stream whose sink lookup is still running has
                // no slot in state 1 yet and would otherwise pass as settled.
                if (pendingOpens > 0)
                    return false;
                for (const auto& slot : slots)
                    if (slot.state.load() == 1)
                        return false;
                return true;
            }, 5000);
    }

    if (listingFailure != 0)
    {
        fail (TapStartStep::tapCreate, listingFailure);
        return false;
    }

    // One delivering stream is enough to go on. Having followed none is no failure either; only a
    // start where streams were found and none delivers ends here.
    if (followed > 0 && liveStreams() == 0)
    {
        int failedState = 0;
        for (const auto& slot : slots)
            failedState = std::max (failedState, slot.state.load());
        const int code = pulse.lastError != 0 ? pulse.lastError : PA_ERR_TIMEOUT;
        // State 4 is the highest, so the maximum tells whether any slot failed to open. Slots
        // still in state 1 when the wait ran out lead to tapCreate instead.
        fail (failedState == 4 ? TapStartStep::deviceStart : TapStartStep::tapCreate, code);
        return false;
    }

    currentFormat = { (double) sampleRate, 2, false };
    running = true;
    captureThread = std::thread ([this] { captureThreadMain(); });
    std::fprintf (stderr, "Korvo Audio Capture: process loopback started for pid %d\n", targetPid.load());
    return true;
}

// Asks for the sink first, since a monitor stream is recorded from that sink's monitor source.
// Returns at once; the rest happens in the reply.
void ProcessLoopbackTap::followStream (std::uint32_t sinkInput, std::uint32_t sink)
{
    // A stream can be both listed and announced; one that is already opening or delivering must
    // not be mixed in twice.
    for (const auto& slot : slots)
        if (slot.sinkInput == sinkInput && (slot.state.load() == 1 || slot.state.load() == 2))
            return;

    ++pendingOpens;
    auto* pending = new PendingOpen { this, sinkInput };
    auto* op = pa_context_get_sink_info_by_index (
        pulse.context(), sink,
        [] (pa_context*, const pa_sink_info* info, int eol, void* user) {
            auto* p = static_cast<PendingOpen*> (user);
            if (eol != 0 || info == nullptr)
            {
                // A nonzero eol, whether end of list or error, is the last call for this request,
                // so the count and the memory are released here and not in the call that carries
                // the info. By then openMonitorStream() has already run.
                if (eol != 0)
                {
                    --p->tap->pendingOpens;
                    delete p;
                }
                return;
            }
            p->tap->openMonitorStream (p->sinkInput, info->monitor_source);
        },
        pending);
    if (op == nullptr)
    {
        --pendingOpens;
        delete pending;
        return;
    }
    pa_operation_unref (op);
}

// Takes the first free or failed slot and connects a record stream to it. Slots in state 3 are
// passed over because their FIFO still holds audio to be drained. When all slots are in use the
// stream is not captured.
void ProcessLoopbackTap::openMonitorStream (std::uint32_t sinkInput, std::uint32_t monitorSource)
{
    Slot* slot = nullptr;
    for (auto& s : slots)
        if (s.state.load() == 0 || s.state.load() == 4)
        {
            slot = &s;
            break;
        }
    if (slot == nullptr)
        return;
    // The capture thread frees a slot by its state alone and leaves the stream pointer behind; the
    // reference is dropped here, under the main loop lock.
    if (slot->stream != nullptr)
    {
        pa_stream_unref (slot->stream);
        slot->stream = nullptr;
    }

    const pa_sample_spec spec { PA_SAMPLE_FLOAT32LE, (std::uint32_t) sampleRate, 2 };
    slot->stream = pa_stream_new (pulse.context(), "Korvo Audio Capture", &spec, nullptr);
    if (slot->stream == nullptr)
    {
        pulse.lastError = pa_context_errno (pulse.context());
        slot->state = 4;
        return;
    }
    slot->sinkInput = sinkInput;
    slot->state = 1;
    // Limits the recording to this one sink input; without it the monitor source would deliver
    // everything the sink plays. It has to be set before connecting.
    pa_stream_set_monitor_stream (slot->stream, sinkInput);
    pa_stream_set_read_callback (slot->stream, streamRead, slot);
    pa_stream_set_state_callback (slot->stream, streamState, slot);

    pa_buffer_attr attr {};
    attr.maxlength = (std::uint32_t) -1;
    // 960 frames of 8 bytes (two floats), which is 20 ms at 48 kHz. The fields set to -1 are left
    // to the server.
    attr.fragsize = 960 * 8;
    attr.tlength = attr.prebuf = attr.minreq = (std::uint32_t) -1;
    char device[16];
    std::snprintf (device, sizeof (device), "%u", monitorSource);
    if (pa_stream_connect_record (slot->stream, device, &attr,
                                  (pa_stream_flags_t) (PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE)) < 0)
    {
        pulse.lastError = pa_context_errno (pulse.context());
        pa_stream_set_read_callback (slot->stream, nullptr, nullptr);
        pa_stream_set_state_callback (slot->stream, nullptr, nullptr);
        slot->state = 4;
    }
}

// Runs on the main loop thread and drains all that is readable, then wakes the capture thread
// once. Frames that do not fit are counted, never waited for, so a slow callback cannot block the
// main loop.
void ProcessLoopbackTap::streamRead (pa_stream* s, size_t, void* user)
{
    auto* slot = static_cast<Slot*> (user);
    const void* data = nullptr;
    size_t bytes = 0;
    while (pa_stream_readable_size (s) > 0)
    {
        // A size of zero means an empty buffer, for which pa_stream_drop() must not be called, so
        // the loop leaves before it.
        if (pa_stream_peek (s, &data, &bytes) < 0 || bytes == 0)
            break;
        const auto frames = (std::uint32_t) (bytes / 8);
        // A hole in the stream arrives as no data: it is silence of that length.
        const auto stored = slot->fifo.push (static_cast<const float*> (data), frames);
        if (stored < frames)
            slot->owner->overflow += frames - stored;
        pa_stream_drop (s);
    }
    slot->owner->wake.signal();
}

void ProcessLoopbackTap::streamState (pa_stream* s, void* user)
{
    auto* slot = static_cast<Slot*> (user);
    switch (pa_stream_get_state (s))
    {
        case PA_STREAM_READY: slot->state = 2; break;
        case PA_STREAM_FAILED:
        case PA_STREAM_TERMINATED:
            pa_stream_set_read_callback (s, nullptr, nullptr);
            pa_stream_set_state_callback (s, nullptr, nullptr);
            // A stream that was delivering goes to 3 so that its buffered audio is still played
            // out; one that never got ready goes to 4 and its slot can be reused at once.
            slot->state = slot->state.load() == 2 ? 3 : 4;
            break;
        default: break;
    }
}

// Installed only after connect() has succeeded, so a refused connection does not count as lost.
// Delivering slots move to 3 and drain, after which the capture thread carries on with silence.
void ProcessLoopbackTap::contextState (pa_context* c, void* user)
{
    auto* tap = static_cast<ProcessLoopbackTap*> (user);
    if (! PA_CONTEXT_IS_GOOD (pa_context_get_state (c)))
    {
        tap->lost = true;
        for (auto& slot : tap->slots)
            if (slot.state.load() == 2)
                slot.state = 3;
        tap->wake.signal();
    }
}

void ProcessLoopbackTap::contextEvent (pa_context* c, pa_subscription_event_type_t type, std::uint32_t index, void* user)
{
    auto* tap = static_cast<ProcessLoopbackTap*> (user);
    if ((type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) != PA_SUBSCRIPTION_EVENT_SINK_INPUT
        || (type & PA_SUBSCRIPTION_EVENT_TYPE_MASK) != PA_SUBSCRIPTION_EVENT_NEW || tap->stopFlag.load())
        return;

    // The event holds only an index, so the facts are requested here. This runs on the main loop
    // thread, which must not wait for its own replies; hence the callback.
    auto* op = pa_context_get_sink_input_info (
        c, index,
        [] (pa_context*, const pa_sink_input_info* info, int eol, void* u) {
            auto* t = static_cast<ProcessLoopbackTap*> (u);
            if (eol != 0 || info == nullptr || t->stopFlag.load())
                return;
            t->considerStream (playbackStreamFacts (*info), info->sink);
        },
        tap);
    if (op != nullptr)
        pa_operation_unref (op);
}

// Hands on audio that came from the server. Made-up silence does not pass through here, so
// callbacks and delivered count server data only, and delivered without heard means that the
// server sent nothing but zeros.
void ProcessLoopbackTap::deliver (const float* interleaved, std::uint32_t frames, bool silentPacket)
{
    // heard is never cleared here, so the samples are scanned only until the first one that is not
    // zero.
    if (! silentPacket && ! heard.load (std::memory_order_relaxed))
        for (std::uint32_t i = 0; i < frames * 2; ++i)
            if (interleaved[i] != 0.0f || interleaved[i] != interleaved[i])
            {
                heard = true;
                break;
            }
    if (callback)
        callback (interleaved, nullptr, frames, 2, nowMs());
    ++callbacks;
    delivered += frames;
}

// Each round first drains and mixes the FIFOs, then frees ended slots, then fills up with silence
// if nothing real has come for a while. The user's callback runs on this thread, so it must not
// call stop(), which joins it.
void ProcessLoopbackTap::captureThreadMain()
{
    const auto startUs = nowUs();
    auto lastRealUs = startUs;
    std::uint64_t handedOn = 0; // frames given to the callback, made-up ones included

    while (! stopFlag.load())
    {
        // The timeout keeps the loop turning when no stream signals, which the silence top-up
        // depends on.
        wake.wait (20);
        if (stopFlag.load())
            break;

        for (;;)
        {
            std::uint32_t most = 0;
            for (auto& slot : slots)
            {
                const int st = slot.state.load();
                if (st == 2 || st == 3)
                    most = std::max (most, slot.fifo.available());
            }
            if (most == 0)
                break;
            // The fullest FIFO sets the length and shorter ones leave the rest of the piece to the
            // others. With 1500 and 300 frames waiting, the first piece is 1024 frames with the
            // second stream in its first 300, and the next is 476 frames of the first stream
            // alone.
            const auto n = std::min (most, pieceFrames);
            std::fill (mix.begin(), mix.begin() + (long) n * 2, 0.0f);
            for (auto& slot : slots)
            {
                const int st = slot.state.load();
                if (st == 2 || st == 3)
                    slot.fifo.take (mix.data(), std::min (n, slot.fifo.available()));
            }
            deliver (mix.data(), n, false);
            handedOn += n;
            lastRealUs = nowUs();
        }

        // An ended slot is released only once it is empty; freeing it earlier would let a new
        // stream's audio queue up behind the old.
        for (auto& slot : slots)
            if (slot.state.load() == 3 && slot.fifo.available() == 0)
                slot.state = 0;

        // Silence from the server is no data at all: top the stream up to 60 ms behind the
        // clock, and after a stall of more than two seconds jump ahead instead. The server
        // delivers in bursts when it is busy, so the clock is only followed once it has been
        // quiet for longer than such a burst takes.
        if (nowUs() - lastRealUs < quietBeforeFillUs)
            continue;
        const auto elapsedUs = nowUs() - startUs;
        const auto expected = elapsedUs > 0 ? (std::uint64_t) elapsedUs * (std::uint64_t) sampleRate / 1000000u : 0u;
        // 2880 frames are the 60 ms. With no sound since the start, the first top-up at 250 ms
        // expects 12000 frames and aims for 9120, given as eight pieces of 1024 and one of 928.
        const std::uint64_t target = expected > 2880u ? expected - 2880u : 0u;
        if (handedOn < target)
        {
            if (target - handedOn > 96000u)
            {
                // The gap is written off without a callback: at 50000 frames handed on and a
                // target of 150000, the listener gets none of the missing 100000.
                handedOn = target;
            }
            else
            {
                while (handedOn < target && ! stopFlag.load())
                {
                    const auto n = (std::uint32_t) std::min<std::uint64_t> (target - handedOn, pieceFrames);
                    if (callback)
                        callback (silence.data(), nullptr, n, 2, nowMs());
                    synthesised += n;
                    handedOn += n;
                }
            }
        }
    }
}

// Can be called at any time from the caller's side, also when nothing was started. The order
// matters: the capture thread is joined first, then the streams go, then the connection, and only
// then are the slots reset, when no other thread touches them.
void ProcessLoopbackTap::stop()
{
    stopFlag = true;
    wake.signal();
    if (captureThread.joinable())
        captureThread.join();

    if (pulse.loop() != nullptr)
    {
        {
            const PulseConnection::Lock lock (pulse);
            for (auto& slot : slots)
                if (slot.stream != nullptr)
                {
                    // Cleared before disconnecting, so that the termination this causes does not
                    // reach streamState() and change the slot.
                    pa_stream_set_read_callback (slot.stream, nullptr, nullptr);
                    pa_stream_set_state_callback (slot.stream, nullptr, nullptr);
                    pa_stream_disconnect (slot.stream);
                    pa_stream_unref (slot.stream);
                    slot.stream = nullptr;
                }
            if (pulse.context() != nullptr)
            {
                pa_context_set_state_callback (pulse.context(), nullptr, nullptr);
                pa_context_set_subscribe_callback (pulse.context(), nullptr, nullptr);
            }
        }
        // Outside the lock's scope on purpose: close() waits for the main loop thread to end,
        // which it cannot do while the lock is held.
        pulse.close();
    }
    for (auto& slot : slots)
    {
        slot.state = 0;
        slot.sinkInput = PA_INVALID_INDEX;
        // Catching up with the write position empties the FIFO without touching its samples.
        slot.fifo.readPos.store (slot.fifo.writePos.load());
    }
    pendingOpens = 0;
    running = false;
}
} // namespace KorvoCapture
