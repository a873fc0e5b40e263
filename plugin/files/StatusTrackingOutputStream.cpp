#include "plugin/files/StatusTrackingOutputStream.h"

#include "plugin/files/DiskFull.h"

namespace SafeAudioFileStreams
{
StatusTrackingOutputStream::StatusTrackingOutputStream (std::unique_ptr<juce::FileOutputStream> s, bool* flag, bool* noRoom)
    : stream (std::move (s)),
      file (stream != nullptr ? stream->getFile() : juce::File()),
      failedFlag (flag),
      noRoomFlag (noRoom)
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

void StatusTrackingOutputStream::setFailed()
{
    if (failedFlag != nullptr)
        *failedFlag = true;
    // A write the system refused names its reason; one that stopped short (the stream keeps no
    // reason then) or a file shorter than written is told by the room the file has left.
    if (noRoomFlag != nullptr
        && ((stream != nullptr && DiskFull::isNoRoomStatus (stream->getStatus())) || DiskFull::fileCannotGrow (file)))
        *noRoomFlag = true;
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
