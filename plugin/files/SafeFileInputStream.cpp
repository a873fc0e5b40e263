/*
 * Wraps a file stream so that one failure ends it for good. Opening or reading can set the failed
 * flag, nothing clears it, and the other methods answer from it: no seeking, and a position at the
 * end. The length is taken once at opening and stays 0 for a file that did not open.
 */
#include "plugin/files/SafeFileInputStream.h"

namespace SafeAudioFileStreams
{
SafeFileInputStream::SafeFileInputStream (const juce::File& file, std::function<bool()> check)
    : stream (std::make_unique<juce::FileInputStream> (file)),
      abortCheck (std::move (check))
{
    if (stream->failedToOpen())
        failed = true;
    else
        totalLength = stream->getTotalLength();
}

SafeFileInputStream::~SafeFileInputStream()
{
    abortCheck = nullptr;
    stream.reset();
}

juce::int64 SafeFileInputStream::getTotalLength()
{
    return totalLength;
}

bool SafeFileInputStream::isExhausted()
{
    return failed || stream->getPosition() >= totalLength;
}

bool SafeFileInputStream::readingMustStop() const
{
    // The checks look at the reading thread, not the one that opened the stream.
    if (auto* thread = juce::Thread::getCurrentThread(); thread != nullptr && thread->threadShouldExit())
        return true;

    if (auto* job = juce::ThreadPoolJob::getCurrentThreadPoolJob(); job != nullptr && job->shouldExit())
        return true;

    return abortCheck != nullptr && abortCheck();
}

int SafeFileInputStream::read (void* destBuffer, int maxBytesToRead)
{
    if (failed || maxBytesToRead <= 0)
        return 0;

    if (readingMustStop())
    {
        failed = true;
        return 0;
    }

    const auto positionBefore = stream->getPosition();
    const auto bytesRead = stream->read (destBuffer, maxBytesToRead);

    // Reading nothing at the end is normal: with 1000 bytes, a read at 1000 that gives 0 is no
    // failure, while the same at 600 is. Asking for 200 at 900 and getting 100 only marks a short
    // read, as long as the status is good.
    if ((bytesRead <= 0 && positionBefore < totalLength) || stream->getStatus().failed())
        failed = true;
    if (bytesRead < maxBytesToRead)
        shortRead = true;

    return bytesRead;
}

juce::int64 SafeFileInputStream::getPosition()
{
    return failed ? totalLength : stream->getPosition();
}

bool SafeFileInputStream::setPosition (juce::int64 newPosition)
{
    return ! failed && stream->setPosition (newPosition);
}
} // namespace SafeAudioFileStreams
