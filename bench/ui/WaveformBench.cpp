// Zoomed waveform bars for long tracks, one bar per pixel of a 1479 px waveform, from the min/max
// pyramid and, for comparison, from a plain scan of the window's samples; and full repaints of a
// waveform's render stack at three display scales after a zoom step, after new peaks and with
// nothing changed; and the publication of a track's zoom pyramid.
#include "plugin/ui/screen/waveform/TrackPeakPyramids.h"
#include "plugin/ui/waveform/PeakPyramid.h"
#include "plugin/ui/waveform/WaveformComponent.h"
#include "plugin/ui/waveform/WaveformRenderStack.h"
#include "plugin/ui/waveform/cache/GradientStackFill.h"
#include "plugin/ui/waveform/cache/PixelBlend.h"
#include "plugin/ui/waveform/cache/SoftwarePathFill.h"
#include "tests/ui/support/SyntheticMouse.h"

#include <benchmark/benchmark.h>

#include <memory>

#if JUCE_LINUX
    #include <sys/resource.h>
#endif

namespace
{
// The page faults the process has taken so far (0 where not known): memory handed back to the
// system and mapped again shows up as faults on every step.
long pageFaults()
{
#if JUCE_LINUX
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return usage.ru_minflt + usage.ru_majflt;
#else
    return 0;
#endif
}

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
        track.pyramid = std::make_unique<PeakPyramid> (PeakPyramid::Audio::of (*track.audio));
    }
    return track;
}

// Window as thousandths of the track, starting 0.005 in.
void zoomedBars (benchmark::State& state)
{
    auto& track = trackOf (static_cast<int> (state.range (0)));
    const auto window = static_cast<float> (state.range (1)) / 10.0f;
    for (auto _ : state)
        benchmark::DoNotOptimize (track.pyramid->peaksForRange (PeakPyramid::Audio::of (*track.audio), 0.5f, 0.5f + window, barsWide));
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

// Publishing a track's zoom pyramid when its audio changes: the message thread reads the engine's
// audio while its view is alive, one slice of TrackPeakPyramids::samplesPerSlice samples per
// channel per screen tick, into the pyramid's finest level (counters slice_ms, the slowest slice,
// and slices), then the worker builds the coarser levels (counter build_ms).
void pyramidPublication (benchmark::State& state)
{
    auto& track = trackOf (static_cast<int> (state.range (0)));
    const auto audio = PeakPyramid::Audio::of (*track.audio);
    const auto slice = TrackPeakPyramids::samplesPerSlice;
    double sliceMs = 0.0, buildMs = 0.0;
    int slices = 0;
    for (auto _ : state)
    {
        PeakPyramid::Builder finest (audio.samples);
        slices = 0;
        for (int from = 0; from < audio.samples; from += slice, ++slices)
        {
            const auto t0 = juce::Time::getMillisecondCounterHiRes();
            finest.add (audio, std::min (slice, audio.samples - from));
            sliceMs = std::max (sliceMs, juce::Time::getMillisecondCounterHiRes() - t0);
        }
        const auto t1 = juce::Time::getMillisecondCounterHiRes();
        const PeakPyramid pyramid (std::move (finest));
        benchmark::DoNotOptimize (pyramid.getNumLevels());
        buildMs += juce::Time::getMillisecondCounterHiRes() - t1;
    }
    state.counters["slice_ms"] = sliceMs;
    state.counters["slices"] = slices;
    state.counters["build_ms"] = buildMs / static_cast<double> (state.iterations());
    state.SetLabel (std::to_string (state.range (0)) + " min");
}


// A 1484 x 300 stack with 1479 bars, a playing lane, the played region, 40 chop points and the
// benchmark's second argument of saved chops in overlap rows.
struct Stack
{
    explicit Stack (int savedChops)
    {
        for (int i = 0; i < barsWide; ++i)
            peaks.push_back ({ -0.6f - 0.3f * std::sin (static_cast<float> (i) * 0.05f), 0.6f + 0.3f * std::cos (static_cast<float> (i) * 0.031f) });
        stack.setPeaks (peaks, barsWide);
        stack.setBounds (0, 0, 1484, 300);
        std::vector<SavedChopSpan> chops;
        std::vector<ChopMarker> markers;
        for (int i = 0; i < savedChops; ++i)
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
    }

    void paint (juce::Image& image, float scale)
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        stack.paintEntireComponent (g, true);
    }

    const juce::ScopedJuceInitialiser_GUI gui;
    WaveformPeakList peaks;
    WaveformRenderStack stack { {}, 0, 1 };
};

enum class Change
{
    zoomStep,
    newPeaks,
    nothing
};

void stackRepaint (benchmark::State& state, Change change)
{
    const auto scale = static_cast<float> (state.range (0)) / 100.0f;
    Stack s (static_cast<int> (state.range (1)));
    juce::Image image (juce::Image::ARGB, juce::roundToInt (1484 * scale), juce::roundToInt (300 * scale), true);
    s.paint (image, scale);
    auto step = 0;
    for (auto _ : state)
    {
        if (change == Change::zoomStep)
        {
            // A new window moves every bar, chop point and glow by a hair: nothing cached still holds.
            s.stack.setVisibleRange (0.0f, (++step % 2) == 0 ? 1.0f : 0.9999f);
            s.stack.setPeaks (s.peaks, barsWide);
        }
        else if (change == Change::newPeaks)
            s.stack.setPeaks (s.peaks, barsWide);
        else
            s.stack.repaint();
        s.paint (image, scale);
    }
    state.SetLabel ("1484 x 300 at " + std::to_string (state.range (0)) + " %, " + std::to_string (state.range (1)) + " saved chops");
}

void stackRepaintZoomStep (benchmark::State& state) { stackRepaint (state, Change::zoomStep); }
void stackRepaintNewPeaks (benchmark::State& state) { stackRepaint (state, Change::newPeaks); }
void stackRepaintUnchanged (benchmark::State& state) { stackRepaint (state, Change::nothing); }
// One wheel step of the interactive waveform as a user makes it over a 10-minute track: the
// component's wheel handler moves the window, the screen tick that follows asks the zoom pyramid
// for the new window's bars (one per pixel), and the whole waveform is painted at the display
// scale. Steps go in and out by turns around a window of a fifth of the track, so each one is new
// to every cache. The frame budget is 16 ms. The third argument is the lanes the bars' pass is
// split over (1: the calling thread alone). While playing, a played region and the playhead are
// drawn over the bars, as while a chop sounds.
void wheelZoom (benchmark::State& state, bool playing)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    const auto scale = static_cast<float> (state.range (0)) / 100.0f;
    const auto savedChops = static_cast<int> (state.range (1));
    auto& track = trackOf (10);
    const auto audio = PeakPyramid::Audio::of (*track.audio);

    WaveformPeakSource source;
    source.computeRange (*track.audio, 0, track.audio->getNumSamples());
    const std::atomic<bool> exporting { false };
    WaveformComponent waveform (source, &exporting, 0);
    waveform.requestPeaksForRange = [&] (float from, float to, int bars) { return track.pyramid->peaksForRange (audio, from, to, bars); };
    waveform.getTrackLengthSeconds = [] { return 600.0f; };
    waveform.setBounds (0, 0, 1484, 300);
    waveform.setVisible (true);
    const auto lanes = static_cast<int> (state.range (2));
    waveform.getStack().getBarLayer().setBandWorkers (std::make_shared<BandWorkers> (lanes));

    std::vector<SavedChopSpan> chops;
    std::vector<ChopMarker> markers;
    for (int i = 0; i < 40; ++i)
        markers.push_back ({ 0.02f + 0.024f * static_cast<float> (i), i % 4 == 0, i % 7 == 0 });
    for (int i = 0; i < savedChops; ++i)
    {
        const auto start = 0.2f + 0.01f * static_cast<float> (i);
        chops.push_back ({ start, start + (i % 3 == 0 ? 0.016f : 0.008f), i });
    }
    WaveformGeometry::assignSavedChopRows (chops);
    waveform.setChopMarkers (markers);
    waveform.setSavedChops (chops, 1);
    waveform.setVisibleRange (0.2f, 0.4f);
    waveform.refreshPlayhead();
    if (playing)
    {
        WaveformRenderStack::Lanes played;
        played[0] = { 0.25f, 0.3f, 2, false, -1, false, 0, 1, true };
        waveform.getStack().setHighlightLanes (played);
        waveform.getStack().setPlayRange (0.25f, 0.3f, true);
        waveform.getStack().setPlayhead (0.27f, true);
    }

    juce::Image image (juce::Image::ARGB, juce::roundToInt (1484 * scale), juce::roundToInt (300 * scale), true);
    const auto paint = [&] {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        waveform.paintEntireComponent (g, true);
    };
    paint();

    const auto at = korvo::test::SyntheticMouse::event (waveform, { 742.0f, 150.0f }, {});
    auto step = 0;
    const auto faultsBefore = pageFaults();
    for (auto _ : state)
    {
        juce::MouseWheelDetails wheel {};
        wheel.deltaY = (++step % 2) == 0 ? 0.25f : -0.25f;
        waveform.mouseWheelMove (at, wheel);
        // The screen's tick: the view's poll asks the pyramid for the new window's bars.
        waveform.poll();
        if (! playing)
            waveform.refreshPlayhead();
        paint();
    }
    state.counters["faults"] = benchmark::Counter (static_cast<double> (pageFaults() - faultsBefore), benchmark::Counter::kAvgIterations);
    state.SetLabel ("1484 x 300 at " + std::to_string (state.range (0)) + " %, " + std::to_string (savedChops) + " saved chops, "
                    + std::to_string (waveform.getStack().getBarLayer().getBandLanes()) + " lanes" + (playing ? ", playing" : ""));
}

void wheelZoomStep (benchmark::State& state) { wheelZoom (state, false); }
void wheelZoomStepPlaying (benchmark::State& state) { wheelZoom (state, true); }

// One saved chop's glow (118 x 146 px at 100 %, as in the stack above) drawn into a clear image at
// the display scale: four gradient fills through the renderer, or one stacked fill.
void glowFill (benchmark::State& state, bool stacked)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    const auto scale = static_cast<float> (state.range (0)) / 100.0f;
    const juce::Rectangle<float> r (10.3f, 2.0f, 118.3f, 146.5f);
    juce::Image image (juce::Image::ARGB, juce::roundToInt (140 * scale), juce::roundToInt (150 * scale), true);
    juce::Path outline;
    outline.addRoundedRectangle (r, 3.0f);
    const juce::Colour edge (0x4DFA3E2Du), mid (0x0DFA3E2Du), far (0x00FA3E2Du);
    std::array<juce::ColourGradient, 4> gradients { juce::ColourGradient (edge, r.getTopLeft(), far, r.getBottomLeft(), false),
                                                    juce::ColourGradient (edge, r.getBottomLeft(), far, r.getTopLeft(), false),
                                                    juce::ColourGradient (edge, r.getTopLeft(), far, r.getTopRight(), false),
                                                    juce::ColourGradient (edge, r.getTopRight(), far, r.getTopLeft(), false) };
    for (auto& gradient : gradients)
        gradient.addColour (0.35, mid);
    for (auto _ : state)
    {
        image.clear (image.getBounds());
        if (stacked)
            GradientStackFill::fill (image, image.getBounds(), juce::AffineTransform::scale (scale), outline, gradients);
        else
        {
            juce::Graphics g (image);
            g.addTransform (juce::AffineTransform::scale (scale));
            for (const auto& gradient : gradients)
            {
                g.setGradientFill (gradient);
                g.fillPath (outline);
            }
        }
        benchmark::DoNotOptimize (image.getPixelAt (20, 20));
    }
    state.SetLabel (std::to_string (state.range (0)) + " %");
}

void glowFourFills (benchmark::State& state) { glowFill (state, false); }
void glowStackedFill (benchmark::State& state) { glowFill (state, true); }
// Twenty saved chops' outlines (60 x 140 or 295 px at 100 %) stroked onto an image the size of the
// waveform at the display scale: by the framework, or by the fill that asks ahead for the rows.
void outlineStroke (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    const auto scale = static_cast<float> (state.range (0)) / 100.0f;
    const auto own = state.range (1) != 0;
    juce::Image image (juce::Image::ARGB, juce::roundToInt (1484 * scale), juce::roundToInt (300 * scale), true);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        g.setColour (juce::Colour (0x80FA3E2Du));
        for (int i = 0; i < 20; ++i)
        {
            const juce::Rectangle<float> r (100.3f + 70.0f * static_cast<float> (i), 2.0f, 59.4f, i % 3 == 0 ? 140.0f : 295.0f);
            if (! own)
                g.drawRoundedRectangle (r, 3.0f, 1.0f);
            else
            {
                juce::Path path;
                path.addRoundedRectangle (r, 3.0f);
                SoftwarePathFill::stroke (g, path, juce::PathStrokeType (1.0f));
            }
        }
    }
    state.SetLabel (std::to_string (state.range (0)) + (own ? " %, own fill" : " %, framework"));
}
// The floor under a zoom step: one pass over the screen's image of the waveform at the display
// scale, each pixel read and written once (no blends: the memory's share alone), or with one or
// two rows of a translucent layer blended onto every row, as the glows and the bars are.
void screenPass (benchmark::State& state)
{
    const auto scale = static_cast<float> (state.range (0)) / 100.0f;
    const auto blends = static_cast<int> (state.range (1));
    juce::Image image (juce::Image::ARGB, juce::roundToInt (1484 * scale), juce::roundToInt (300 * scale), true);
    std::vector<juce::uint32> layer (static_cast<std::size_t> (image.getWidth()));
    for (std::size_t x = 0; x < layer.size(); ++x)
        layer[x] = juce::Colour (0x99CEC5B6u).withMultipliedAlpha (0.5f + 0.5f * static_cast<float> (x % 7) / 7.0f).getPixelARGB().getNativeARGB();
    for (auto _ : state)
    {
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);
        for (int y = 0; y < pixels.height; ++y)
        {
            auto* line = reinterpret_cast<juce::uint32*> (pixels.getLinePointer (y));
            if (blends == 0)
                for (int x = 0; x < pixels.width; ++x)
                    line[x] += 1;
            for (int b = 0; b < blends; ++b)
                PixelBlend::row (line, layer.data(), pixels.width);
        }
        benchmark::DoNotOptimize (pixels.data);
        benchmark::ClobberMemory();
    }
    state.SetLabel (std::to_string (image.getWidth()) + " x " + std::to_string (image.getHeight()) + ", " + std::to_string (blends) + " blends");
}
} // namespace

BENCHMARK (outlineStroke)->ArgsProduct ({ { 100, 400 }, { 0, 1 } })->Unit (benchmark::kMillisecond);
BENCHMARK (glowFourFills)->Arg (100)->Arg (200)->Arg (400)->Unit (benchmark::kMicrosecond);
BENCHMARK (glowStackedFill)->Arg (100)->Arg (200)->Arg (400)->Unit (benchmark::kMicrosecond);
BENCHMARK (zoomedBars)->ArgsProduct ({ { 1, 10, 60 }, { 990, 500, 10 } })->Unit (benchmark::kMillisecond);
BENCHMARK (scannedBars)->ArgsProduct ({ { 1, 10, 60 }, { 990, 500, 10 } })->Unit (benchmark::kMillisecond);
BENCHMARK (pyramidPublication)->Arg (1)->Arg (10)->Arg (60)->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK (screenPass)->ArgsProduct ({ { 100, 200, 400 }, { 0, 1, 2 } })->Unit (benchmark::kMillisecond);
BENCHMARK (wheelZoomStep)->ArgsProduct ({ { 100, 200, 400 }, { 0, 20 }, { 1, 4 } })->Unit (benchmark::kMillisecond);
BENCHMARK (wheelZoomStepPlaying)->ArgsProduct ({ { 100, 200, 400 }, { 0, 20 }, { 1, 4 } })->Unit (benchmark::kMillisecond);
BENCHMARK (stackRepaintZoomStep)->ArgsProduct ({ { 100, 200, 400 }, { 0, 20 } })->Unit (benchmark::kMillisecond);
BENCHMARK (stackRepaintNewPeaks)->ArgsProduct ({ { 100, 200, 400 }, { 0, 20 } })->Unit (benchmark::kMillisecond);
BENCHMARK (stackRepaintUnchanged)->ArgsProduct ({ { 100, 200, 400 }, { 0, 20 } })->Unit (benchmark::kMillisecond);

BENCHMARK_MAIN();
