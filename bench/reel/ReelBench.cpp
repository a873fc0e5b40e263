// What a reel costs: painting the canvas with nine rows of pads into a frame, compressing three
// HD frames at once as the session thread and its two helpers do, the external encoder's speed
// and the work folder's size for a 30 s reel, and the idle polls of the recorder overlay and the
// External Record panel.
#include "plugin/core/PluginProcessor.h"
#include "plugin/reel/ReelFrameEncoder.h"
#include "plugin/reel/ReelRecordingManager.h"
#include "plugin/reel/ReelVideoEncoder.h"
#include "plugin/ui/capture/CapturePanelOverlay.h"
#include "plugin/ui/editor/PluginProcessorEditor.h"
#include "plugin/ui/reel/ReelCanvas.h"
#include "plugin/ui/reel/ReelRecorderOverlay.h"
#include "plugin/ui/screen/pool/ChopPoolStrip.h"
#include "support/BenchAudio.h"
#include "support/BenchFolders.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
// Measures the painting, compression, encoding and idle polling behind a reel on one loaded plugin
// instance. LoadedReel fills a processor with nine tracks and their chops, then builds the editor
// and the recorder overlay on top of it, and loaded() hands the same instance to all benchmarks
// here. They fetch it ahead of their timed loops, so its construction is never timed, and what one
// of them changes in it stays for the next. The JPEG and encoder benchmarks need it only for the
// pictures that paintedFrame takes from the canvas; their files go to folders of their own.
struct LoadedReel
{
    // The order is fixed: the processor is prepared before it gets audio, and the tracks, chops
    // and title are in place before the editor and overlay are built on them. The ticks at the end
    // are made by hand, the canvas first and then its nine strips, so the first paint comes after
    // them.
    LoadedReel()
    {
        prepareAsHost (processor);
        for (int t = 0; t < 9; ++t)
        {
            giveToneTrack (processor, t, 480000);
            Model::SavedChops pool;
            for (int i = 0; i < 8; ++i)
            {
                pool.chops[(size_t) i].id = i;
                // Chops are 8 percent long and start every 10 percent, so they never overlap: chop
                // 0 covers 0 to 8 and chop 7 covers 70 to 78.
                pool.chops[(size_t) i].startPercent = i * 10.0;
                pool.chops[(size_t) i].endPercent = i * 10.0 + 8.0;
            }
            pool.count = 8;
            processor.setSavedChops (t, pool);
        }
        processor.reelTitle.reelTitle.set ("Night Drive");
        editor = std::make_unique<PluginProcessorEditor> (processor);
        overlay = std::make_unique<ReelRecorderOverlay> (editor->getCommands());
        overlay->setSize (1484, 848);
        overlay->getCanvas().tick();
        for (int t = 0; t < 9; ++t)
            overlay->getCanvas().getStrip (t).tick();
    }

    // Members are destroyed in reverse order, so the overlay goes before the editor whose commands
    // it was given, the editor before its processor, and the folders last.
    BenchFolders folders { "korvo-reel-bench" };
    PluginProcessor processor;
    std::unique_ptr<PluginProcessorEditor> editor;
    std::unique_ptr<ReelRecorderOverlay> overlay;
};

LoadedReel& loaded()
{
    static LoadedReel reel;
    return reel;
}

void BM_CanvasPaintIntoFrame (benchmark::State& state)
{
    const bool hd = state.range (0) != 0;
    auto& canvas = loaded().overlay->getCanvas();
    // The argument picks the size, 1 for 1080 x 1920 and 0 for 540 x 960. The software image type
    // keeps the pixels in ordinary memory, whatever the platform's native image is.
    juce::Image frame (juce::Image::ARGB, hd ? 1080 : 540, hd ? 1920 : 960, true, juce::SoftwareImageType());
    // Nothing ticks or changes the canvas between iterations, so this is the cost of a frame in
    // which nothing has moved.
    for (auto _ : state)
        canvas.paintInto (frame);
    state.counters["rows"] = canvas.countTracksWithSavedChops();
}
BENCHMARK (BM_CanvasPaintIntoFrame)->Arg (1)->Arg (0)->Unit (benchmark::kMillisecond);

// The same picture painted whole, every layer anew, as a frame would cost without the cache.
void BM_CanvasPaintUncached (benchmark::State& state)
{
    const bool hd = state.range (0) != 0;
    auto& canvas = loaded().overlay->getCanvas();
    juce::Image frame (juce::Image::ARGB, hd ? 1080 : 540, hd ? 1920 : 960, true, juce::SoftwareImageType());
    for (auto _ : state)
    {
        // The graphics context is made anew in each iteration, so its setup counts in the time.
        // The scale maps the canvas's own size onto the frame, separately for width and height.
        juce::Graphics g (frame);
        g.addTransform (juce::AffineTransform::scale ((float) frame.getWidth() / (float) canvas.getWidth(),
                                                      (float) frame.getHeight() / (float) canvas.getHeight()));
        canvas.paintEntireComponent (g, true);
    }
}
BENCHMARK (BM_CanvasPaintUncached)->Arg (1)->Arg (0)->Unit (benchmark::kMillisecond);

// A full HD picture of the canvas with a coloured square that depends on the seed, so that frames
// with different seeds differ. Seed 0 puts a black square at x = 40, seed 2 one of colour 3e7ab6
// at x = 100. The top byte is always ff, so the square is opaque.
juce::Image paintedFrame (int seed)
{
    auto& canvas = loaded().overlay->getCanvas();
    juce::Image frame (juce::Image::ARGB, 1080, 1920, true, juce::SoftwareImageType());
    juce::Graphics g (frame);
    g.addTransform (juce::AffineTransform::scale (1080.0f / (float) canvas.getWidth(), 1920.0f / (float) canvas.getHeight()));
    canvas.paintEntireComponent (g, true);
    g.setColour (juce::Colour ((juce::uint32) (0xff000000 | (juce::uint32) seed * 0x1f3d5b)));
    g.fillRect (40 + seed * 30, 1500, 200, 200);
    return frame;
}

void BM_JpegEncodeThreeHdFramesInParallel (benchmark::State& state)
{
    BenchFolders folders { "korvo-reel-jpeg-bench" };
    const std::array<juce::Image, 3> frames { paintedFrame (0), paintedFrame (1), paintedFrame (2) };
    ReelFrameEncoder encoder;
    std::array<ReelFrameEncoder::Job, 3> jobs;
    for (int i = 0; i < 3; ++i)
    {
        // The job holds a plain pointer into frames, which therefore has to outlive the jobs.
        jobs[(size_t) i].image = &frames[(size_t) i];
        jobs[(size_t) i].file = folders.roots.temporary.getChildFile ("frame" + juce::String (i) + ".jpg");
        jobs[(size_t) i].quality = 0.92f;
    }
    for (auto _ : state)
    {
        // Both helpers are started before this thread compresses its own frame, otherwise the
        // three would not overlap. Both waits must be over before the next iteration, which uses
        // the same jobs and files again. An iteration thus lasts about as long as the slowest of
        // the three.
        encoder.begin (0, jobs[1]);
        encoder.begin (1, jobs[2]);
        ReelFrameEncoder::run (jobs[0]);
        encoder.wait (0);
        encoder.wait (1);
    }
    // The size of the first frame's file alone, not of all three.
    state.counters["jpeg_kB"] = (double) jobs[0].file.getSize() / 1024.0;
}
BENCHMARK (BM_JpegEncodeThreeHdFramesInParallel)->Unit (benchmark::kMillisecond)->UseRealTime();

// A whole reel through the system's encoder: frames written as the session writes them, then the
// encode, timed against the reel's length.
void BM_EncoderRealTimeFactor (benchmark::State& state)
{
    const bool hd = state.range (0) != 0;
    const int seconds = (int) state.range (1);
    BenchFolders folders { "korvo-reel-encode-bench" };
    const auto work = folders.roots.temporary.getChildFile ("work");
    work.createDirectory();
    const auto frame = paintedFrame (3).rescaled (hd ? 1080 : 540, hd ? 1920 : 960);
    std::vector<double> times;
    // At 30 frames a second, 30 s make 900 files and 180 s make 5400. Just the first is compressed
    // and the rest are copies of it, which keeps the preparation short while the folder still
    // holds a full set. The encoder therefore sees a picture that does not move, and video_MB is
    // the size of such a reel.
    for (int i = 0; i < seconds * 30; ++i)
    {
        const auto file = work.getChildFile (ReelRecordingManager::makeReelFrameFileName (i));
        if (i == 0)
            ReelRecordingManager::writeJpegFile (frame, file, hd ? 0.92f : 0.85f);
        else
            work.getChildFile (ReelRecordingManager::makeReelFrameFileName (0)).copyFileTo (file);
        // The time at which the frame starts, in seconds: frame 45 starts at 1.5. The reel's full
        // length is passed on beside these times when the list is made.
        times.push_back (i / 30.0);
    }
    const auto list = work.getChildFile ("frames.txt");
    list.replaceWithText (ReelRecordingManager::makeFrameListText (times, seconds), false, false, "\r\n");
    const auto audio = work.getChildFile ("audio.wav");
    {
        // The block ends the writer's life, which completes the WAV header before the file is
        // measured and encoded.
        juce::AudioBuffer<float> sound (2, 48000 * seconds);
        for (int i = 0; i < sound.getNumSamples(); ++i)
            for (int c = 0; c < 2; ++c)
                sound.setSample (c, i, 0.3f * (float) std::sin (i * 0.0576));
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (audio.createOutputStream().release(), 48000.0, 2, 24, {}, 0));
        writer->writeFromAudioSampleBuffer (sound, 0, sound.getNumSamples());
    }
    // Summed before the encode, over the frames, the list and the audio. The video goes beside the
    // work folder and not into it, so it is not counted. The audio alone is 8.64 MB for 30 s, at 6
    // bytes for each stereo sample.
    juce::int64 workBytes = 0;
    for (const auto& entry : juce::RangedDirectoryIterator (work, false))
        workBytes += entry.getFileSize();

    ReelVideoEncoder::Request request;
    // The benchmark depends on an ffmpeg at this path; an encode that ends in anything but saved
    // marks the case as failed with the encoder's message.
    request.program = juce::File ("/usr/bin/ffmpeg");
    request.frameList = list;
    request.audio = audio;
    request.video = folders.roots.temporary.getChildFile ("reel.mp4");
    request.audioSeconds = seconds;
    request.timeLimitMs = ReelVideoEncoder::timeLimitForSeconds (seconds);
    double wall = 0.0;
    for (auto _ : state)
    {
        juce::String error;
        const auto started = juce::Time::getMillisecondCounterHiRes();
        if (ReelVideoEncoder::encode (request, error) != ReelVideoEncoder::Outcome::saved)
            state.SkipWithError (error.toRawUTF8());
        wall = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
    }
    // Above 1 is faster than real time: 30 s of reel encoded in 6 s give 5. The case runs a single
    // iteration, so wall is the time of that one encode.
    state.counters["real_time_factor"] = seconds / wall;
    state.counters["work_MB"] = (double) workBytes / (1024.0 * 1024.0);
    state.counters["video_MB"] = (double) request.video.getSize() / (1024.0 * 1024.0);
}
BENCHMARK (BM_EncoderRealTimeFactor)->Args ({ 1, 30 })->Args ({ 0, 30 })->Args ({ 1, 180 })->Args ({ 0, 180 })->Iterations (1)->Unit (benchmark::kSecond)->UseRealTime();

void BM_IdleRecorderOverlayPoll (benchmark::State& state)
{
    auto& overlay = *loaded().overlay;
    // The overlay is shown and ticked once before timing, so that work caused by showing it stays
    // out of the idle figure. It is shared, so it is hidden again at the end.
    overlay.setVisible (true);
    overlay.tick();
    for (auto _ : state)
        overlay.tick();
    overlay.setVisible (false);
}
BENCHMARK (BM_IdleRecorderOverlayPoll);

void BM_IdleCanvasWatch (benchmark::State& state)
{
    auto& canvas = loaded().overlay->getCanvas();
    for (auto _ : state)
        benchmark::DoNotOptimize (canvas.tick());
}
BENCHMARK (BM_IdleCanvasWatch);

void BM_IdleCapturePanelPoll (benchmark::State& state)
{
    // This panel is local to the benchmark and uses the shared editor's commands; the first tick
    // is again left out of the timing.
    CapturePanelOverlay panel (loaded().editor->getCommands());
    panel.setSize (1484, 848);
    panel.setVisible (true);
    panel.tick();
    for (auto _ : state)
        panel.tick();
}
BENCHMARK (BM_IdleCapturePanelPoll);
} // namespace
