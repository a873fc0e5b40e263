// One separation of a 3-minute stereo track through the stem program, as the plug-in runs it:
// the program started, the audio shared, separated with our runtime at the network's segment
// length, the stems copied back.
#include "plugin/files/stems/StemHelperBackend.h"
#include "tests/stem-separation/SyntheticMix.h"

#include <benchmark/benchmark.h>

#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <thread>

namespace
{
constexpr int trackSeconds = 180;

const juce::AudioBuffer<float>& track()
{
    static const SyntheticMix mix (trackSeconds * 44100);
    return mix.mix;
}

// A private tools folder holding the program, our runtime and a model description of the given mode.
juce::File toolsFor (const juce::String& mode)
{
    const auto root = juce::File::createTempFile ("korvo-stem-bench");
    root.createDirectory();
    ::chmod (root.getFullPathName().toRawUTF8(), 0700);
    const auto program = root.getChildFile ("KorvoStemSeparation");
    juce::File (KORVO_STEM_PROGRAM).copyFileTo (program);
    ::chmod (program.getFullPathName().toRawUTF8(), 0755);
    juce::File (KORVO_STAND_IN_RUNTIME_DIR).getChildFile ("libopenvino_c.so").copyFileTo (root.getChildFile ("libopenvino_c.so"));
    root.getChildFile ("htdemucs_fwd.xml").replaceWithText ("<korvo-stand-in-model segment=\"343980\" mode=\"" + mode + "\"/>\n");
    root.getChildFile ("htdemucs_fwd.bin").replaceWithText ("weights\n");
    return root;
}

// The highest resident size any running copy of the program has reached, in MB.
double programPeakMB (const juce::File& program)
{
    double peak = 0.0;
    if (DIR* dir = ::opendir ("/proc"))
    {
        while (const dirent* entry = ::readdir (dir))
        {
            const std::string base = "/proc/" + std::string (entry->d_name);
            char target[4096] = {};
            const auto length = ::readlink ((base + "/exe").c_str(), target, sizeof (target) - 1);
            if (length <= 0 || program.getFullPathName() != juce::String::fromUTF8 (target, static_cast<int> (length)))
                continue;
            std::ifstream status (base + "/status");
            for (std::string line; std::getline (status, line);)
                if (line.rfind ("VmHWM:", 0) == 0)
                    peak = std::max (peak, std::stod (line.substr (6)) / 1024.0);
        }
        ::closedir (dir);
    }
    return peak;
}

void separateThroughTheProgram (benchmark::State& state, const char* mode)
{
    const auto tools = toolsFor (mode);
    StemSeparation::StemHelperSettings settings;
    settings.helperExe = tools.getChildFile ("KorvoStemSeparation");
    settings.runtimeLibrary = tools.getChildFile ("libopenvino_c.so");
    settings.modelXml = tools.getChildFile ("htdemucs_fwd.xml");
    settings.modelBin = tools.getChildFile ("htdemucs_fwd.bin");
    settings.threads = 2;
    const auto& source = track();

    // The program's own peak is sampled while it runs: the host's children include the watchdog
    // forked from the host, whose resident size is the host's.
    std::atomic<bool> sampling { true };
    std::atomic<double> programPeak { 0.0 };
    std::thread sampler ([&]
    {
        while (sampling)
        {
            programPeak = std::max (programPeak.load(), programPeakMB (settings.helperExe));
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
    });

    for (auto _ : state)
    {
        state.PauseTiming();
        auto copy = source;
        StemSeparation::StemHelperBackend backend (settings);
        StemSeparation::StemSeparationResult result;
        state.ResumeTiming();
        if (! backend.separateAndRelease (copy, 44100.0, result, nullptr, nullptr))
            state.SkipWithError (backend.getLastError().toRawUTF8());
        benchmark::DoNotOptimize (result.vocals.getReadPointer (0));
    }

    sampling = false;
    sampler.join();
    rusage self {};
    ::getrusage (RUSAGE_SELF, &self);
    state.counters["program_peak_MB"] = programPeak.load();
    state.counters["host_peak_MB"] = static_cast<double> (self.ru_maxrss) / 1024.0;
    state.counters["x_real_time"] = benchmark::Counter (trackSeconds * static_cast<double> (state.iterations()),
                                                        benchmark::Counter::kIsRate);
    tools.deleteRecursively();
}
} // namespace

BENCHMARK_CAPTURE (separateThroughTheProgram, classical, "classical")->Unit (benchmark::kSecond)->Iterations (2)->UseRealTime();
BENCHMARK_CAPTURE (separateThroughTheProgram, oracle_overhead_only, "oracle")->Unit (benchmark::kSecond)->Iterations (2)->UseRealTime();

BENCHMARK_MAIN();
