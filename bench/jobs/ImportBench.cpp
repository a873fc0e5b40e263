// The import of a 5-minute stereo file at 48 kHz into a 44.1 kHz session (decode, conversion fast
// or high quality, peaks) beside Debian's libsoxr (HQ and VHQ) on the same buffer; the converters'
// quality (passband, stopband, aliasing of a sweep) as counters; chop analysis per minute; the
// decode of the same five minutes as Ogg Vorbis, and the check of its links that comes before it.
#include "plugin/core/WaveformPeakSource.h"
#include "plugin/files/formats/CompressedStreamEnds.h"
#include "plugin/files/formats/GuardedAudioFileDecoder.h"
#include "plugin/jobs/analysis/KorvoChopAnalysis.h"
#include "plugin/jobs/resampling/ParallelResampler.h"

#include <benchmark/benchmark.h>
#include <soxr.h>

#include <cmath>
#include <vector>

namespace
{
// Times the stages of an audio import and measures how faithful the sample rate converters are.
// The speed benchmarks draw on one shared signal, built in memory on first use and written once as
// WAV and once as Ogg Vorbis, so that they all work on the same content. The quality benchmarks
// make short mono signals of their own and see a converter only as a function from samples to
// samples, which lets ParallelResampler and soxr pass through the same measuring code. Their
// results are counters in decibels, and their running time matters little. The chop analysis
// stands apart, with a synthetic minute at the session's rate.
constexpr double fileRate = 48000.0;
constexpr double sessionRate = 44100.0;
constexpr double twoPi = 6.283185307179586;

// Five minutes of a chord with a slow tremolo, stereo: real content for every stage.
const juce::AudioBuffer<float>& fiveMinutes()
{
    // Built at the first call and kept until the program ends: 300 s at 48 kHz is 14,400,000
    // samples a channel, about 115 MB of floats for the two.
    static const auto audio = [] {
        const auto samples = (int) (300.0 * fileRate);
        juce::AudioBuffer<float> buffer (2, samples);
        for (int c = 0; c < 2; ++c)
        {
            auto* out = buffer.getWritePointer (c);
            for (int i = 0; i < samples; ++i)
            {
                const auto t = i / fileRate;
                // The second tone is 330 Hz on the left and 331 Hz on the right, so the channels
                // differ. The three amplitudes add up to 0.45 and the tremolo factor runs from 0.2
                // to 1.0, so the sum stays far below full scale and no format clips it.
                out[i] = (float) ((0.2 * std::sin (twoPi * 220.0 * t) + 0.15 * std::sin (twoPi * (330.0 + c) * t)
                                   + 0.1 * std::sin (twoPi * 4400.0 * t))
                                  * (0.6 + 0.4 * std::sin (twoPi * 0.5 * t)));
            }
        }
        return buffer;
    }();
    return audio;
}

// The five minutes written once to a temporary file in the given format.
juce::File writtenFiveMinutes (juce::AudioFormat& format, const char* name, int bits, int quality)
{
    auto target = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (name);
    // An output stream on an existing file appends to it, so a file left by an earlier run has to
    // go first.
    target.deleteFile();
    // The writer takes over the released stream. It is destroyed as the function returns, which
    // completes the file's header and closes it before the caller can open the file.
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (target.createOutputStream().release(), fileRate, 2, bits, {}, quality));
    writer->writeFromAudioSampleBuffer (fiveMinutes(), 0, fiveMinutes().getNumSamples());
    return target;
}

const juce::File& fiveMinuteFile()
{
    static const auto file = [] {
        juce::WavAudioFormat wav;
        return writtenFiveMinutes (wav, "korvo-import-bench.wav", 24, 0);
    }();
    return file;
}

const juce::File& fiveMinuteOggFile()
{
    static const auto file = [] {
        juce::OggVorbisAudioFormat ogg;
        return writtenFiveMinutes (ogg, "korvo-import-bench.ogg", 16, 5);
    }();
    return file;
}

void decodeOgg (benchmark::State& state)
{
    // Fetched ahead of the loop, so that encoding the Ogg file is not part of the decode's time.
    const auto& file = fiveMinuteOggFile();
    GuardedAudioFileDecoder decoder;
    juce::AudioBuffer<float> decoded;
    for (auto _ : state)
    {
        DecodedAudioInfo info;
        juce::String error;
        if (! decoder.decode (file, decoded, info, nullptr, nullptr, error))
            state.SkipWithError ("decode failed");
    }
    state.counters["file_mb"] = (double) file.getSize() / 1.0e6;
}

// Times the check alone on the file that decodeOgg reads, so the two results show what share the
// check would add to a decode.
void oggLinkCheck (benchmark::State& state)
{
    const auto& file = fiveMinuteOggFile();
    for (auto _ : state)
        if (! CompressedStreamEnds::oggVorbisLinksOpen (file))
            state.SkipWithError ("the check refused the file");
}

void importFile (benchmark::State& state, ParallelResampler::Quality quality)
{
    GuardedAudioFileDecoder decoder;
    // Both buffers live outside the loop and are handed to each iteration again.
    juce::AudioBuffer<float> decoded, converted;
    for (auto _ : state)
    {
        DecodedAudioInfo info;
        juce::String error;
        // The order matters: the conversion takes its source rate from info, which the decode
        // fills in, and the short circuit skips it when the decode fails.
        if (! decoder.decode (fiveMinuteFile(), decoded, info, nullptr, nullptr, error)
            || ! ParallelResampler::resample (decoded, converted, info.sampleRate, sessionRate, quality, nullptr, nullptr))
            state.SkipWithError ("import failed");
        benchmark::DoNotOptimize (computePeakPairs (converted, 1408));
    }
    state.counters["audio_seconds"] = 300.0;
}

// The conversion without decode or peaks, from the shared buffer in memory, to set against
// soxrOnly.
void convertOnly (benchmark::State& state, ParallelResampler::Quality quality)
{
    juce::AudioBuffer<float> converted;
    for (auto _ : state)
        ParallelResampler::resample (fiveMinutes(), converted, fileRate, sessionRate, quality, nullptr, nullptr);
}

std::vector<float> soxrConvert (const float* input, size_t count, double from, double to, unsigned long recipe)
{
    // Room for the expected length and 16 samples to spare: 48000 samples from 48 to 44.1 kHz give
    // 44100 + 16 = 44116. soxr stops at the size it is given, so too small an output would cut off
    // the tail.
    std::vector<float> output ((size_t) std::ceil ((double) count * to / from) + 16);
    size_t done = 0;
    // The interleaved layout equals a plain array here, because there is one channel per call.
    // JUCE keeps its channels in separate arrays, which is why callers pass them one by one.
    const auto io = soxr_io_spec (SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const auto quality = soxr_quality_spec (recipe, 0);
    soxr_oneshot (from, to, 1, input, count, nullptr, output.data(), output.size(), &done, &io, &quality, nullptr);
    // Cut to the samples really produced; the spare zeros would otherwise count in an RMS taken
    // over the result.
    output.resize (done);
    return output;
}

// Converts the channels one after the other on the calling thread, and each call allocates its own
// output, which is part of the time.
void soxrOnly (benchmark::State& state, unsigned long recipe)
{
    const auto& audio = fiveMinutes();
    for (auto _ : state)
        for (int c = 0; c < audio.getNumChannels(); ++c)
            benchmark::DoNotOptimize (soxrConvert (audio.getReadPointer (c), (size_t) audio.getNumSamples(), fileRate, sessionRate, recipe));
}

// One converter under test: mono in at 48 kHz, out at 44.1 kHz.
using Converter = std::function<std::vector<float> (const std::vector<float>&)>;

Converter ours (ParallelResampler::Quality quality)
{
    // The quality is captured by value, since the returned function outlives this call and its
    // parameter.
    return [quality] (const std::vector<float>& in) {
        juce::AudioBuffer<float> source (1, (int) in.size()), out;
        source.copyFrom (0, 0, in.data(), (int) in.size());
        ParallelResampler::resample (source, out, fileRate, sessionRate, quality, nullptr, nullptr);
        return std::vector<float> (out.getReadPointer (0), out.getReadPointer (0) + out.getNumSamples());
    };
}

Converter theirs (unsigned long recipe)
{
    return [recipe] (const std::vector<float>& in) { return soxrConvert (in.data(), in.size(), fileRate, sessionRate, recipe); };
}

std::vector<float> tone (double frequency, int samples)
{
    std::vector<float> out ((size_t) samples);
    for (int i = 0; i < samples; ++i)
        out[(size_t) i] = (float) (0.5 * std::sin (twoPi * frequency * i / fileRate));
    return out;
}

// RMS over the middle of a signal, away from the converters' edges.
double middleRms (const std::vector<float>& signal)
{
    const auto from = signal.size() / 4, to = signal.size() * 3 / 4;
    double sum = 0.0;
    for (auto i = from; i < to; ++i)
        sum += (double) signal[i] * signal[i];
    return std::sqrt (sum / (double) (to - from));
}

double decibels (double ratio)
{
    // The floor keeps silence from giving minus infinity: a ratio of 0 reads as -240 dB.
    return 20.0 * std::log10 (std::max (ratio, 1.0e-12));
}

// Runs one converter over tones and a sweep of one second each and keeps the worst case of each
// group. Everything is reset inside the loop, so the counters come from the last iteration alone.
void quality (benchmark::State& state, const Converter& convert)
{
    constexpr int samples = 48000;
    // The start of -300 lies below the -240 dB floor of decibels, so the first tone measured
    // replaces it.
    double ripple = 0.0, stopband = -300.0, sweepAlias = 0.0;
    for (auto _ : state)
    {
        // Largest gain error of tones up to 20 kHz.
        ripple = 0.0;
        for (const auto frequency : { 100.0, 1000.0, 5000.0, 10000.0, 15000.0, 18000.0, 20000.0 })
        {
            const auto in = tone (frequency, samples);
            // The absolute value counts a loss like a gain: an output at 0.99 of the input's level
            // is -0.087 dB and enters as 0.087.
            ripple = std::max (ripple, std::abs (decibels (middleRms (convert (in)) / middleRms (in))));
        }
        // Tones the 44.1 kHz output cannot hold: whatever comes out of them is folded back.
        stopband = -300.0;
        // At 44.1 kHz a leak of 23000 Hz would appear at 21100 Hz and one of 23500 Hz at 20600 Hz.
        for (const auto frequency : { 23000.0, 23500.0 })
        {
            const auto in = tone (frequency, samples);
            stopband = std::max (stopband, decibels (middleRms (convert (in)) / middleRms (in)));
        }
        // A sweep from 22.05 to 24 kHz, all above the output's Nyquist frequency.
        std::vector<float> sweep ((size_t) samples);
        double phase = 0.0;
        for (int i = 0; i < samples; ++i)
        {
            const auto frequency = 22050.0 + 1950.0 * i / samples;
            // The phase is summed step by step because the frequency moves. Multiplying the
            // current frequency by the time instead would make the pitch rise twice as fast, to
            // 25950 Hz, past the 24 kHz that the input can hold.
            phase += twoPi * frequency / fileRate;
            sweep[(size_t) i] = (float) (0.5 * std::sin (phase));
        }
        // middleRms looks at the middle half of the sweep, so the figure covers about 22.54 to
        // 23.51 kHz.
        sweepAlias = decibels (middleRms (convert (sweep)) / middleRms (sweep));
    }
    state.counters["passband_max_error_dB"] = ripple;
    state.counters["stopband_leak_dB"] = stopband;
    state.counters["sweep_alias_dB"] = sweepAlias;
}

void chopAnalysisPerMinute (benchmark::State& state)
{
    std::vector<float> minute ((size_t) (60.0 * sessionRate));
    for (size_t i = 0; i < minute.size(); ++i)
    {
        const auto t = (double) i / sessionRate;
        const auto beat = std::fmod (t, 0.5);
        // A 90 Hz hit every half second, 120 in the minute, over a quiet 440 Hz tone. With a decay
        // of 40 ms a hit has died away before the next one, which leaves clear onsets to find.
        minute[i] = (float) (0.8 * std::exp (-beat / 0.04) * std::sin (twoPi * 90.0 * t) + 0.05 * std::sin (twoPi * 440.0 * t));
    }
    for (auto _ : state)
        benchmark::DoNotOptimize (KorvoChopAnalysis::analyze (minute, sessionRate, static_cast<const std::atomic<bool>*> (nullptr)));
}
} // namespace

// Wall time is used for these cases, as the CPU time of the calling thread would miss work done on
// other threads.
BENCHMARK_CAPTURE (importFile, fast, ParallelResampler::Quality::Fast)->Unit (benchmark::kMillisecond)->Iterations (3)->UseRealTime();
BENCHMARK_CAPTURE (importFile, hd, ParallelResampler::Quality::HD)->Unit (benchmark::kMillisecond)->Iterations (1)->UseRealTime();
BENCHMARK_CAPTURE (convertOnly, fast, ParallelResampler::Quality::Fast)->Unit (benchmark::kMillisecond)->Iterations (3)->UseRealTime();
BENCHMARK_CAPTURE (convertOnly, hd, ParallelResampler::Quality::HD)->Unit (benchmark::kMillisecond)->Iterations (1)->UseRealTime();
BENCHMARK_CAPTURE (soxrOnly, hq, SOXR_HQ)->Unit (benchmark::kMillisecond)->Iterations (3)->UseRealTime();
BENCHMARK_CAPTURE (soxrOnly, vhq, SOXR_VHQ)->Unit (benchmark::kMillisecond)->Iterations (3)->UseRealTime();
// The converter expression is evaluated when the case runs, and the temporary lives until quality
// returns.
BENCHMARK_CAPTURE (quality, fast, ours (ParallelResampler::Quality::Fast))->Iterations (1);
BENCHMARK_CAPTURE (quality, hd, ours (ParallelResampler::Quality::HD))->Iterations (1);
BENCHMARK_CAPTURE (quality, soxr_hq, theirs (SOXR_HQ))->Iterations (1);
BENCHMARK_CAPTURE (quality, soxr_vhq, theirs (SOXR_VHQ))->Iterations (1);
BENCHMARK (decodeOgg)->Unit (benchmark::kMillisecond)->Iterations (3)->UseRealTime();
BENCHMARK (oggLinkCheck)->Unit (benchmark::kMillisecond)->Iterations (5)->UseRealTime();
BENCHMARK (chopAnalysisPerMinute)->Unit (benchmark::kMillisecond)->Iterations (3);

BENCHMARK_MAIN();
