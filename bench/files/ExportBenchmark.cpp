// Exports of a 3-minute stereo track: the offline render alone, the writer in each format beside
// the reference command-line encoder on the same audio, and packing a full export's six files into
// an archive. A separate case renders 10 minutes and reports the process's peak memory against
// the memory the track itself takes, which shows that the render's buffers do not grow with it.

#include "plugin/files/export/ExportZipWriter.h"
#include "plugin/files/export/OfflineRender.h"
#include "plugin/files/export/encoders/ChunkedAudioWriter.h"
#include "shared/platform/FolderRoots.h"
#include "shared/platform/PrivateTempFolder.h"

#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <cmath>
#include <memory>

namespace
{
// The rate is also written out as 44100 in threeMinutes and in the ten-minute case, so a change
// here must be made there too, or the durations no longer hold.
constexpr double rate = 44100.0;
constexpr int threeMinutes = 180 * 44100;

// Channel 0 carries 220 Hz and channel 1 330 Hz, each with noise that swells and fades at 3.1 Hz.
// The noise adds at most 0.1 * 0.5 = 0.05 to the 0.3 tone, so peaks stay within 0.35 and nothing
// clips. The fixed seed gives the same samples on every run, which keeps timings and file sizes
// comparable.
juce::AudioBuffer<float> makeTrack (int samples)
{
    juce::AudioBuffer<float> audio (2, samples);
    juce::Random random (3);
    for (int c = 0; c < 2; ++c)
    {
        auto* d = audio.getWritePointer (c);
        for (int i = 0; i < samples; ++i)
            d[i] = 0.3f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * (220.0 + 110.0 * c) * i / rate)
                 + 0.1f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 3.1 * i / rate) * (random.nextFloat() - 0.5f);
    }
    return audio;
}

// Built on the first call and shared by reference from then on, about 63.5 MB of floats. Callers
// fetch it before their timed loop so that building it is not measured, and they must leave the
// samples unchanged because later cases read the same buffer.
juce::AudioBuffer<float>& track()
{
    static auto audio = makeTrack (threeMinutes);
    return audio;
}

// The encoders' tools folder: lame from the system, as the set-up links it.
struct Workspace
{
    // The folders and the encoder link are put in place first and the override is installed last,
    // so the roots already exist when they take effect.
    Workspace()
    {
        juce::String error;
        base.create ("korvo-export-bench", error);
        auto roots = FolderRoots::underFolder (base.getFolder());
        roots.temporary.createDirectory();
        const auto tools = roots.commonApplicationData.getChildFile ("Korvo Sampler");
        tools.createDirectory();
        ::chmod (tools.getFullPathName().toRawUTF8(), 0755);
        // The link is created at tools/lame and points to /usr/bin/lame; the final true lets it
        // replace a link that is already there.
        juce::File ("/usr/bin/lame").createSymbolicLink (tools.getChildFile ("lame"), true);
        roots.userDocuments.createDirectory();
        out = roots.userDocuments;
        installed = std::make_unique<FolderRoots::ScopedOverride> (roots);
    }
    PrivateTempFolder base;
    juce::File out;
    // Declared after base, so it is destroyed first: the override ends before the folder object
    // its roots were derived from goes away.
    std::unique_ptr<FolderRoots::ScopedOverride> installed;
};

// The first call creates the folders and installs the override for the rest of the process. In
// main that happens through referenceWav, before any benchmark runs.
Workspace& workspace()
{
    static Workspace w;
    return w;
}

OfflineRenderSettings typicalSettings()
{
    OfflineRenderSettings s;
    s.sampleRate = (float) rate;
    s.pitchSemitones = 2.0f;
    s.speedSemitones = 1.0f;
    s.rack.FilterEnabled = true;
    s.rack.ReverbEnabled = true;
    return s;
}

// The key serves both as file extension and as the format handed to the writer. Opening, encoding
// and finishing all fall inside the timed loop; fetching the track does not.
void writeFormat (benchmark::State& state, const char* key)
{
    auto& audio = track();
    const auto target = workspace().out.getChildFile (juce::String ("Bench.") + key);
    for (auto _ : state)
    {
        ChunkedAudioWriter writer;
        writer.begin (false, target, key, "Speed: 0.00 semitones", 2, (float) rate, 24, nullptr);
        // The track goes in as 484 full blocks of 16384 samples and a last one of 8,144, which is
        // why the size is clamped with min.
        for (int start = 0; start < audio.getNumSamples(); start += 16384)
        {
            const int n = std::min (16384, audio.getNumSamples() - start);
            // This constructor refers to the track's own memory from the start offset, so no
            // samples are copied and the block must not outlive the track.
            juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), 2, start, n);
            if (! writer.writeBufferChunked (block, 0))
                state.SkipWithError (writer.getLastError().toRawUTF8());
        }
        if (! writer.finish())
            state.SkipWithError (writer.getLastError().toRawUTF8());
    }
    state.counters["file_MB"] = (double) target.getSize() / 1.0e6;
    // The counter is 180 seconds times the iterations, divided by the elapsed time: a pass that
    // takes 6 seconds reports 30.
    state.counters["x_real_time"] = benchmark::Counter (180.0, benchmark::Counter::kIsIterationInvariantRate);
}

// The static initialiser writes the file once, from the unrendered track; later calls just return
// its path. The command-line encoders and the archive case all start from this file.
juce::File referenceWav()
{
    static const auto file = [] {
        const auto f = workspace().out.getChildFile ("Reference.wav");
        ChunkedAudioWriter writer;
        writer.begin (false, f, "wav", "", 2, (float) rate, 24, nullptr);
        writer.writeBufferChunked (track(), 0);
        writer.finish();
        return f;
    }();
    return file;
}

void runReference (benchmark::State& state, const juce::StringArray& arguments, const juce::File& output)
{
    for (auto _ : state)
    {
        juce::ChildProcess process;
        // With stream flags of 0 the child's output is not captured, so no unread pipe can fill up
        // and stall it. The tests short-circuit: the exit code is read only after a successful
        // start and an end within 600000 ms, ten minutes.
        if (! process.start (arguments, 0) || ! process.waitForProcessToFinish (600000) || process.getExitCode() != 0)
            state.SkipWithError ("the reference encoder failed");
    }
    state.counters["file_MB"] = (double) output.getSize() / 1.0e6;
    state.counters["x_real_time"] = benchmark::Counter (180.0, benchmark::Counter::kIsIterationInvariantRate);
}

// Renders the whole track and keeps none of it, so only the render's own cost is measured.
void renderAndDiscard (const juce::AudioBuffer<float>& audio, const OfflineRenderSettings& settings)
{
    juce::String error;
    renderTrackOfflineInto (audio, settings, 0, 0, nullptr, nullptr,
                            [] (const juce::AudioBuffer<float>& b) {
                                // Handing the pointer to DoNotOptimize counts as a use of the
                                // block, though its samples are dropped.
                                benchmark::DoNotOptimize (b.getReadPointer (0));
                                return true;
                            },
                            error);
}

void BM_Render (benchmark::State& state)
{
    const auto& audio = track();
    const auto settings = typicalSettings();
    for (auto _ : state)
        renderAndDiscard (audio, settings);
    state.counters["x_real_time"] = benchmark::Counter (180.0, benchmark::Counter::kIsIterationInvariantRate);
}

// Uses the same track and settings as BM_Render, so the gap between the two timings is the cost of
// encoding and writing the file.
void BM_RenderAndWrite (benchmark::State& state, const char* key)
{
    const auto& audio = track();
    const auto settings = typicalSettings();
    const auto target = workspace().out.getChildFile (juce::String ("Rendered.") + key);
    for (auto _ : state)
    {
        juce::String error;
        if (! renderTrackOffline (audio, settings, 24, target, key, "", 0, 0, nullptr, nullptr, false, error))
            state.SkipWithError (error.toRawUTF8());
    }
    state.counters["x_real_time"] = benchmark::Counter (180.0, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_ZipFullExport (benchmark::State& state)
{
    juce::Array<juce::File> entries;
    for (const auto* suffix : { " (Effected)", " (Original)", " (Vocals)", " (Drums)", " (Bass)", " (Other)" })
    {
        const auto file = workspace().out.getChildFile (juce::String ("Song") + suffix + ".wav");
        // The six entries are copies of the same WAV, roughly 47.6 MB each. They are made before
        // the timed loop, and only when absent, so a repeated call reuses them.
        if (! file.existsAsFile())
            referenceWav().copyFileTo (file);
        entries.add (file);
    }
    const auto target = workspace().out.getChildFile ("Song.zip");
    for (auto _ : state)
    {
        auto writer = ExportZipWriter::open (target);
        for (const auto& file : entries)
            writer->addFile (file, file.getFileName());
        if (! writer->finish())
            state.SkipWithError (writer->getErrorText().toRawUTF8());
    }
    state.counters["archive_MB"] = (double) target.getSize() / 1.0e6;
}

// A field of /proc/self/status in KiB ("VmRSS", "VmHWM").
long statusKiB (const char* field)
{
    const auto lines = juce::StringArray::fromLines (juce::File ("/proc/self/status").loadFileAsString());
    // The added colon makes the whole field name match. For "VmRSS:   123456 kB" the text after
    // the colon is trimmed and the number parse stops at the unit, giving 123456. A field that is
    // not found gives 0.
    for (const auto& line : lines)
        if (line.startsWith (juce::String (field) + ":"))
            return line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue();
    return 0;
}

// The peak is the process's resident high-water mark, reset once the track is in memory, so the
// figure is what the render adds on top of the track it reads.
void BM_TenMinuteRenderPeakMemory (benchmark::State& state)
{
    // This reading comes before the track is allocated, so the difference to withTrack is the
    // track itself: 600 * 44100 samples in two float channels, about 202 MB. The three-minute
    // track is already in memory by now, since main builds it, and so cancels out.
    const auto before = statusKiB ("VmRSS");
    const auto audio = makeTrack (600 * 44100);
    const auto withTrack = statusKiB ("VmRSS");
    juce::File ("/proc/self/clear_refs").replaceWithText ("5");
    const auto settings = typicalSettings();
    for (auto _ : state)
        renderAndDiscard (audio, settings);
    state.counters["track_MB"] = (double) (withTrack - before) / 1024.0;
    state.counters["render_extra_MB"] = (double) (statusKiB ("VmHWM") - withTrack) / 1024.0;
}
} // namespace

// One iteration per case, as each pass handles minutes of audio. Real time makes the rate counters
// follow the wall clock instead of this thread's CPU time.
BENCHMARK (BM_Render)->Unit (benchmark::kMillisecond)->Iterations (1)->UseRealTime();
BENCHMARK_CAPTURE (BM_RenderAndWrite, wav, "wav")->Unit (benchmark::kMillisecond)->Iterations (1)->UseRealTime();
BENCHMARK_CAPTURE (BM_RenderAndWrite, flac, "flac")->Unit (benchmark::kMillisecond)->Iterations (1)->UseRealTime();
BENCHMARK_CAPTURE (writeFormat, wav, "wav")->Unit (benchmark::kMillisecond)->Iterations (1)->UseRealTime();
BENCHMARK_CAPTURE (writeFormat, aiff, "aiff")->Unit (benchmark::kMillisecond)->Iterations (1)->UseRealTime();
BENCHMARK_CAPTURE (writeFormat, flac, "flac")->Unit (benchmark::kMillisecond)->Iterations (1)->UseRealTime();
BENCHMARK_CAPTURE (writeFormat, ogg, "ogg")->Unit (benchmark::kMillisecond)->Iterations (1)->UseRealTime();
BENCHMARK_CAPTURE (writeFormat, opus, "opus")->Unit (benchmark::kMillisecond)->Iterations (1)->UseRealTime();
BENCHMARK_CAPTURE (writeFormat, mp3, "mp3")->Unit (benchmark::kMillisecond)->Iterations (1)->UseRealTime();
BENCHMARK (BM_ZipFullExport)->Unit (benchmark::kMillisecond)->Iterations (1)->UseRealTime();
BENCHMARK (BM_TenMinuteRenderPeakMemory)->Unit (benchmark::kMillisecond)->Iterations (1)->UseRealTime();

// The reference encoders read a file made at run time, so they are registered once main runs.
int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);
    // Runs whatever filter was given, so the track, the workspace and the WAV exist before the
    // first benchmark starts.
    const auto wav = referenceWav().getFullPathName();
    const auto out = [] (const char* name) { return workspace().out.getChildFile (name); };
    struct Reference
    {
        const char* name;
        juce::StringArray arguments;
        // Must name the same file as the output path inside arguments, because file_MB is read
        // from here.
        juce::File output;
    };
    const Reference references[] {
        { "reference/flac_8", { "flac", "-s", "-f", "-8", wav, "-o", out ("Ref.flac").getFullPathName() }, out ("Ref.flac") },
        { "reference/oggenc_500k", { "oggenc", "-Q", "-b", "500", wav, "-o", out ("Ref.ogg").getFullPathName() }, out ("Ref.ogg") },
        { "reference/opusenc_192k", { "opusenc", "--quiet", "--bitrate", "192", wav, out ("Ref.opus").getFullPathName() },
          out ("Ref.opus") },
        { "reference/lame_320k", { "lame", "--silent", "--cbr", "-b", "320", wav, out ("Ref.mp3").getFullPathName() },
          out ("Ref.mp3") },
    };
    // The lambda captures r by value, so each registered benchmark owns its arguments. Wall-clock
    // time matters most here: the encoder works in a child process, whose CPU time this thread's
    // clock does not count.
    for (const auto& r : references)
        benchmark::RegisterBenchmark (r.name, [r] (benchmark::State& state) { runReference (state, r.arguments, r.output); })
            ->Unit (benchmark::kMillisecond)
            ->Iterations (1)
            ->UseRealTime();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
