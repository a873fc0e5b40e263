#include "plugin/files/export/encoders/LameEncoder.h"

#include "plugin/files/DiskFull.h"
#include "shared/platform/PipedChildProcess.h"

#include <signal.h>

#include <algorithm>
#include <cmath>

int LameEncoder::timeLimitForSeconds (double seconds) noexcept
{
    const double ms = 60000.0 + std::max (0.0, seconds) * 1000.0;
    return (int) std::min (ms, (double) std::numeric_limits<int>::max());
}

juce::StringArray LameEncoder::argumentsFor (const Request& request)
{
    // Tags in Latin-1: the encoder's default UTF-16 frames carry a byte-order mark other readers
    // reject, which loses the comment.
    return { "--silent", "--cbr", "-b", "320", "--id3v2-latin1", "--tt", request.title, "--tc", request.comment,
             request.input.getFullPathName(), request.output.getFullPathName() };
}

bool LameEncoder::encode (const Request& request, juce::String& error)
{
    if (request.program == juce::File() || ! request.program.existsAsFile())
    {
        error = "Cannot start LAME process";
        return false;
    }

    PipedChildProcess process;
    PipedChildProcess::Options options;
    options.input = options.output = options.error = PipedChildProcess::Stream::nullDevice;
    juce::String startError;
    if (! process.start (request.program, argumentsFor (request), options, startError))
    {
        error = "Cannot start LAME process";
        return false;
    }

    const auto started = juce::Time::getMillisecondCounter();
    while (! process.waitForExit (100))
    {
        const bool stopAsked = request.owner != nullptr && request.owner->threadShouldExit();
        const bool tooLong = juce::Time::getMillisecondCounter() - started > (juce::uint32) request.timeLimitMs;
        if (stopAsked || tooLong)
        {
            process.close();
            error = stopAsked ? juce::String ("LAME was stopped")
                              : "LAME did not finish within " + juce::String (request.timeLimitMs / 1000) + " s";
            return false;
        }
    }

    const auto code = process.getExitCode();
    if (code != 0)
    {
        // The encoder's own messages go nowhere, so a full disk is told by the space left while
        // its partial file still takes it up, or by the signal that ends a program whose file may
        // grow no further.
        const auto folder = request.output.getParentDirectory();
        const bool full = process.getTerminatingSignal() == SIGXFSZ || DiskFull::volumeIsFull (folder);
        request.output.deleteFile();
        error = full ? DiskFull::message ("MP3", folder) : "LAME failed (exit " + juce::String (code) + ")";
        return false;
    }
    if (! request.output.existsAsFile() || request.output.getSize() <= 0)
    {
        error = "LAME finished without producing an mp3";
        return false;
    }
    return true;
}
