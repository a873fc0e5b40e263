// Zoomed waveform bars for long tracks, one bar per pixel of a 1479 px waveform, from the min/max
// pyramid and, for comparison, from a plain scan of the window's samples; and a full repaint of a
// waveform's render stack at three display scales.
#include "plugin/ui/screen/waveform/TrackPeakPyramids.h"
#include "plugin/ui/waveform/PeakPyramid.h"
#include "plugin/ui/waveform/WaveformRenderStack.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

namespace
{
constexpr int sampleRate = 48000;
constexpr int barsWide = 1479;

// One stereo track at a time: an hour of audio is 1.4 GB.
struct Track
{
    int minutes = 0;
    std::shared_ptr<const juce::AudioBuffer<float>> audio;
    std::unique_ptr<PeakPyramid> pyramid;
};

Track& trackOf (int minutes)
{
    static Track track;
    if (track.minutes != minutes)
    {
        track = {};
        auto buffer = std::make_shared<juce::AudioBuffer<float>> (2, minutes * 60 * sampleRate);
        juce::uint32 state = 12345;
        for (int c = 0; c < 2; ++c)
        {
            auto* data = buffer->getWritePointer (c);
            for (int i = 0; i < buffer->getNumSamples(); ++i)
            {
                state = state * 1664525u + 1013904223u;
                data[i] = static_cast<float> (state >> 8) / 8388608.0f - 1.0f;
            }
        }
        track.minutes = minutes;
        track.audio = buffer;
        track.pyramid = std::make_unique<PeakPyramid> (track.audio);
    }
    return track;
}

// Window as thousandths of the track, starting 0.005 in.
void zoomedBars (benchmark::State& state)
{
    auto& track = trackOf (static_cast<int> (state.range (0)));
    const auto window = static_cast<float> (state.range (1)) / 10.0f;
    for (auto _ : state)
        benchmark::DoNotOptimize (track.pyramid->peaksForRange (0.5f, 0.5f + window, barsWide));
    state.SetLabel (std::to_string (state.range (0)) + " min, window " + std::to_string (window / 100.0f));
}

void scannedBars (benchmark::State& state)
{
    auto& track = trackOf (static_cast<int> (state.range (0)));
    const auto window = static_cast<double> (state.range (1)) / 1000.0;
    const auto& audio = *track.audio;
    const auto first = static_cast<int> (0.005 * audio.getNumSamples());
    const auto length = static_cast<int> (window * audio.getNumSamples());
    for (auto _ : state)
    {
        std::vector<WaveformPeak> bars (barsWide);
        for (int b = 0; b < barsWide; ++b)
        {
            const auto from = first + static_cast<int> (static_cast<juce::int64> (length) * b / barsWide);
            const auto to = first + static_cast<int> (static_cast<juce::int64> (length) * (b + 1) / barsWide);
            for (int c = 0; c < 2; ++c)
            {
                const auto r = juce::FloatVectorOperations::findMinAndMax (audio.getReadPointer (c, from), std::max (to - from, 1));
                bars[static_cast<std::size_t> (b)].min = std::min (bars[static_cast<std::size_t> (b)].min, r.getStart());
                bars[static_cast<std::size_t> (b)].max = std::max (bars[static_cast<std::size_t> (b)].max, r.getEnd());
            }
        }
        benchmark::DoNotOptimize (bars);
    }
}

// Publishing a track's zoom pyramid when its audio changes: the copy that the message thread makes
// while the engine's view of the audio is alive, one slice of TrackPeakPyramids::samplesPerSlice
// samples per channel per screen tick (counters slice_ms, the slowest slice, and slices), then the
// build that the worker makes from the copy (counter build_ms).
void pyramidPublication (benchmark::State& state)
{
    auto& track = trackOf (static_cast<int> (state.range (0)));
    const auto& audio = *track.audio;
    const auto slice = TrackPeakPyramids::samplesPerSlice;
    double sliceMs = 0.0, buildMs = 0.0;
    int slices = 0;
    for (auto _ : state)
    {
        auto copy = std::make_shared<juce::AudioBuffer<float>> (audio.getNumChannels(), audio.getNumSamples());
        slices = 0;
        for (int from = 0; from < audio.getNumSamples(); from += slice, ++slices)
        {
            const auto t0 = juce::Time::getMillisecondCounterHiRes();
            const auto count = std::min (slice, audio.getNumSamples() - from);
            for (int c = 0; c < audio.getNumChannels(); ++c)
                std::memcpy (copy->getWritePointer (c, from), audio.getReadPointer (c, from), sizeof (float) * static_cast<std::size_t> (count));
            sliceMs = std::max (sliceMs, juce::Time::getMillisecondCounterHiRes() - t0);
        }
        const auto t1 = juce::Time::getMillisecondCounterHiRes();
        const PeakPyramid pyramid (std::shared_ptr<const juce::AudioBuffer<float>> (std::move (copy)));
        benchmark::DoNotOptimize (pyramid.getNumLevels());
        buildMs += juce::Time::getMillisecondCounterHiRes() - t1;
    }
    state.counters["slice_ms"] = sliceMs;
    state.counters["slices"] = slices;
    state.counters["build_ms"] = buildMs / static_cast<double> (state.iterations());
    state.SetLabel (std::to_string (state.range (0)) + " min");
}

void stackRepaint (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    const auto scale = static_cast<float> (state.range (0)) / 100.0f;
    WaveformPeakList peaks;
    for (int i = 0; i < barsWide; ++i)
        peaks.push_back ({ -0.6f - 0.3f * std::sin (static_cast<float> (i) * 0.05f), 0.6f + 0.3f * std::cos (static_cast<float> (i) * 0.031f) });
    WaveformRenderStack stack (peaks, barsWide, 1);
    stack.setBounds (0, 0, 1484, 300);
    std::vector<SavedChopSpan> chops;
    std::vector<ChopMarker> markers;
    for (int i = 0; i < static_cast<int> (state.range (1)); ++i)
    {
        const auto start = 0.05f * static_cast<float> (i);
        chops.push_back ({ start, start + (i % 3 == 0 ? 0.08f : 0.04f), i });
        markers.push_back ({ start, i % 4 == 0, i % 7 == 0 });
        markers.push_back ({ start + 0.02f, false, false });
    }
    WaveformGeometry::assignSavedChopRows (chops);
    stack.setSavedChops (chops, 1);
    stack.setChopMarkers (markers);
    WaveformRenderStack::Lanes lanes;
    lanes[0] = { 0.1f, 0.18f, 2, false, -1, false, 0, 1, true };
    stack.setHighlightLanes (lanes);
    stack.setPlayRange (0.1f, 0.18f, true);
    stack.setPlayhead (0.15f, true);

    juce::Image image (juce::Image::ARGB, juce::roundToInt (1484 * scale), juce::roundToInt (300 * scale), true);
    for (auto _ : state)
    {
        // New peaks, as after a zoom step, and the chop layer's cache dropped with them.
        stack.setPeaks (peaks, barsWide);
        stack.getHighlightLayer().repaint();
        stack.getChopLayer().repaint();
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        stack.paintEntireComponent (g, true);
    }
    state.SetLabel ("1484 x 300 at " + std::to_string (state.range (0)) + " %, " + std::to_string (state.range (1)) + " saved chops");
}
} // namespace

BENCHMARK (zoomedBars)->ArgsProduct ({ { 1, 10, 60 }, { 990, 500, 10 } })->Unit (benchmark::kMillisecond);
BENCHMARK (scannedBars)->ArgsProduct ({ { 1, 10, 60 }, { 990, 500, 10 } })->Unit (benchmark::kMillisecond);
BENCHMARK (pyramidPublication)->Arg (1)->Arg (10)->Arg (60)->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK (stackRepaint)->ArgsProduct ({ { 100, 200, 400 }, { 0, 20 } })->Unit (benchmark::kMillisecond);

BENCHMARK_MAIN();
