// Korvo Audio Capture at work: its CPU while it captures one playing stream, and the time from a
// player's write to the frame's arrival in the session's ring. Runs its own PulseAudio server.
#include "capture-companion/CompanionHarness.h"
#include "shared/ipc/SharedMemoryRegion.h"

#include <benchmark/benchmark.h>
#include <pulse/simple.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
using namespace korvo::test;
namespace ids = KorvoCaptureIpc::ids;
using namespace KorvoCaptureIpc;

// One companion process with a home folder of its own, the connection to it and the mapped ring.
// open() has to succeed before select() is called or header is read.
struct Session
{
    juce::File home;
    std::unique_ptr<CompanionProcess> companion;
    ProtocolPeer peer;
    SharedMemoryRegion region;
    // Points into region's view, so it is valid only from a successful open() until the region is
    // released.
    CaptureRingHeader* header = nullptr;

    // Each step needs the one before: the running companion supplies the port and token, the hello
    // presents the token, and the reply names the shared memory to map.
    bool open()
    {
        home = PulseTestServer::shared().folder().getChildFile ("bench" + juce::String (juce::Random::getSystemRandom().nextInt64()));
        home.createDirectory();
        companion = std::make_unique<CompanionProcess> (home);
        int port = 0;
        juce::String token;
        if (! companion->start() || ! companion->readRendezvous (port, token) || ! peer.connect (port))
            return false;
        peer.hello (token, 0);
        const auto ready = peer.waitFor (ids::sharedMemoryReady);
        const auto bytes = (std::uint64_t) (int) ready.getProperty (ids::sharedMemoryBytes);
        if (! region.openExisting (ready.getProperty (ids::sharedMemoryName).toString().toStdString(), bytes))
            return false;
        header = static_cast<CaptureRingHeader*> (region.getView());
        return true;
    }
    bool select (const juce::String& identifier)
    {
        auto m = makeCaptureMessage (ids::selectProcess);
        m.setProperty (ids::processIdentifier, identifier, nullptr);
        peer.send (m);
        return peer.waitFor (ids::captureState, 8000).isValid();
    }
    // The connection closes and the mapping goes before the process object does; the folder is
    // deleted last because the companion was started with it as its home.
    ~Session()
    {
        peer.connection.disconnect();
        region.release();
        companion.reset();
        home.deleteRecursively();
    }
};

double cpuSeconds (pid_t pid)
{
    // The process name in brackets may itself hold spaces or brackets, so the split starts after
    // the last closing one. A stat file that cannot be read gives too few fields and a result of
    // 0.0.
    const auto fields = juce::StringArray::fromTokens (
        juce::File ("/proc/" + juce::String (pid) + "/stat").loadFileAsString().fromLastOccurrenceOf (")", false, false), " ", "");
    // utime and stime are fields 14 and 15 of the whole line, 12 and 13 after the name.
    return fields.size() > 13 ? (fields[11].getLargeIntValue() + fields[12].getLargeIntValue()) / (double) sysconf (_SC_CLK_TCK) : 0.0;
}

void CompanionCpuWhileCapturingOneStream (benchmark::State& state)
{
    if (! PulseTestServer::shared().isRunning())
    {
        state.SkipWithError ("no PulseAudio server");
        return;
    }
    const auto wav = PulseTestServer::shared().folder().getChildFile ("bench.wav");
    writeFloatWav (wav, makeTestSignal (30.0, 1));
    TonePlayer player;
    Session session;
    if (! player.start (wav, "Bench Tone") || ! session.open() || ! session.select ("pacat"))
    {
        state.SkipWithError ("capture did not start");
        return;
    }
    for (auto _ : state)
    {
        const double before = cpuSeconds (session.companion->pid());
        const auto t0 = std::chrono::steady_clock::now();
        // Runs the message loop for about two seconds instead of sleeping, so callbacks posted to
        // this thread are still delivered.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (2000);
        const double wall = std::chrono::duration<double> (std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime (wall);
        // A rise of 0.05 over 2.0 s of wall time gives 2.5. The counter is overwritten in each
        // iteration, so the last one is what gets reported.
        state.counters["cpu_percent_of_one_core"] = (cpuSeconds (session.companion->pid()) - before) / wall * 100.0;
    }
    state.counters["ring_frames_per_s"] = benchmark::Counter ((double) ringLoad (session.header->writeIndex), benchmark::Counter::kIsRate);
}
BENCHMARK (CompanionCpuWhileCapturingOneStream)->UseManualTime()->Iterations (3)->Unit (benchmark::kMillisecond);

void EndToEndLatencyFromPlayerWriteToRing (benchmark::State& state)
{
    if (! PulseTestServer::shared().isRunning())
    {
        state.SkipWithError ("no PulseAudio server");
        return;
    }
    // This process is the player: 10 ms writes on a stream of 20 ms target latency.
    const pa_sample_spec spec { PA_SAMPLE_FLOAT32LE, 48000, 2 };
    pa_buffer_attr attr {};
    attr.maxlength = (std::uint32_t) -1;
    // 960 frames of two 4-byte floats are 7680 bytes, which is 20 ms at 48 kHz. The fields set to
    // -1 leave the choice to the server.
    attr.tlength = 960 * 8;
    attr.prebuf = attr.minreq = attr.fragsize = (std::uint32_t) -1;
    int error = 0;
    pa_simple* stream = pa_simple_new (nullptr, "Bench Player", PA_STREAM_PLAYBACK, "korvo_test", "bench", &spec, nullptr, &attr, &error);
    if (stream == nullptr)
    {
        state.SkipWithError ("no playback stream");
        return;
    }
    // impulse is a one-shot request: the measuring loop sets it and the writer's exchange clears
    // it, so one request yields one loud block.
    std::atomic<bool> playing { true }, impulse { false };
    std::atomic<std::int64_t> impulseWrittenUs { 0 };
    std::thread writer ([&] {
        std::vector<float> block (480 * 2, 0.0f);
        while (playing.load())
        {
            const bool click = impulse.exchange (false);
            std::fill (block.begin(), block.end(), click ? 0.9f : 0.0f);
            // Blocks until the server has room, which paces this loop without a sleep. The time
            // stamp is taken only after it returns.
            pa_simple_write (stream, block.data(), block.size() * sizeof (float), nullptr);
            if (click)
                impulseWrittenUs = std::chrono::duration_cast<std::chrono::microseconds> (std::chrono::steady_clock::now().time_since_epoch()).count();
        }
    });

    Session session;
    const bool ok = waitForPlaybackStream (::getpid(), 5000) && session.open()
                    && session.select (juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFileNameWithoutExtension());
    // No early return here: the writer thread is running, and destroying a joinable std::thread
    // ends the program. The code falls through to the join below.
    if (! ok)
        state.SkipWithError ("capture did not start");
    std::vector<float> frames (2 * 48000);
    for (auto _ : state)
    {
        if (! ok)
            break;
        // Lets the rest of the previous 10 ms click pass into the ring, so that the read position
        // taken next lies behind it.
        juce::Thread::sleep (200);
        auto read = ringLoad (session.header->writeIndex);
        // Cleared before the request is made. The other way round could wipe out the writer's new
        // stamp, and the wait for a non-zero value below would never end.
        impulseWrittenUs = 0;
        impulse = true;
        std::int64_t arrivedUs = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (2);
        while (arrivedUs == 0 && std::chrono::steady_clock::now() < deadline)
        {
            const auto w = ringLoad (session.header->writeIndex);
            // Capped at the 48000 stereo frames the vector holds; read advances by n alone, so any
            // remainder is fetched on the next pass.
            const auto n = std::min<std::uint32_t> (w - read, 48000);
            copyRingFrames (session.header, read, n, frames.data());
            for (std::uint32_t i = 0; i < n && arrivedUs == 0; ++i)
                if (frames[i * 2] > 0.5f)
                    arrivedUs = std::chrono::duration_cast<std::chrono::microseconds> (std::chrono::steady_clock::now().time_since_epoch()).count();
            read += n;
            std::this_thread::sleep_for (std::chrono::microseconds (500));
        }
        // The click can be seen in the ring before the writer has stored its stamp, so wait for
        // the stamp before subtracting.
        while (impulseWrittenUs.load() == 0)
            std::this_thread::sleep_for (std::chrono::microseconds (100));
        state.SetIterationTime ((double) (arrivedUs - impulseWrittenUs.load()) / 1e6);
    }
    // The writer must have finished before the stream it writes to is freed.
    playing = false;
    writer.join();
    pa_simple_free (stream);
}
BENCHMARK (EndToEndLatencyFromPlayerWriteToRing)->UseManualTime()->Iterations (20)->Unit (benchmark::kMillisecond);
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // Stopped here explicitly, while the JUCE initialiser above is still in scope.
    PulseTestServer::shared().stop();
    return 0;
}
