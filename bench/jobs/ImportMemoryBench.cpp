// The peak memory of a successful import, as the import job does it (decode through the guarded
// reader, fast conversion from 48 to 44.1 kHz, the file's and the session's audio both kept, as
// a track keeps them), against the decoded audio: a 5-minute stereo WAV and FLAC, and a 1 GiB
// WAV. The files are made when the benchmark starts and deleted at its end.
#include "plugin/files/GuardedAudioFileDecoder.h"
#include "plugin/jobs/import/StudioImportingManager.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <fstream>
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

juce::File writeTone (const juce::String& name, juce::AudioFormat& format, double seconds, int bits)
{
    auto target = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (name);
    target.deleteFile();
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (target.createOutputStream().release(), fileRate, 2, bits, {}, 0));
    constexpr int block = 1 << 16;
    juce::AudioBuffer<float> audio (2, block);
    const auto total = (juce::int64) (seconds * fileRate);
    for (juce::int64 done = 0; done < total; done += block)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < block; ++i)
                audio.setSample (c, i, (float) (0.3 * std::sin (6.283185307179586 * (220.0 + 110.0 * c) * (double) (done + i) / fileRate)));
        writer->writeFromAudioSampleBuffer (audio, 0, (int) std::min<juce::int64> (block, total - done));
    }
    return target;
}

struct Files
{
    Files()
    {
        juce::WavAudioFormat wav;
        juce::FlacAudioFormat flac;
        fiveMinuteWav = writeTone ("korvo-memory-bench-5min.wav", wav, 300.0, 24);
        fiveMinuteFlac = writeTone ("korvo-memory-bench-5min.flac", flac, 300.0, 24);
        // 16-bit stereo at 48 kHz: 1 GiB is 93 minutes.
        oneGibWav = writeTone ("korvo-memory-bench-1gib.wav", wav, 1073741824.0 / 4.0 / fileRate, 16);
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
        const auto decodedKb = (double) decoded.getNumChannels() * (double) decoded.getNumSamples() * 4.0 / 1024.0;
        state.counters["file_mb"] = (double) file.getSize() / 1048576.0;
        state.counters["decoded_mb"] = decodedKb / 1024.0;
        state.counters["peak_growth_mb"] = (double) (peak - before) / 1024.0;
        state.counters["peak_per_decoded"] = (double) (peak - before) / decodedKb;
    }
}
} // namespace

BENCHMARK_CAPTURE (importPeak, five_minute_wav_24_bit, &Files::fiveMinuteWav)->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (importPeak, five_minute_flac_24_bit, &Files::fiveMinuteFlac)->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (importPeak, one_gib_wav_16_bit, &Files::oneGibWav)->Iterations (1)->Unit (benchmark::kMillisecond);

BENCHMARK_MAIN();
