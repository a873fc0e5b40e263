// The peak memory of a whole import into a track, as a user's import runs it: the processor
// queues the file, the import job decodes and converts it and the engine installs it, then the
// chop analysis of the new audio runs to its end. The peak is taken over all of that, against the
// decoded audio (32-bit float at the file's rate): a 30-minute stereo 24-bit WAV and a 5-minute
// stereo 24-bit FLAC at 48 kHz, into a session at 48 kHz (the audio kept twice, as imported and
// as played) and at 44.1 kHz (as played, converted). Each case runs once in its own process, so
// that earlier cases leave no freed pages behind: filter one case per run.
#include "plugin/core/PluginProcessor.h"
#include "plugin/core/RuntimeStatus.h"
#include "support/BenchFolders.h"

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <memory>
#include <string>

namespace
{
constexpr double fileRate = 48000.0;
constexpr int blockSize = 512;
constexpr int track = 0;

juce::int64 statusKilobytes (const char* field)
{
    std::ifstream status ("/proc/self/status");
    for (std::string line; std::getline (status, line);)
        if (line.rfind (field, 0) == 0)
            return std::stoll (line.substr (std::string (field).size()));
    return -1;
}

// Makes the kernel's peak resident size start again from the present one.
void resetPeakResident()
{
    std::ofstream ("/proc/self/clear_refs") << "5";
}

juce::File writeTone (const juce::File& target, juce::AudioFormat& format, double seconds)
{
    target.deleteFile();
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (target.createOutputStream().release(), fileRate, 2, 24, {}, 0));
    constexpr int block = 1 << 16;
    juce::AudioBuffer<float> audio (2, block);
    const auto total = (juce::int64) (seconds * fileRate);
    for (juce::int64 done = 0; done < total; done += block)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < block; ++i)
            {
                const auto t = (double) (done + i) / fileRate;
                // A hit every half second over a quiet tone, so that the analysis finds chops.
                const auto hit = std::fmod (t, 0.5) < 0.01 ? 0.8 : 0.0;
                audio.setSample (c, i, (float) (0.1 * std::sin (6.283185307179586 * (220.0 + 110.0 * c) * t) + hit * std::sin (6.283185307179586 * 60.0 * t)));
            }
        writer->writeFromAudioSampleBuffer (audio, 0, (int) std::min<juce::int64> (block, total - done));
    }
    return target;
}

void importPeak (benchmark::State& state, bool flac, double seconds, double sessionRate)
{
    BenchFolders folders ("korvo-track-import-memory-bench");
    juce::WavAudioFormat wav;
    juce::FlacAudioFormat flacFormat;
    const auto file = writeTone (folders.base.getFolder().getChildFile (flac ? "tone.flac" : "tone.wav"),
                                 flac ? static_cast<juce::AudioFormat&> (flacFormat) : wav, seconds);

    auto processor = std::make_unique<PluginProcessor>();
    processor->setRateAndBufferSizeDetails (sessionRate, blockSize);
    processor->prepareToPlay (sessionRate, blockSize);
    auto& status = processor->runtimeStatus;
    status.fastResampleOnImport.store (true);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    // Blocks as a host plays them, the message thread getting a turn after each.
    const auto runUntil = [&] (const std::function<bool()>& done) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes (10);
        while (! done() && std::chrono::steady_clock::now() < limit)
        {
            buffer.clear();
            processor->processBlock (buffer, midi);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        }
        return done();
    };
    // A settled instance first: its own buffers are allocated before the peak is reset.
    for (int b = 0; b < 200; ++b)
    {
        processor->processBlock (buffer, midi);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }
    for (auto _ : state)
    {
        const auto completions = status.importCompletions.load();
        const auto before = statusKilobytes ("VmRSS:");
        resetPeakResident();
        processor->queueFileImport (file.getFullPathName(), track);
        const auto imported = runUntil ([&] { return status.importCompletions.load() != completions; });
        const auto analysed = imported && runUntil ([&] {
            return ! status.chopAnalysisRunning.load() && processor->copyChopPoints (track).analysisValid;
        });
        const auto peak = statusKilobytes ("VmHWM:");
        if (! analysed)
        {
            state.SkipWithError ("the import or its analysis did not finish");
            break;
        }
        const auto decodedKb = 2.0 * seconds * fileRate * 4.0 / 1024.0;
        state.counters["file_mb"] = (double) file.getSize() / 1048576.0;
        state.counters["decoded_mb"] = decodedKb / 1024.0;
        state.counters["peak_growth_mb"] = (double) (peak - before) / 1024.0;
        state.counters["peak_per_decoded"] = (double) (peak - before) / decodedKb;
    }
    processor->releaseResources();
    processor.reset();
}
} // namespace

BENCHMARK_CAPTURE (importPeak, wav_30_minutes_into_48k, false, 1800.0, 48000.0)->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (importPeak, wav_30_minutes_into_44k1, false, 1800.0, 44100.0)->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (importPeak, flac_5_minutes_into_48k, true, 300.0, 48000.0)->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (importPeak, flac_5_minutes_into_44k1, true, 300.0, 44100.0)->Iterations (1)->Unit (benchmark::kMillisecond);
