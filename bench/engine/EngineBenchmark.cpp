#include "plugin/core/PluginProcessor.h"
#include "plugin/engine/RealtimeManager.h"
#include "plugin/state/effects/EffectTypeTable.h"
#include "shared/platform/FolderRoots.h"
#include "shared/platform/PrivateTempFolder.h"
#include "tests/support/EveryEffectRack.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <dirent.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// CPU time of the plug-in's processBlock per block, as a fraction of the block's duration (1.0 is
// a dropout), with the processor built and fed as a host does: 48 kHz stereo, nine tracks of 60 s
// of audio with speed and pitch set and every effect the product lets sound switched on in each
// track's rack, one saved chop per track played from the record page, tracks 1..8 polyphonic.
// Each run reports the mean, the 99th percentile and the worst
// block of the measured span; the thread's own CPU clock is used, so other work on the machine
// counts only as far as it slows this thread down. The effects chains run partly on the engine's
// chain workers, whose time that clock leaves out; the audio thread spins while it waits for them,
// so its clock still spans each block's critical path. The wall clock around processBlock is
// reported beside it (wall_p99, wall_max): it also holds the time the thread was kept from running.
// The thread that calls processBlock runs as a host's audio thread does: SCHED_FIFO at priority 70
// (KORVO_ENGINE_BENCH_AUDIO_PRIORITY sets another; 0 leaves it an ordinary thread).

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int channels = 2;
constexpr int numTracks = RealtimeManager::numTracks;
constexpr int audioSeconds = 60;
constexpr int firstNote = 60;
// A sixteenth note at 120 BPM.
constexpr int sixteenth = 6000;
// Saved chops per track in the scenario whose retriggers move through a track's chops.
constexpr int chopsPerMovingTrack = 4;

enum Scenario
{
    idle,
    mainHeld,
    allHeld,
    retrigger,
    retriggerStaggered,
    idleAfterNotesOff,
    retriggerSeeking,
    mainRetriggerSeeking,
    retriggerMovingChops
};

const char* scenarioName (int scenario)
{
    switch (scenario)
    {
        case idle:               return "idle";
        case mainHeld:           return "main playback of a held chop";
        case allHeld:            return "main + 8 voices held";
        case retrigger:          return "all nine keys retriggered every sixteenth";
        case retriggerStaggered: return "retriggered every sixteenth, keys staggered";
        case retriggerSeeking:   return "retriggered every sixteenth, no primed states";
        case mainRetriggerSeeking: return "main playback alone retriggered every sixteenth, no primed states";
        case retriggerMovingChops: return "four chops per track, each retrigger on the track's next chop";
        default:                 return "idle 5-35 s after all notes off";
    }
}

// One track's audio: a few drifting partials over a beat of decaying noise bursts, so that no
// stretcher ever sees silence (its silent branch would make the figures meaningless).
const juce::AudioBuffer<float>& trackAudio (int track)
{
    static std::vector<std::unique_ptr<juce::AudioBuffer<float>>> cache (numTracks);
    auto& slot = cache[(size_t) track];
    if (slot != nullptr)
        return *slot;

    const auto length = audioSeconds * (int) sampleRate;
    slot = std::make_unique<juce::AudioBuffer<float>> (channels, length);
    std::uint32_t noise = 0x9e3779b9u * (std::uint32_t) (track + 1);
    const double base = 110.0 * std::pow (2.0, track / 12.0);
    double phase[3] = { 0.0, 0.0, 0.0 };
    for (int i = 0; i < length; ++i)
    {
        const auto beat = i % 12000;
        const auto burst = std::exp (-(double) beat / 1500.0);
        noise = noise * 1664525u + 1013904223u;
        const auto white = (double) (noise >> 8) / 8388608.0 - 1.0;
        double tone = 0.0;
        for (int k = 0; k < 3; ++k)
        {
            phase[k] += 2.0 * 3.141592653589793 * base * (k + 1) * (1.0 + 0.001 * std::sin (i * 1.0e-4)) / sampleRate;
            tone += std::sin (phase[k]) / (k + 1);
        }
        const auto sample = 0.2 * tone + 0.3 * burst * white;
        slot->setSample (0, i, (float) sample);
        slot->setSample (1, i, (float) (0.8 * sample + 0.1 * white));
    }
    return *slot;
}

// Gives the calling thread the scheduling a Linux host gives its audio thread; the priority it
// runs at (0 when ordinary, or when the system refuses).
int becomeHostAudioThread()
{
    int priority = 70;
    if (const auto* wanted = std::getenv ("KORVO_ENGINE_BENCH_AUDIO_PRIORITY"); wanted != nullptr && *wanted != '\0')
        priority = std::atoi (wanted);
    sched_param parameters {};
    parameters.sched_priority = priority > 0 ? priority : 0;
    if (pthread_setschedparam (pthread_self(), priority > 0 ? SCHED_FIFO : SCHED_OTHER, &parameters) != 0)
        return 0;
    return parameters.sched_priority;
}

double clockSeconds (clockid_t clock) noexcept
{
    timespec now {};
    clock_gettime (clock, &now);
    return (double) now.tv_sec + (double) now.tv_nsec * 1.0e-9;
}

// Per block, as fractions of its duration: the audio thread's CPU time and the wall time.
struct BlockTimes
{
    std::vector<double> cpu, wall;
};

// The diagnosis log (KORVO_ENGINE_BENCH_BLOCK_LOG=<file>): one line per measured block that took
// more than KORVO_ENGINE_BENCH_LOG_ABOVE (0.75 unless set) of its duration on either clock, with
// what the kernel saw of the audio thread and the chain workers in that block. Its reads happen
// outside the timed call.
class BlockLog
{
public:
    static BlockLog& get()
    {
        static BlockLog log;
        return log;
    }

    bool isOn() const noexcept { return file != nullptr; }
    double threshold() const noexcept { return above; }
    void setCase (std::string name) { caseName = std::move (name); }

    // The scheduling counters of one thread (/proc/self/task/<tid>/schedstat): time on a core,
    // time runnable but waiting for one, and the times it was put on a core.
    struct Schedule
    {
        long long runNs = 0, waitNs = 0, slices = 0;
    };

    struct Snapshot
    {
        rusage usage {};
        Schedule audio;
        std::vector<Schedule> workers;
        int core = -1;
        std::int64_t tasksOnWorkers = 0;
        double monotonic = 0.0;
    };

    void take (Snapshot& s, std::int64_t tasksOnWorkers)
    {
        findWorkers();
        getrusage (RUSAGE_THREAD, &s.usage);
        s.audio = read ((int) gettid());
        s.workers.resize (workerIds.size());
        for (size_t n = 0; n < workerIds.size(); ++n)
            s.workers[n] = read (workerIds[n]);
        s.core = sched_getcpu();
        s.tasksOnWorkers = tasksOnWorkers;
        timespec now {};
        clock_gettime (CLOCK_MONOTONIC, &now);
        s.monotonic = (double) now.tv_sec + (double) now.tv_nsec * 1.0e-9;
    }

    void write (int blockIndex, double cpu, double wall, double startMonotonic, double endMonotonic, const Snapshot& a,
                const Snapshot& b)
    {
        std::fprintf (file,
                      "%s\tblock=%d\tstart=%.6f\tend=%.6f\tcpu=%.3f\twall=%.3f\tcores=%d>%d\tminflt=%ld\tmajflt=%ld\tnvcsw=%ld"
                      "\tnivcsw=%ld\taudio_wait_us=%.1f\taudio_run_us=%.1f\ttasks_on_workers=%lld",
                      caseName.c_str(), blockIndex, startMonotonic, endMonotonic, cpu, wall, a.core, b.core,
                      b.usage.ru_minflt - a.usage.ru_minflt, b.usage.ru_majflt - a.usage.ru_majflt,
                      b.usage.ru_nvcsw - a.usage.ru_nvcsw, b.usage.ru_nivcsw - a.usage.ru_nivcsw,
                      (double) (b.audio.waitNs - a.audio.waitNs) * 1.0e-3, (double) (b.audio.runNs - a.audio.runNs) * 1.0e-3,
                      (long long) (b.tasksOnWorkers - a.tasksOnWorkers));
        for (size_t n = 0; n < std::min (a.workers.size(), b.workers.size()); ++n)
            std::fprintf (file, "\tworker%d=%d:run_us=%.1f:wait_us=%.1f:slices=%lld", (int) n, workerIds[n],
                          (double) (b.workers[n].runNs - a.workers[n].runNs) * 1.0e-3,
                          (double) (b.workers[n].waitNs - a.workers[n].waitNs) * 1.0e-3,
                          b.workers[n].slices - a.workers[n].slices);
        std::fputc ('\n', file);
    }

    void forgetWorkers() { workerIds.clear(); }

private:
    BlockLog()
    {
        if (const auto* path = std::getenv ("KORVO_ENGINE_BENCH_BLOCK_LOG"); path != nullptr && *path != '\0')
            file = std::fopen (path, "a");
        if (const auto* wanted = std::getenv ("KORVO_ENGINE_BENCH_LOG_ABOVE"); wanted != nullptr && *wanted != '\0')
            above = std::atof (wanted);
    }

    static Schedule read (int tid)
    {
        Schedule s;
        char path[64];
        std::snprintf (path, sizeof path, "/proc/self/task/%d/schedstat", tid);
        if (auto* f = std::fopen (path, "r"))
        {
            if (std::fscanf (f, "%lld %lld %lld", &s.runNs, &s.waitNs, &s.slices) != 3)
                s = {};
            std::fclose (f);
        }
        return s;
    }

    // The chain workers by their thread name.
    void findWorkers()
    {
        if (! workerIds.empty())
            return;
        if (auto* dir = opendir ("/proc/self/task"))
        {
            while (auto* entry = readdir (dir))
            {
                if (entry->d_name[0] == '.')
                    continue;
                char path[300], name[32] = {};
                std::snprintf (path, sizeof path, "/proc/self/task/%s/comm", entry->d_name);
                if (auto* f = std::fopen (path, "r"))
                {
                    if (std::fgets (name, sizeof name, f) != nullptr
                        && std::strncmp (name, ChainWorkerPool::threadName, std::strlen (ChainWorkerPool::threadName)) == 0)
                        workerIds.push_back (std::atoi (entry->d_name));
                    std::fclose (f);
                }
            }
            closedir (dir);
        }
    }

    std::FILE* file = nullptr;
    double above = 0.75;
    std::string caseName;
    std::vector<int> workerIds;
};

// The processor as a host holds it, with its own private folders.
class HostedProcessor
{
public:
    // chopsPerTrack saved chops per track: one of 60 % of the track, or that many one-bar chops.
    HostedProcessor (int blockSize, bool together, int chopsPerTrack = 1) : block (blockSize), buffer (channels, blockSize)
    {
        juce::String error;
        folder.create ("korvo-engine-bench", error);
        roots = FolderRoots::underFolder (folder.getFolder());
        roots.temporary.createDirectory();
        override = std::make_unique<FolderRoots::ScopedOverride> (roots);

        processor = std::make_unique<PluginProcessor>();
        processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor->prepareToPlay (sampleRate, blockSize);
        auto& p = *processor;
        auto& engine = *p.getRealtimeManager();

        // The same cases with every effects chain on the audio thread, for a comparison in one build.
        if (const auto* oneThread = std::getenv ("KORVO_ENGINE_BENCH_ONE_THREAD"); oneThread != nullptr && *oneThread == '1')
            engine.chainWorkers.setWorkersUsed (false);
        p.activePage.activePage.store (Model::ActivePage::recordPage);
        // With performance polyphony every track keeps sounding while the others start (track 0
        // then plays as a voice as well); without it, the product's default, a start releases the
        // other tracks' sounds and track 0 plays through the main playback.
        p.performancePolyphony.isPolyphonic.store (together);
        const auto rack = korvo::test::everyEffectOn();
        for (int t = 0; t < numTracks; ++t)
        {
            auto& state = engine.getTrackEngineState (t);
            state.recordedBuffer.makeCopyOf (trackAudio (t));
            state.recordedLength.store (state.recordedBuffer.getNumSamples());
            state.sourceSampleRate = (float) sampleRate;

            p.trackSpeed (t).store ((float) (t % 3) - 1.0f + 0.5f);
            p.trackPitch (t).store ((float) (t % 4) - 2.0f);
            p.trackIsPolyphonic (t).store (t != 0);
            p.trackTriggerMode (t).store (1);
            p.setEffectsRack (t, rack);

            Model::SavedChops pool;
            pool.count = chopsPerTrack;
            // A bar at 120 BPM is 2 s of the 60 s track.
            constexpr double bar = 100.0 * 2.0 / audioSeconds;
            for (int c = 0; c < chopsPerTrack; ++c)
            {
                auto& chop = pool.chops[(size_t) c];
                chop.id = c;
                chop.startPercent = chopsPerTrack == 1 ? 5.0 + t : 5.0 + t + c * 1.5 * bar;
                chop.endPercent = chopsPerTrack == 1 ? 65.0 + t : chop.startPercent + bar;
            }
            p.setSavedChops (t, pool);
        }
        // A host's user loads and listens before playing: the engine has time to prime the starts.
        run (2.0, nullptr);
    }

    const RuntimeStatus& status() const { return processor->runtimeStatus; }
    int chainWorkers() const { return processor->getRealtimeManager()->chainWorkers.getNumWorkers(); }
    int workerPriority() const { return processor->getRealtimeManager()->chainWorkers.getWorkerPriority(); }
    // Every start then seeks and pre-rolls, as one that finds no primed state does.
    void bypassPrimedStates() { processor->runtimeStatus.primedStateBypass.store (true); }

    // Runs seconds of blocks; when times is given, each block's CPU and wall time are appended as
    // fractions of its duration. events (block start, block length, midi) fills the block's MIDI.
    template <typename Events>
    void run (double seconds, BlockTimes* times, Events&& events)
    {
        const auto blocks = (int) std::ceil (seconds * sampleRate / block);
        const auto duration = block / sampleRate;
        for (int b = 0; b < blocks; ++b)
        {
            midi.clear();
            events (position, block, midi);
            buffer.clear();
            const auto onWorkersBefore = processor->getRealtimeManager()->chainWorkers.getTasksOnWorkers();
            auto& log = BlockLog::get();
            const auto logged = times != nullptr && log.isOn();
            if (logged)
                log.take (logBefore, onWorkersBefore);
            const auto wallBefore = clockSeconds (CLOCK_MONOTONIC);
            const auto before = clockSeconds (CLOCK_THREAD_CPUTIME_ID);
            processor->processBlock (buffer, midi);
            const auto after = clockSeconds (CLOCK_THREAD_CPUTIME_ID);
            const auto wallAfter = clockSeconds (CLOCK_MONOTONIC);
            if (logged)
            {
                log.take (logAfter, processor->getRealtimeManager()->chainWorkers.getTasksOnWorkers());
                const auto cpu = (after - before) / duration, wall = (wallAfter - wallBefore) / duration;
                if (cpu > log.threshold() || wall > log.threshold())
                    log.write ((int) times->cpu.size(), cpu, wall, wallBefore, wallAfter, logBefore, logAfter);
            }
            if (times != nullptr)
            {
                times->cpu.push_back ((after - before) / duration);
                times->wall.push_back ((wallAfter - wallBefore) / duration);
                measuredTasksOnWorkers += processor->getRealtimeManager()->chainWorkers.getTasksOnWorkers() - onWorkersBefore;
            }
            lastChainPasses = processor->runtimeStatus.effectsRacksRendered.load();
            position += block;
            benchmark::DoNotOptimize (buffer.getReadPointer (0));

            // The host's message thread runs beside the audio thread; here it gets a turn every
            // few milliseconds of audio, outside the measured calls.
            if ((position / block) % std::max (1, 512 / block * 2) == 0)
                juce::MessageManager::getInstance()->runDispatchLoopUntil (0);
        }
    }

    void run (double seconds, BlockTimes* times)
    {
        run (seconds, times, [] (std::int64_t, int, juce::MidiBuffer&) {});
    }

    static void allNotes (juce::MidiBuffer& midi, bool on, int offset)
    {
        for (int k = 0; k < numTracks; ++k)
            midi.addEvent (on ? juce::MidiMessage::noteOn (1, firstNote + k, 0.8f)
                              : juce::MidiMessage::noteOff (1, firstNote + k),
                           offset);
    }

    std::int64_t position = 0;
    // Effects chains that ran in the last block.
    int lastChainPasses = 0;
    // Tasks the chain workers ran in the measured blocks.
    std::int64_t measuredTasksOnWorkers = 0;

private:
    PrivateTempFolder folder;
    FolderRoots roots;
    std::unique_ptr<FolderRoots::ScopedOverride> override;
    std::unique_ptr<PluginProcessor> processor;
    int block;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    BlockLog::Snapshot logBefore, logAfter;
};

void report (benchmark::State& state, std::vector<double> times, const std::string& prefix)
{
    if (times.empty())
        return;
    double sum = 0.0;
    for (auto t : times)
        sum += t;
    std::sort (times.begin(), times.end());
    const auto p99 = times[(size_t) std::max (0.0, std::ceil (0.99 * (double) times.size()) - 1.0)];
    state.counters[prefix + "mean"] = sum / (double) times.size();
    state.counters[prefix + "p99"] = p99;
    state.counters[prefix + "max"] = times.back();
}

void report (benchmark::State& state, BlockTimes times)
{
    state.counters["blocks"] = (double) times.cpu.size();
    report (state, std::move (times.cpu), "");
    report (state, std::move (times.wall), "wall_");
}

void BM_Engine (benchmark::State& state)
{
    const auto scenario = (int) state.range (0);
    const auto block = (int) state.range (1);
    const auto together = state.range (2) != 0;
    state.SetLabel (std::string (scenarioName (scenario)) + (together ? ", all nine sounding" : ""));
    constexpr double measured = 8.0;
    const auto audioPriority = becomeHostAudioThread();
    BlockLog::get().setCase (std::to_string (scenario) + "/" + std::to_string (block) + "/" + (together ? "1" : "0")
                             + (std::getenv ("KORVO_ENGINE_BENCH_ONE_THREAD") != nullptr ? "/one" : "/workers"));

    for (auto _ : state)
    {
        state.PauseTiming();
        BlockLog::get().forgetWorkers();
        HostedProcessor host (block, together, scenario == retriggerMovingChops ? chopsPerMovingTrack : 1);
        BlockTimes times;
        times.cpu.reserve ((size_t) (40.0 * sampleRate / block) + 16);
        times.wall.reserve (times.cpu.capacity());
        state.ResumeTiming();

        switch (scenario)
        {
            case idle:
                host.run (measured, &times);
                break;

            case mainHeld:
            {
                const auto from = host.position;
                host.run (measured, &times, [from] (std::int64_t start, int, juce::MidiBuffer& midi) {
                    if (start == from)
                        midi.addEvent (juce::MidiMessage::noteOn (1, firstNote, 0.8f), 0);
                });
                break;
            }

            case allHeld:
            {
                const auto from = host.position;
                host.run (measured, &times, [from] (std::int64_t start, int, juce::MidiBuffer& midi) {
                    if (start == from)
                        HostedProcessor::allNotes (midi, true, 0);
                });
                break;
            }

            case retrigger:
            case retriggerStaggered:
            case retriggerSeeking:
            case mainRetriggerSeeking:
            {
                if (scenario == retriggerSeeking || scenario == mainRetriggerSeeking)
                    host.bypassPrimedStates();
                const auto from = host.position;
                const auto staggered = scenario == retriggerStaggered;
                const auto keys = scenario == mainRetriggerSeeking ? 1 : numTracks;
                host.run (measured, &times, [from, staggered, keys] (std::int64_t start, int length, juce::MidiBuffer& midi) {
                    for (int k = 0; k < keys; ++k)
                    {
                        const auto shift = staggered ? (std::int64_t) k * sixteenth / numTracks : 0;
                        const auto local = start - from - shift;
                        // The first sixteenth at or after the block's start.
                        const auto next = local <= 0 ? 0 : (local + sixteenth - 1) / sixteenth * sixteenth;
                        if (next - local >= length)
                            continue;
                        const auto offset = (int) (next - local);
                        if (next > 0)
                            midi.addEvent (juce::MidiMessage::noteOff (1, firstNote + k), offset);
                        midi.addEvent (juce::MidiMessage::noteOn (1, firstNote + k, 0.8f), offset);
                    }
                });
                break;
            }

            case retriggerMovingChops:
            {
                // Every sixteenth each track's key moves on to its next chop: 36 likely starts on
                // the record page, more than the 32 primed states the pool holds.
                const auto from = host.position;
                host.run (measured, &times, [from] (std::int64_t start, int length, juce::MidiBuffer& midi) {
                    const auto local = start - from;
                    const auto next = local <= 0 ? 0 : (local + sixteenth - 1) / sixteenth * sixteenth;
                    if (next - local >= length)
                        return;
                    const auto offset = (int) (next - local);
                    const auto step = (int) (next / sixteenth);
                    for (int k = 0; k < numTracks; ++k)
                    {
                        const auto key = [k] (int s) { return firstNote + k * chopsPerMovingTrack + s % chopsPerMovingTrack; };
                        if (step > 0)
                            midi.addEvent (juce::MidiMessage::noteOff (1, key (step - 1)), offset);
                        midi.addEvent (juce::MidiMessage::noteOn (1, key (step), 0.8f), offset);
                    }
                });
                break;
            }

            default:
            {
                const auto from = host.position;
                host.run (2.0, nullptr, [from] (std::int64_t start, int, juce::MidiBuffer& midi) {
                    if (start == from)
                        HostedProcessor::allNotes (midi, true, 0);
                });
                host.run (5.0, nullptr, [first = true] (std::int64_t, int, juce::MidiBuffer& midi) mutable {
                    if (std::exchange (first, false))
                        HostedProcessor::allNotes (midi, false, 0);
                });
                host.run (30.0, &times);
                break;
            }
        }

        state.PauseTiming();
        report (state, times);
        state.counters["chains_at_end"] = host.lastChainPasses;
        state.counters["primed_hits"] = host.status().primedStateHits.load();
        state.counters["primed_misses"] = host.status().primedStateMisses.load();
        state.counters["primed_built"] = host.status().primedStatesBuilt.load();
        state.counters["chain_workers"] = host.chainWorkers();
        state.counters["audio_priority"] = audioPriority;
        state.counters["worker_priority"] = host.workerPriority();
        state.counters["tasks_on_workers"] = (double) host.measuredTasksOnWorkers;
        state.ResumeTiming();
    }
}

void scenarios (benchmark::internal::Benchmark* b)
{
    // Every scenario at both block sizes, with the product's default polyphony and then with all
    // nine tracks sounding together.
    for (const auto together : { 0, 1 })
        for (int s = idle; s <= retriggerMovingChops; ++s)
            for (const auto block : { 512, 64 })
                b->Args ({ s, block, together });
}
} // namespace

BENCHMARK (BM_Engine)->Apply (scenarios)->Iterations (1)->Unit (benchmark::kMillisecond);
