// What one instance of the plug-in costs a host: the time to add it (construct, prepare and save
// its state, as a host does when the user inserts it), the memory an empty instance keeps once it has played a
// second of blocks, and the memory with nine 5-minute stereo tracks loaded. Memory is given twice:
// the heap in use (glibc's count of allocated bytes, steady from run to run) and the resident
// size the kernel reports (what a DAW's memory column shows; it counts only touched pages).
// Each memory case runs once in its own process, so earlier cases leave no freed pages behind:
// filter one case per run.
#include "plugin/core/PluginProcessor.h"
#include "plugin/engine/RealtimeManager.h"
#include "support/BenchFolders.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <malloc.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <memory>
#include <string>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int trackSeconds = 300;

double residentMegabytes()
{
    std::ifstream status ("/proc/self/status");
    for (std::string line; std::getline (status, line);)
        if (line.rfind ("VmRSS:", 0) == 0)
            return (double) std::stoll (line.substr (6)) / 1024.0;
    return -1.0;
}

double heapMegabytes()
{
    const auto info = mallinfo2();
    return (double) (info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

struct Footprint
{
    double heap = heapMegabytes();
    double resident = residentMegabytes();
};

void report (benchmark::State& state, const Footprint& before, double audioMegabytes = 0.0)
{
    const Footprint after;
    state.counters["heap_MB"] = after.heap - before.heap - audioMegabytes;
    state.counters["resident_MB"] = after.resident - before.resident - audioMegabytes;
    if (audioMegabytes > 0.0)
        state.counters["audio_MB"] = audioMegabytes;
}

// The processor as a host holds it, with its own private folders.
class Instance
{
public:
    Instance() : buffer (2, blockSize)
    {
        processor = std::make_unique<PluginProcessor>();
        processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor->prepareToPlay (sampleRate, blockSize);
    }

    ~Instance()
    {
        processor->releaseResources();
        processor.reset();
    }

    PluginProcessor& get() { return *processor; }

    // Blocks as a host plays them, the message thread getting a turn every 20 ms.
    void run (double seconds)
    {
        const auto blocks = (int) std::ceil (seconds * sampleRate / blockSize);
        for (int b = 0; b < blocks; ++b)
        {
            buffer.clear();
            midi.clear();
            processor->processBlock (buffer, midi);
            if (b % 2 == 0)
                juce::MessageManager::getInstance()->runDispatchLoopUntil (0);
        }
    }

private:
    BenchFolders folders { "korvo-instance-bench" };
    std::unique_ptr<PluginProcessor> processor;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
};

void BM_AddInstance (benchmark::State& state)
{
    double preparedMs = 0.0, stateKb = 0.0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        auto instance = std::make_unique<Instance>();
        const auto prepared = std::chrono::steady_clock::now();
        // A host asks for the new instance's state right away, to mark its session changed.
        juce::MemoryBlock saved;
        instance->get().getStateInformation (saved);
        const auto ready = std::chrono::steady_clock::now();
        state.SetIterationTime (std::chrono::duration<double> (ready - start).count());
        preparedMs += std::chrono::duration<double, std::milli> (prepared - start).count();
        stateKb = (double) saved.getSize() / 1024.0;
        state.PauseTiming();
        instance.reset();
        state.ResumeTiming();
    }
    // Construct and prepare alone (mean), and the size of the saved state.
    state.counters["prepared_ms"] = preparedMs / (double) state.iterations();
    state.counters["state_kB"] = stateKb;
}

void BM_EmptyInstanceMemory (benchmark::State& state)
{
    for (auto _ : state)
    {
        const Footprint before;
        Instance instance;
        instance.run (1.0);
        report (state, before);
    }
}

// Nine tracks of 5 minutes of stereo at the session's rate, written straight into the tracks'
// playing buffers as a finished import leaves them; the figure is what the instance holds beyond
// that audio.
void BM_NineTracksMemory (benchmark::State& state)
{
    for (auto _ : state)
    {
        const Footprint before;
        Instance instance;
        auto& engine = *instance.get().getRealtimeManager();
        const auto length = (int) sampleRate * trackSeconds;
        double audio = 0.0;
        for (int t = 0; t < RealtimeManager::numTracks; ++t)
        {
            auto& track = engine.getTrackEngineState (t);
            track.recordedBuffer.setSize (2, length);
            for (int c = 0; c < 2; ++c)
            {
                auto* samples = track.recordedBuffer.getWritePointer (c);
                for (int i = 0; i < length; ++i)
                    samples[i] = 0.25f * std::sin (0.01f * (float) ((i + 977 * t) % 62832) + (float) c);
            }
            track.recordedLength.store (length);
            track.sourceSampleRate = (float) sampleRate;
            audio += 2.0 * length * sizeof (float) / (1024.0 * 1024.0);
        }
        instance.run (2.0);
        report (state, before, audio);
    }
}
} // namespace

BENCHMARK (BM_AddInstance)->UseManualTime()->Iterations (10)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_EmptyInstanceMemory)->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_NineTracksMemory)->Iterations (1)->Unit (benchmark::kMillisecond);
