// The peak memory of a successful import, against the decoded audio. importPeak: as the import
// job's worker does it (decode through the guarded reader, fast conversion from 48 to 44.1 kHz,
// the file's and the session's audio both kept, as a track keeps them), for a 5-minute stereo
// WAV and FLAC and a 1 GiB WAV, made when the benchmark starts and deleted at its end.
// trackImportPeak: the whole import into a track as a user's runs, through the processor: queued,
// decoded and converted by the import job, installed by the engine, then the chop analysis of the
// new audio to its end; a 30-minute stereo 24-bit WAV and a 5-minute stereo 24-bit FLAC at 48 kHz,
// into a session at 48 kHz (the audio kept twice, as imported and as played) and at 44.1 kHz.
// Each case runs once in its own process, so that earlier cases leave no freed pages behind:
// filter one case per run.
#include "plugin/core/PluginProcessor.h"
#include "plugin/core/RuntimeStatus.h"
#include "plugin/files/formats/GuardedAudioFileDecoder.h"
#include "plugin/jobs/import/StudioImportingManager.h"
#include "support/BenchFolders.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

namespace
{
constexpr double fileRate = 48000.0;
constexpr double sessionRate = 44100.0;

// Resident and peak resident kilobytes of this process, from the kernel's status page.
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

// Two tones, and with hits a short 60 Hz burst every half second (so that a chop analysis finds
// points to rank).
juce::File writeTone (const juce::File& target, juce::AudioFormat& format, double seconds, int bits, bool hits = false)
{
    target.deleteFile();
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (target.createOutputStream().release(), fileRate, 2, bits, {}, 0));
    constexpr int block = 1 << 16;
    juce::AudioBuffer<float> audio (2, block);
    const auto total = (juce::int64) (seconds * fileRate);
    for (juce::int64 done = 0; done < total; done += block)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < block; ++i)
            {
                const auto t = (double) (done + i) / fileRate;
                const auto burst = hits && std::fmod (t, 0.5) < 0.01 ? 0.8 * std::sin (6.283185307179586 * 60.0 * t) : 0.0;
                audio.setSample (c, i, (float) ((hits ? 0.1 : 0.3) * std::sin (6.283185307179586 * (220.0 + 110.0 * c) * t) + burst));
            }
        writer->writeFromAudioSampleBuffer (audio, 0, (int) std::min<juce::int64> (block, total - done));
    }
    return target;
}

juce::File inTemporaryFolder (const char* name)
{
    return juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (name);
}

void reportPeak (benchmark::State& state, const juce::File& file, double decodedKb, juce::int64 before, juce::int64 peak)
{
    state.counters["file_mb"] = (double) file.getSize() / 1048576.0;
    state.counters["decoded_mb"] = decodedKb / 1024.0;
    state.counters["peak_growth_mb"] = (double) (peak - before) / 1024.0;
    state.counters["peak_per_decoded"] = (double) (peak - before) / decodedKb;
}

struct Files
{
    Files()
    {
        juce::WavAudioFormat wav;
        juce::FlacAudioFormat flac;
        fiveMinuteWav = writeTone (inTemporaryFolder ("korvo-memory-bench-5min.wav"), wav, 300.0, 24);
        fiveMinuteFlac = writeTone (inTemporaryFolder ("korvo-memory-bench-5min.flac"), flac, 300.0, 24);
        // 16-bit stereo at 48 kHz: 1 GiB is 93 minutes.
        oneGibWav = writeTone (inTemporaryFolder ("korvo-memory-bench-1gib.wav"), wav, 1073741824.0 / 4.0 / fileRate, 16);
    }
    ~Files()
    {
        for (auto* f : { &fiveMinuteWav, &fiveMinuteFlac, &oneGibWav })
            f->deleteFile();
    }
    juce::File fiveMinuteWav, fiveMinuteFlac, oneGibWav;
};

const Files& files()
{
    static const Files made;
    return made;
}

void importPeak (benchmark::State& state, juce::File Files::*which)
{
    const auto& file = files().*which;
    GuardedAudioFileDecoder decoder;
    for (auto _ : state)
    {
        juce::AudioBuffer<float> decoded, converted;
        std::atomic<bool> hd { false };
        DecodedAudioInfo info;
        juce::String error;
        const auto before = statusKilobytes ("VmRSS:");
        resetPeakResident();
        const auto ok = StudioImportingManager::loadAudioFile (decoder, decoded, converted, { file.getFullPathName(), true, sessionRate, true, false },
                                                               nullptr, nullptr, info, hd, error);
        const auto peak = statusKilobytes ("VmHWM:");
        if (! ok)
        {
            state.SkipWithError (error.toRawUTF8());
            break;
        }
        reportPeak (state, file, (double) decoded.getNumChannels() * (double) decoded.getNumSamples() * 4.0 / 1024.0, before, peak);
    }
}

constexpr int blockSize = 512;
constexpr int track = 0;

void trackImportPeak (benchmark::State& state, bool flac, double seconds, double trackRate)
{
    BenchFolders folders ("korvo-track-import-memory-bench");
    juce::WavAudioFormat wav;
    juce::FlacAudioFormat flacFormat;
    const auto file = writeTone (folders.base.getFolder().getChildFile (flac ? "hits.flac" : "hits.wav"),
                                 flac ? static_cast<juce::AudioFormat&> (flacFormat) : wav, seconds, 24, true);

    auto processor = std::make_unique<PluginProcessor>();
    processor->setRateAndBufferSizeDetails (trackRate, blockSize);
    processor->prepareToPlay (trackRate, blockSize);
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
        reportPeak (state, file, 2.0 * seconds * fileRate * 4.0 / 1024.0, before, peak);
    }
    processor->releaseResources();
    processor.reset();
}
} // namespace

BENCHMARK_CAPTURE (importPeak, five_minute_wav_24_bit, &Files::fiveMinuteWav)->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (importPeak, five_minute_flac_24_bit, &Files::fiveMinuteFlac)->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (importPeak, one_gib_wav_16_bit, &Files::oneGibWav)->Iterations (1)->Unit (benchmark::kMillisecond);

BENCHMARK_CAPTURE (trackImportPeak, wav_30_minutes_into_48k, false, 1800.0, 48000.0)->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (trackImportPeak, wav_30_minutes_into_44k1, false, 1800.0, 44100.0)->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (trackImportPeak, flac_5_minutes_into_48k, true, 300.0, 48000.0)->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (trackImportPeak, flac_5_minutes_into_44k1, true, 300.0, 44100.0)->Iterations (1)->Unit (benchmark::kMillisecond);
