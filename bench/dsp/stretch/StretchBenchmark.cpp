// CPU time per second of stretched output: the track stretcher (split computation on, every
// pending step run between blocks, as the engine spreads them) side by side with the Rubber Band
// library in real-time mode, its default engine and its finer engine, on the same input. The table
// at the end gives each Korvo figure as a ratio to Rubber Band's.

#include "plugin/dsp/stretch/TrackStretcher.h"

#include <benchmark/benchmark.h>
#include <rubberband/RubberBandStretcher.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr double sampleRate = 44100.0;
constexpr int channels = 2;
constexpr int blockSize = 512;
constexpr int loopLength = 8 * 44100;
constexpr int loopMargin = 1 << 17; // longest input run one block can ask for, read without wrapping
constexpr double pi = 3.14159265358979323846;

const double timeRatios[] = { 0.5, 0.8, 1.25, 2.0 };
const int pitches[] = { 0, 7, -7, 12, -12 };

enum class Engine
{
    korvo,
    rubberBandDefault,
    rubberBandFiner
};

// These names go into the registered benchmark names and into the reporter's lookups, so both must
// keep taking them from here.
const char* engineName (Engine e)
{
    switch (e)
    {
        case Engine::korvo: return "korvo";
        case Engine::rubberBandDefault: return "rubberband-default";
        case Engine::rubberBandFiner: return "rubberband-finer";
    }
    return "";
}

// A loop of planar stereo samples with its start repeated after its end.
struct Loop
{
    std::string name;
    std::vector<float> samples[channels];

    // The returned pointer can be read for up to loopMargin samples in one run, even from position
    // 352799, the last of the loop, because the start is repeated behind the end.
    const float* at (int channel, int position) const { return samples[channel].data() + position % loopLength; }
};

// A linear congruential generator that relies on unsigned wrap-around. A fixed seed gives the same
// samples in every run, so the engines are compared on identical input.
struct Noise
{
    std::uint32_t state;
    float next()
    {
        state = state * 1664525u + 1013904223u;
        // The top 24 bits are scaled to the range from -1 up to but not including 1: 0 gives -1.0
        // and 8388608 gives 0.0.
        return (float) ((double) (state >> 8) / 8388608.0 - 1.0);
    }
};

// The channels must already hold loopLength + loopMargin samples. The margin is shorter than the
// loop, so the copy reads original samples only.
void closeLoop (Loop& loop)
{
    for (auto& channel : loop.samples)
        for (int i = 0; i < loopMargin; ++i)
            channel[(size_t) (loopLength + i)] = channel[(size_t) i];
}

// 120 BPM: kick on the beats, snare on two and four, hats on the eighths.
Loop drumLoop()
{
    Loop loop { "drums", {} };
    for (auto& channel : loop.samples)
        channel.assign ((size_t) (loopLength + loopMargin), 0.0f);
    Noise noise { 1234u };
    // 22050 samples, so the loop holds exactly 16 beats and the rhythm runs on unbroken across the
    // seam.
    const int beat = (int) (sampleRate * 0.5);
    float previousNoise = 0.0f;
    for (int i = 0; i < loopLength; ++i)
    {
        const int inBeat = i % beat;
        const int beatIndex = i / beat;
        const double t = inBeat / sampleRate;
        // The sine's argument is the integral of a falling frequency, 50 + 60 * exp (-30 t), so
        // the kick glides from 110 Hz down towards 50 Hz without a jump in phase.
        const double kick = std::exp (-t * 18.0) * std::sin (2.0 * pi * (50.0 * t + 60.0 * (1.0 - std::exp (-t * 30.0)) / 30.0));
        const float white = noise.next();
        const double snare = (beatIndex % 2 == 1) ? std::exp (-t * 25.0) * (0.6 * white + 0.4 * std::sin (2.0 * pi * 180.0 * t)) : 0.0;
        const int inEighth = i % (beat / 2);
        // The difference of neighbouring noise samples weakens the low frequencies, which makes
        // the hat brighter than the snare. previousNoise is therefore updated only after this
        // line.
        const double hat = std::exp (-inEighth / sampleRate * 60.0) * (white - previousNoise) * 0.25;
        previousNoise = white;
        loop.samples[0][(size_t) i] = (float) (0.7 * kick + 0.35 * snare + 0.3 * hat);
        loop.samples[1][(size_t) i] = (float) (0.7 * kick + 0.3 * snare + 0.35 * hat);
    }
    closeLoop (loop);
    return loop;
}

// A sustained C major seventh of sawtooth-like partials, detuned a little between the channels.
Loop chordLoop()
{
    Loop loop { "chord", {} };
    for (auto& channel : loop.samples)
        channel.assign ((size_t) (loopLength + loopMargin), 0.0f);
    const double notes[] = { 130.81, 164.81, 196.0, 246.94, 523.25 };
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < loopLength; ++i)
        {
            const double t = i / sampleRate;
            double sum = 0.0;
            // Eight harmonics per note, each at 1/h of the first one's level. In the second
            // channel every frequency is 0.07 percent higher, so 130.81 Hz becomes about 130.90
            // Hz.
            for (double f : notes)
                for (int h = 1; h <= 8; ++h)
                    sum += std::sin (2.0 * pi * f * (1.0 + 0.0007 * c) * h * t) / (h * 12.0);
            // A slow swell between 0.6 and 1.0 of the level; at 0.5 Hz it completes four whole
            // cycles in the eight seconds, so it meets itself at the seam.
            loop.samples[c][(size_t) i] = (float) (sum * (0.8 + 0.2 * std::sin (2.0 * pi * 0.5 * t)));
        }
    closeLoop (loop);
    return loop;
}

// Index 0 is the drums, 1 the chord; other values are out of range. The loops are built on the
// first call, which main makes while registering, so this cost stays out of the timings. Runners
// may keep the reference because the array is static.
const Loop& loopNamed (int index)
{
    static const Loop loops[] = { drumLoop(), chordLoop() };
    return loops[index];
}

class Runner
{
public:
    virtual ~Runner() = default;
    // Produces outputSamples more samples of stretched output.
    virtual void produce (int outputSamples) = 0;
};

class KorvoRunner final : public Runner
{
public:
    KorvoRunner (const Loop& l, double ratio, int semitones)
        : loop (l), stretcher (TrackStretcher::engineSeed), out (channels, blockSize)
    {
        stretcher.configure (channels, (float) sampleRate);
        stretcher.setPitchAndRate ((float) semitones, (float) ratio);
        // Leaves part of the work to runPendingStep(), which produce() has to call until nothing
        // is pending.
        stretcher.setSplitComputation (true);
        stretcher.reset();
    }

    void produce (int outputSamples) override
    {
        // Rounds up to whole blocks: 44100 samples take 87 blocks, or 44544 samples. The other
        // runner rounds the same way, so the figures stay comparable.
        for (int done = 0; done < outputSamples; done += blockSize)
        {
            stretcher.setPendingOutput (blockSize);
            // Asked only after the output size has been announced. Here n serves as the number of
            // input samples: it sizes the view and moves the read position, and it must not exceed
            // loopMargin.
            const int n = stretcher.outputSamplesForPending();
            const float* in[channels] = { loop.at (0, position), loop.at (1, position) };
            // A view of the shared loop without a copy. The cast is there because AudioBuffer
            // takes non-const pointers; the loop must not be written through it.
            const juce::AudioBuffer<float> view (const_cast<float* const*> (in), channels, n);
            stretcher.process (view, out);
            position = (position + n) % loopLength;
            // Drained inside the timed call, so the deferred work counts towards this engine's CPU
            // time.
            while (stretcher.runPendingStep())
            {
            }
            benchmark::DoNotOptimize (out.getReadPointer (0)[0]);
        }
    }

private:
    const Loop& loop;
    TrackStretcher stretcher;
    juce::AudioBuffer<float> out;
    int position = 0;
};

class RubberBandRunner final : public Runner
{
public:
    RubberBandRunner (const Loop& l, double ratio, int semitones, bool finer)
        : loop (l),
          stretcher ((size_t) sampleRate, channels,
                     RubberBand::RubberBandStretcher::OptionProcessRealTime
                         | (finer ? RubberBand::RubberBandStretcher::OptionEngineFiner
                                  : RubberBand::RubberBandStretcher::OptionEngineFaster),
                     ratio, std::pow (2.0, semitones / 12.0))
    {
        // Set before the first process() call, as the library expects, and large enough for the
        // longest run the loop can supply.
        stretcher.setMaxProcessSize (loopMargin);
        for (auto& channel : output)
            channel.assign (blockSize, 0.0f);
    }

    void produce (int outputSamples) override
    {
        float* out[channels] = { output[0].data(), output[1].data() };
        for (int done = 0; done < outputSamples; done += blockSize)
        {
            // The library gives output in uneven amounts, so input is fed until a whole block is
            // ready. Any surplus stays inside the stretcher for the next block.
            while (stretcher.available() < blockSize)
            {
                // At least one sample is fed even when the library asks for none, so the loop
                // always makes progress.
                const int n = std::max (1, (int) stretcher.getSamplesRequired());
                const float* in[channels] = { loop.at (0, position), loop.at (1, position) };
                stretcher.process (in, (size_t) n, false);
                position = (position + n) % loopLength;
            }
            stretcher.retrieve (out, blockSize);
            benchmark::DoNotOptimize (output[0][0]);
        }
    }

private:
    const Loop& loop;
    RubberBand::RubberBandStretcher stretcher;
    std::vector<float> output[channels];
    int position = 0;
};

struct Point
{
    int loop;
    double ratio;
    int semitones;
};

std::unique_ptr<Runner> makeRunner (Engine engine, const Point& p)
{
    const Loop& loop = loopNamed (p.loop);
    if (engine == Engine::korvo)
        return std::make_unique<KorvoRunner> (loop, p.ratio, p.semitones);
    return std::make_unique<RubberBandRunner> (loop, p.ratio, p.semitones, engine == Engine::rubberBandFiner);
}

// One iteration produces one second of output, so the CPU time per iteration is the CPU time per
// second of output.
void stretchOneSecond (benchmark::State& state, Engine engine, Point point)
{
    // The library may call this function several times while it settles the iteration count. Each
    // call builds a fresh runner and warms it up before the timed loop begins.
    auto runner = makeRunner (engine, point);
    runner->produce ((int) sampleRate); // settle latency and start-up
    for (auto _ : state)
        runner->produce ((int) sampleRate);
}

// Used for registering as well as for the table's lookups, so a change of format stays consistent.
// An example is drums/ratio:0.50/pitch:+7; a pitch of zero prints as +0.
std::string pointKey (const Point& p)
{
    char text[96];
    std::snprintf (text, sizeof (text), "%s/ratio:%.2f/pitch:%+d", loopNamed (p.loop).name.c_str(), p.ratio, p.semitones);
    return text;
}

// The console output as usual, then the ratio table.
// With --benchmark_repetitions the table uses the median of the repetitions.
class RatioTableReporter final : public benchmark::ConsoleReporter
{
public:
    RatioTableReporter() : ConsoleReporter (OO_Tabular) {}

    void ReportRuns (const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns (runs);
        for (const auto& run : runs)
        {
            if (run.error_occurred)
                continue;
            // The bare registered name, without the suffixes for minimum time and process time
            // that the console shows, so it matches what value() puts together.
            const auto& name = run.run_name.function_name;
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                medians[name] = run.GetAdjustedCPUTime();
            else if (run.run_type == Run::RT_Iteration && medians.count (name) == 0)
                milliseconds[name] = run.GetAdjustedCPUTime();
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf ("\n| input | time ratio | pitch | Korvo ms/s | RB default ms/s | RB finer ms/s | Korvo / RB default | Korvo / RB finer |\n");
        std::printf ("|---|---|---|---|---|---|---|---|\n");
        for (int loop = 0; loop < 2; ++loop)
            for (double ratio : timeRatios)
                for (int semitones : pitches)
                {
                    const std::string key = pointKey ({ loop, ratio, semitones });
                    const double k = value (Engine::korvo, key);
                    const double d = value (Engine::rubberBandDefault, key);
                    const double f = value (Engine::rubberBandFiner, key);
                    // A point without a Korvo figure, for example one left out by a filter, gets
                    // no row. A missing Rubber Band figure shows as 0.00 in both its columns. With
                    // 12 ms against 8 ms the ratio is 1.50, so values above one mean that Korvo
                    // used more CPU.
                    if (k <= 0.0)
                        continue;
                    std::printf ("| %s | %.2f | %+d | %.2f | %.2f | %.2f | %.2f | %.2f |\n", loopNamed (loop).name.c_str(), ratio,
                                 semitones, k, d, f, d > 0.0 ? k / d : 0.0, f > 0.0 ? k / f : 0.0);
                }
        std::fflush (stdout);
    }

private:
    // Prefers the median and falls back to the plain run; 0.0 stands for no result.
    double value (Engine engine, const std::string& key) const
    {
        const auto name = std::string ("stretch/") + engineName (engine) + "/" + key;
        if (const auto median = medians.find (name); median != medians.end())
            return median->second;
        const auto found = milliseconds.find (name);
        return found != milliseconds.end() ? found->second : 0.0;
    }

    std::map<std::string, double> milliseconds;
    std::map<std::string, double> medians;
};
} // namespace

int main (int argc, char** argv)
{
    // The engine loop is innermost, so the three engines for one point are registered next to each
    // other. That makes 2 * 4 * 5 * 3 = 120 benchmarks.
    for (int loop = 0; loop < 2; ++loop)
        for (double ratio : timeRatios)
            for (int semitones : pitches)
                for (Engine engine : { Engine::korvo, Engine::rubberBandDefault, Engine::rubberBandFiner })
                {
                    const Point point { loop, ratio, semitones };
                    const std::string name = std::string ("stretch/") + engineName (engine) + "/" + pointKey (point);
                    // Process CPU time includes the work of every thread, so an engine cannot look
                    // cheaper by using helper threads.
                    benchmark::RegisterBenchmark (name.c_str(), stretchOneSecond, engine, point)
                        ->Unit (benchmark::kMillisecond)
                        ->MeasureProcessCPUTime()
                        ->MinTime (0.5);
                }

    benchmark::Initialize (&argc, argv);
    // Initialize has removed the flags it knows; anything left over ends the program with 1 before
    // a benchmark runs.
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    RatioTableReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();
    return 0;
}
