/*
 * Builds the external encoder's argument list, runs it as a child process and watches it until it
 * ends. encode is one loop on the calling thread: each pass checks for a stop or the time limit,
 * empties the error pipe, then waits briefly for output, which goes through parseProgress to the
 * caller's callback. A reel counts as saved only after a zero exit code and a non-empty video
 * file. Nothing is kept between calls.
 */
#include "plugin/reel/ReelVideoEncoder.h"

#include "plugin/core/ProductNames.h"
#include "shared/platform/PipedChildProcess.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// Frames of any captured size are scaled to this one, so 540 x 960 captures are exactly doubled
// and another aspect ratio would be stretched.
constexpr int outputWidth = 1080, outputHeight = 1920, outputFps = 30;
constexpr int readWaitMs = 100;
}

int ReelVideoEncoder::timeLimitForSeconds (double seconds) noexcept
{
    // Worked out in double and capped before the cast, so a huge length cannot overflow int; 180 s
    // gives 60000 + 3600000 = 3660000 ms, and a negative length counts as zero.
    const double ms = 60000.0 + std::max (0.0, seconds) * 20000.0;
    return (int) std::min (ms, (double) std::numeric_limits<int>::max());
}

juce::StringArray ReelVideoEncoder::argumentsFor (const Request& request)
{
    const auto filter = "scale=" + juce::String (outputWidth) + ":" + juce::String (outputHeight)
                        + ":flags=lanczos,fps=" + juce::String (outputFps) + ",format=yuv420p";
    // Order matters: options placed before an input apply to that input, and those before the
    // final path apply to the video, so the path stays last. The progress option sends to standard
    // output the lines that encode parses.
    return { "-y", "-f", "concat", "-safe", "0", "-i", request.frameList.getFullPathName(),
             "-i", request.audio.getFullPathName(), "-vf", filter,
             "-c:v", ProductNames::videoCodec, "-preset", ProductNames::videoPreset, "-crf", "17",
             "-c:a", "aac", "-b:a", "256k", "-shortest", "-movflags", "+faststart",
             "-progress", "pipe:1", "-nostats",
             // The last frame list entry only marks where the last frame ends; without an end of
             // its own the video runs up to two frames past the sound.
             "-t", juce::String (request.audioSeconds, 6), request.video.getFullPathName() };
}

int ReelVideoEncoder::parseProgress (const juce::String& pending, double durationMicroseconds)
{
    const auto key = juce::String ("out_time_ms=");
    // Only the last key is looked at, so while its line lacks a newline the result is -1 even if
    // an earlier line was complete.
    const int at = pending.lastIndexOf (key);
    if (at < 0)
        return -1;
    const auto rest = pending.substring (at + key.length());
    const int lineEnd = rest.indexOfChar ('\n');
    if (lineEnd < 0 || durationMicroseconds <= 0.0)
        return -1;
    const double value = rest.substring (0, lineEnd).trim().getDoubleValue();
    // The value is treated as microseconds: 45000000 of a 90 s reel (90000000) gives 50.
    const double percent = value / durationMicroseconds * 100.0;
    if (! std::isfinite (percent) || percent < 0.0)
        return 0;
    return (int) std::min (100.0, percent);
}

ReelVideoEncoder::Outcome ReelVideoEncoder::encode (const Request& request, juce::String& error)
{
    if (! request.video.getParentDirectory().createDirectory())
    {
        error = "Could not make the folder " + request.video.getParentDirectory().getFullPathName();
        return Outcome::failed;
    }

    PipedChildProcess process;
    PipedChildProcess::Options options;
    options.input = PipedChildProcess::Stream::nullDevice;
    options.output = PipedChildProcess::Stream::pipe;
    options.error = PipedChildProcess::Stream::pipe;
    options.niceIncrement = 5;
    if (! process.start (request.program, argumentsFor (request), options, error))
        return Outcome::failed;

    const double durationMicros = request.audioSeconds * 1000000.0;
    const auto started = juce::Time::getMillisecondCounter();
    juce::String pending;
    char buffer[1024];

    for (;;)
    {
        const bool stopAsked = request.shouldStop != nullptr && request.shouldStop();
        // Unsigned subtraction keeps the elapsed time right when the millisecond counter wraps to
        // zero.
        const bool tooLong = juce::Time::getMillisecondCounter() - started > (juce::uint32) request.timeLimitMs;
        if (stopAsked || tooLong)
        {
            process.close();
            error = stopAsked ? juce::String ("The encoder was stopped")
                              : "The encoder did not finish within " + juce::String (request.timeLimitMs / 1000) + " s";
            return stopAsked ? Outcome::stopped : Outcome::failed;
        }

        // Errors are drained too, so a chatty encoder never stalls on a full pipe.
        while (process.readError (buffer, sizeof (buffer), 0) > 0) {}

        // The wait bounds how long a silent encoder can delay the next stop and time limit check.
        const int got = process.readOutput (buffer, sizeof (buffer), readWaitMs);
        if (got > 0)
        {
            pending += juce::String::fromUTF8 (buffer, got);
            const int percent = parseProgress (pending, durationMicros);
            if (percent >= 0 && request.onProgress != nullptr)
                request.onProgress (percent);
            // Trimming bounds the text but keeps its end, so a line cut off between two reads can
            // still be completed.
            if (pending.length() > 8192)
                pending = pending.getLastCharacters (1024);
            // Output is read until none is left before the exit is considered.
            continue;
        }

        if (got == 0 || process.hasExited())
        {
            // Output can close shortly before the process ends, so the exit code is read only
            // after this wait.
            if (! process.waitForExit (5000))
            {
                process.close();
                error = "The encoder closed its output but did not end";
                return Outcome::failed;
            }
            while (process.readError (buffer, sizeof (buffer), 0) > 0) {}
            const int code = process.getExitCode();
            if (code != 0)
            {
                error = "The encoder failed (exit " + juce::String (code) + ")";
                return Outcome::failed;
            }
            if (! request.video.existsAsFile() || request.video.getSize() <= 0)
            {
                error = "The encoder finished without writing a video";
                return Outcome::failed;
            }
            return Outcome::saved;
        }
    }
}
