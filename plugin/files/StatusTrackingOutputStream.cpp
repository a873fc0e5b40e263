#include "plugin/files/StatusTrackingOutputStream.h"

namespace SafeAudioFileStreams
{
StatusTrackingOutputStream::StatusTrackingOutputStream (std::unique_ptr<juce::FileOutputStream> s, bool* flag)
    : stream (std::move (s)),
      file (stream != nullptr ? stream->getFile() : juce::File()),
      failedFlag (flag)
{
}

StatusTrackingOutputStream::~StatusTrackingOutputStream()
{
    if (dirty)
        flush();

    stream.reset();

    // Runs after the stream is closed, so it sees what really reached the disk.
    if (file != juce::File() && ! file.isDirectory() && file.getSize() < highestPosition)
        setFailed();
}

void StatusTrackingOutputStream::setFailed() noexcept
{
    if (failedFlag != nullptr)
        *failedFlag = true;
}

void StatusTrackingOutputStream::flush()
{
    stream->flush();
    dirty = false;

    if (stream->getStatus().failed())
        setFailed();
}

bool StatusTrackingOutputStream::setPosition (juce::int64 newPosition)
{
    dirty = true;
    const auto result = stream->setPosition (newPosition);

    if (! result)
        setFailed();

    return result;
}

juce::int64 StatusTrackingOutputStream::getPosition()
{
    return stream->getPosition();
}

bool StatusTrackingOutputStream::noteWriteResult (bool result)
{
    if (! result || stream->getStatus().failed())
        setFailed();

    highestPosition = juce::jmax (highestPosition, stream->getPosition());
    return result;
}

bool StatusTrackingOutputStream::write (const void* data, size_t numBytes)
{
    dirty = true;
    return noteWriteResult (stream->write (data, numBytes));
}

bool StatusTrackingOutputStream::writeRepeatedByte (juce::uint8 byte, size_t numTimesToRepeat)
{
    dirty = true;
    return noteWriteResult (stream->writeRepeatedByte (byte, numTimesToRepeat));
}
} // namespace SafeAudioFileStreams
