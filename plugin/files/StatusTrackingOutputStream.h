#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace SafeAudioFileStreams
{
// A file output stream that reports every failed write, seek or flush through a flag its owner
// holds, and, when it closes, a file that ended up shorter on disk than what was written. The
// flag is only ever set, never cleared, so a later successful write cannot hide an earlier loss.
// A second flag says that a failure came from a lack of room (see DiskFull).
class StatusTrackingOutputStream final : public juce::OutputStream
{
public:
    // Either flag may be null; the caller keeps them alive for the stream's lifetime.
    StatusTrackingOutputStream (std::unique_ptr<juce::FileOutputStream> stream, bool* failedFlag, bool* noRoomFlag = nullptr);
    ~StatusTrackingOutputStream() override;

    void flush() override;
    bool setPosition (juce::int64 newPosition) override;
    juce::int64 getPosition() override;
    bool write (const void* data, size_t numBytes) override;
    bool writeRepeatedByte (juce::uint8 byte, size_t numTimesToRepeat) override;

private:
    void setFailed();
    bool noteWriteResult (bool result);

    std::unique_ptr<juce::FileOutputStream> stream;
    juce::File file;
    bool* failedFlag = nullptr;
    bool* noRoomFlag = nullptr;
    juce::int64 highestPosition = 0;
    bool dirty = false;

    JUCE_DECLARE_NON_COPYABLE (StatusTrackingOutputStream)
};
} // namespace SafeAudioFileStreams
