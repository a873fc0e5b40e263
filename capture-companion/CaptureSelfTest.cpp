/*
 * Runs the companion's command-line checks: authorization, icon, source list or a timed capture.
 * The first three finish inside runSelfTest, which reports the result before it returns. A capture
 * outlives that call: start() opens the tap and arms a timer, the tap's callback appends to
 * samples, and timerCallback stops the tap, judges what came and writes the WAV. Whichever path is
 * taken, the exit status travels through onFinished, except when runSelfTest returns false, where
 * onFinished is not called.
 */
#include "capture-companion/CaptureSelfTest.h"
#include "capture-companion/CaptureSource.h"
#include "shared/platform/FolderRoots.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

namespace KorvoCapture
{
namespace
{
// Keeps the running capture alive after runSelfTest returns, since its timer and tap callback
// still point at it. Storing a new test destroys the previous one.
std::unique_ptr<CaptureSelfTest>& programSlot()
{
    static std::unique_ptr<CaptureSelfTest> slot;
    return slot;
}

// A plain substring search, so the flag is found anywhere in the line, including inside a longer
// word.
bool hasFlag (const juce::String& commandLine, const char* flag)
{
    return commandLine.contains (flag);
}

double microsecondsOf (const std::function<void()>& work)
{
    const auto t0 = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::micro> (std::chrono::steady_clock::now() - t0).count();
}

void runAuthorizationMode (const juce::String& commandLine)
{
    // The same query is timed twice in a row, so the second figure shows what a repeat costs once
    // any first-call setup is done.
    AudioCaptureAuthorization cold {}, warm {};
    const auto coldUs = microsecondsOf ([&] { cold = queryCaptureAuthorization(); });
    const auto warmUs = microsecondsOf ([&] { warm = queryCaptureAuthorization(); });
    std::printf ("Platform gates capture:  %s\n", platformGatesCapture() ? "yes" : "no");
    std::printf ("Authorization:           %s\n", authorizationName (cold).toRawUTF8());
    std::printf ("Query took:              %.0f us cold, %.0f us warm\n", coldUs, warmUs);

    // Missing or non-numeric text gives 0, which skips the watch; 900 is cut to 300.
    const int seconds = juce::jlimit (0, 300, getCommandLineOption (commandLine, "seconds", "0").getIntValue());
    if (seconds <= 0)
        return;
    std::printf ("\nWatching for %d second(s). Toggle the permission in System Settings now.\n", seconds);
    auto previous = warm;
    for (int s = 1; s <= seconds; ++s)
    {
        // Sleeps on the calling thread, so nothing else runs on that thread until the watch ends,
        // up to five minutes.
        juce::Thread::sleep (1000);
        const auto now = queryCaptureAuthorization();
        if (now != previous)
            std::printf ("  %2ds: CHANGED %s -> %s\n", s, authorizationName (previous).toRawUTF8(), authorizationName (now).toRawUTF8());
        previous = now;
    }
    std::printf ("Finished watching. Final: %s\n", authorizationName (previous).toRawUTF8());
    if (previous == warm)
        std::printf ("The value NEVER changed in this process. If you did toggle it, the permission\n"
                     "is cached for the process lifetime and recovery requires a relaunch.\n");
}

// The return value is the exit status: 1 when there is no icon or every pixel is fully
// transparent, otherwise 0.
int runIconMode (const juce::String& identifier)
{
    std::vector<juce::uint8> pixels;
    if (! fetchProcessIcon (identifier, 32, pixels) || pixels.empty())
    {
        std::fprintf (stderr, "No icon for '%s'.\n", identifier.toRawUTF8());
        return 1;
    }
    size_t withAlpha = 0;
    // Pixels are four bytes with alpha last, so the walk visits bytes 3, 7, 11 and so on. A full
    // 32x32 icon is 4096 bytes, which makes 1024 alpha values.
    for (size_t i = 3; i < pixels.size(); i += 4)
        withAlpha += pixels[i] != 0 ? 1 : 0;
    std::printf ("Icon for %s: 32x32, %zu bytes, %zu/%zu pixels with alpha\n", identifier.toRawUTF8(), pixels.size(), withAlpha,
                 pixels.size() / 4);
    return withAlpha == 0 ? 1 : 0;
}
} // namespace

juce::String getCommandLineOption (const juce::String& commandLine, const juce::String& name, const juce::String& defaultValue)
{
    // The dashes and the equals sign are part of the key, so the first "--name=" wins and a bare
    // "--name" yields the default. In "--target="My App" --seconds=5", target gives My App and
    // seconds gives 5. A value with no closing quote or following space runs to the end of the
    // line.
    const auto key = "--" + name + "=";
    const int at = commandLine.indexOf (key);
    if (at < 0)
        return defaultValue;
    const auto rest = commandLine.substring (at + key.length());
    if (rest.startsWithChar ('"'))
        return rest.substring (1).upToFirstOccurrenceOf ("\"", false, false);
    return rest.upToFirstOccurrenceOf (" ", false, false);
}

void printCaptureSources()
{
    const auto sources = enumerateCaptureSources (0);
    if (sources.empty())
    {
        std::printf ("No capture sources found.\n");
        return;
    }
    std::printf ("%-40s  %-10s  %-7s  %s\n", "IDENTIFIER", "PID", "OBJECTS", "NAME");
    std::printf ("%-40s  %-10s  %-7s  %s\n", "----------", "---", "-------", "----");
    for (const auto& s : sources)
        std::printf ("%-40s  %-10d  %-7zu  %s%s\n", s.identifier.toRawUTF8(), s.pid, s.audioObjects.size(), s.displayName.toRawUTF8(),
                     s.isProducingAudio ? "  [PLAYING]" : "");
    std::printf ("\n%zu source(s).\n", sources.size());
}

// Modes are tried in a fixed order, icon, authorization, list, then target, so the earlier one
// wins when several are given. For a target, true means only that the capture has begun; its
// result comes later from the timer.
bool runSelfTest (const juce::String& commandLine, std::function<void (int)> onFinished)
{
    // Line buffering makes each line appear as it is printed even when stdout is a pipe or a file.
    // It has to be set before the first output.
    std::setvbuf (stdout, nullptr, _IOLBF, 0);

    const auto icon = getCommandLineOption (commandLine, "icon", {});
    if (icon.isNotEmpty())
    {
        onFinished (runIconMode (icon));
        return true;
    }
    if (hasFlag (commandLine, "--authorization"))
    {
        runAuthorizationMode (commandLine);
        onFinished (0);
        return true;
    }
    if (! hasFlag (commandLine, "--list"))
    {
        const auto target = getCommandLineOption (commandLine, "target", {});
        if (target.isEmpty())
        {
            std::fprintf (stderr, "Usage:\n  --selftest --authorization [--seconds=N]\n  --selftest --list\n"
                                  "  --selftest --target=<identifier> [--seconds=N] [--out=<path>]\n");
            return false;
        }
        // Unlike the authorization watch, zero is not allowed here: 0 or non-numeric text becomes
        // 1 second, and 500 becomes 120.
        const int seconds = juce::jlimit (1, 120, getCommandLineOption (commandLine, "seconds", "5").getIntValue());
        const auto out = getCommandLineOption (commandLine, "out", {});
        // A relative path is resolved against the working directory; an absolute one is taken as
        // it is.
        const auto file = out.isNotEmpty() ? juce::File::getCurrentWorkingDirectory().getChildFile (out)
                                           : FolderRoots::installed().temporary.getChildFile ("korvo-capture-selftest.wav");
        programSlot() = std::make_unique<CaptureSelfTest> (target, seconds, file, std::move (onFinished));
        return programSlot()->start();
    }
    printCaptureSources();
    onFinished (0);
    return true;
}

CaptureSelfTest::CaptureSelfTest (const juce::String& id, int s, const juce::File& out, std::function<void (int)> finished)
    : identifier (id), seconds (s), outputFile (out), onFinished (std::move (finished))
{
}

CaptureSelfTest::~CaptureSelfTest()
{
    // The tap's callback writes to samples and samplesLock, and both are declared after tap, so
    // they would be destroyed before it. Stopping the tap here ends the callbacks while those
    // members still exist.
    stopTimer();
    if (tap != nullptr)
        tap->stop();
}

bool CaptureSelfTest::start()
{
    const auto sources = enumerateCaptureSources (0);
    const auto* source = findCaptureSource (sources, identifier);
    if (source == nullptr)
    {
        std::fprintf (stderr, "No capture source with identifier '%s'. Run --selftest --list to see what is available.\n",
                      identifier.toRawUTF8());
        return false;
    }

    std::printf ("Tapping %s (%s), pid %d, %zu audio object(s)\n", source->displayName.toRawUTF8(), source->identifier.toRawUTF8(),
                 source->pid, source->audioObjects.size());
    // Kept for the verdict, where silence from a playing target is explained differently from
    // silence from an idle one.
    playingAtStart = source->isProducingAudio;
    if (! playingAtStart)
        std::printf ("NOTE: this application is not currently producing audio. Start playback before trusting a silent result.\n");
    authorizationAtStart = queryCaptureAuthorization();
    std::printf ("Authorization before tap: %s\n", authorizationName (authorizationAtStart).toRawUTF8());

    samples.clear();
    // Reserved up front so the audio callback seldom has to reallocate. Five seconds reserve
    // 720008 floats, while 48000 Hz stereo needs 480000; a denser stream still fits by growing the
    // vector.
    samples.reserve ((size_t) seconds * 144000 + 8);
    tap = std::make_unique<ProcessLoopbackTap>();
    // Stores everything interleaved, whichever layout arrives. Interleaved input is copied whole;
    // planar input is woven frame by frame, so two channels become L0 R0 L1 R1. A null channel is
    // filled with zeros, because skipping it would shift every later sample into the wrong
    // channel.
    const bool started = tap->start (*source, [this] (const float* interleaved, const float* const* planar, std::uint32_t frames,
                                                      std::uint32_t channels, std::int64_t) {
        const std::lock_guard<std::mutex> lock (samplesLock);
        if (interleaved != nullptr)
        {
            samples.insert (samples.end(), interleaved, interleaved + (size_t) frames * channels);
            return;
        }
        for (std::uint32_t f = 0; f < frames; ++f)
            for (std::uint32_t c = 0; c < channels; ++c)
                samples.push_back (planar[c] != nullptr ? planar[c][f] : 0.0f);
    });
    if (! started)
    {
        std::fprintf (stderr, "Failed to start the tap (error %d). %s\n", (int) tap->errorKind(),
                      describeTapFailure (tap->failedStep(), tap->errorStatus()).toRawUTF8());
        return false;
    }
    std::printf ("Capturing for %d second(s)...\n", seconds);
    startTimer (seconds * 1000);
    return true;
}

void CaptureSelfTest::timerCallback()
{
    // Juce timers repeat, so this makes the callback run once per capture.
    stopTimer();
    // The figures and the target's playing state are taken while the tap still runs, so they
    // describe the capture and not its shutdown.
    const auto format = tap->format();
    const auto frames = tap->framesDelivered();
    const auto callbacks = tap->callbackCount();
    const bool onlySilent = tap->onlySilence();
    const auto authorizationAtEnd = queryCaptureAuthorization();
    const auto sourcesAtEnd = enumerateCaptureSources (0);
    const auto* atEnd = findCaptureSource (sourcesAtEnd, identifier);
    const bool playingAtEnd = atEnd != nullptr && atEnd->isProducingAudio;
    // From here on no callback should add to samples, which is why the code below reads it without
    // taking samplesLock.
    tap->stop();

    float peak = 0.0f;
    // The peak is only printed; the verdict on silence rests on the tap's own onlySilence().
    for (const float v : samples)
        peak = std::max (peak, std::abs (v));

    std::printf ("\nFormat:      %.0f Hz, %d channel(s), %s\n", format.sampleRate, format.channels,
                 format.nonInterleaved ? "NON-INTERLEAVED" : "interleaved");
    std::printf ("Callbacks:   %u\n", callbacks);
    std::printf ("Frames:      %llu\n", (unsigned long long) frames);
    std::printf ("Synthesised: %u frames of silence\n", tap->synthesisedFrames());
    std::printf ("Peak:        %.6f\n", peak);
    std::printf ("Only silent: %s\n", onlySilent ? "YES" : "no");
    std::printf ("Target playing: %s at start, %s at end\n", playingAtStart ? "yes" : "no", playingAtEnd ? "yes" : "no");
    std::printf ("Authorization:  %s at start, %s at end\n", authorizationName (authorizationAtStart).toRawUTF8(),
                 authorizationName (authorizationAtEnd).toRawUTF8());

    bool failed = false;
    // The checks go from the earliest break in the chain to the latest: no callback, callbacks
    // without frames, frames without sound. Only a capture that passes all three is written, and a
    // failed write also fails the test.
    if (callbacks == 0)
    {
        std::fprintf (stderr, "FAIL: the OS audio callback never fired.\n");
        failed = true;
    }
    else if (frames == 0)
    {
        std::fprintf (stderr, "FAIL: the callback fired %u time(s) but delivered no frames.\n", callbacks);
        failed = true;
    }
    else if (onlySilent)
    {
        std::fprintf (stderr, "FAIL: every captured frame was silent.\n");
        if (playingAtStart || playingAtEnd)
            std::fprintf (stderr, "  Capture is permitted and the target was playing, so this is a real capture fault\n"
                                  "  rather than a permission problem.\n");
        else
            std::fprintf (stderr, "  The target was not playing, so silence is what it produced.\n");
        failed = true;
    }
    else
    {
        failed = ! writeSelfTestWav (*this, format);
    }

    if (onFinished)
        onFinished (failed ? 1 : 0);
}

bool CaptureSelfTest::writeSelfTestWav (const CaptureSelfTest& test, const TapFormat& format)
{
    // Also protects the division by the channel count below.
    if (format.sampleRate <= 0.0 || format.channels < 1)
    {
        std::fprintf (stderr, "FAIL: the tap never reported a usable format.\n");
        return false;
    }

    const auto path = test.outputFile.getFullPathName();
    // Never written through a link or into a file someone else placed there.
    ::unlink (path.toRawUTF8());
    // O_EXCL makes the open fail if the path still exists, for instance because the unlink did not
    // succeed. Mode 0600 keeps the recording readable by its owner only.
    const int fd = ::open (path.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
    {
        std::fprintf (stderr, "FAIL: could not open %s for writing.\n", path.toRawUTF8());
        return false;
    }

    const int channels = format.channels;
    // Integer division drops an incomplete last frame: 7 samples in 2 channels make 3 frames.
    const auto frames = (int) (test.samples.size() / (size_t) channels);
    juce::MemoryBlock bytes;
    {
        juce::WavAudioFormat wav;
        // The writer owns the memory stream and completes the WAV header when it is destroyed, so
        // bytes is ready only after this block closes. Writing it to the file inside the block
        // would store an unfinished header.
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::MemoryOutputStream (bytes, false), format.sampleRate, (unsigned int) channels, 24, {}, 0));
        if (writer == nullptr)
        {
            ::close (fd);
            std::fprintf (stderr, "FAIL: could not create a WAV writer.\n");
            return false;
        }
        // The buffer gets at least one sample of room even when nothing was captured; the write
        // below still uses the real count, 0.
        juce::AudioBuffer<float> planar (channels, std::max (1, frames));
        // Undoes the interleaving, as the writer takes one array per channel. With 2 channels,
        // frame 2 of channel 1 comes from index 2 * 2 + 1 = 5.
        for (int f = 0; f < frames; ++f)
            for (int c = 0; c < channels; ++c)
                planar.setSample (c, f, test.samples[(size_t) f * (size_t) channels + (size_t) c]);
        writer->writeFromAudioSampleBuffer (planar, 0, frames);
    }
    // The file goes out in a single write, and anything short of the full size counts as a
    // failure.
    const bool written = ::write (fd, bytes.getData(), bytes.getSize()) == (ssize_t) bytes.getSize();
    ::close (fd);
    if (! written)
    {
        std::fprintf (stderr, "FAIL: could not open %s for writing.\n", path.toRawUTF8());
        return false;
    }
    // Length comes from frames, not samples: 240000 frames at 48000 Hz print as 5.00 s.
    std::printf ("Wrote:   %s (%.2f s)\n", path.toRawUTF8(), frames / format.sampleRate);
    return true;
}
} // namespace KorvoCapture
