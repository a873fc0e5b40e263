#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

namespace SafeAudioFileStreams
{
// A file input stream whose first failure sticks: a read that returns nothing before the end,
// a stream error, a stop request of the reading thread or a true answer of the abort check
// turns the stream exhausted for good, so an audio reader on it stops at once instead of
// producing silence that looks like audio.
class SafeFileInputStream final : public juce::InputStream
{
public:
    // Never throws for a missing file: the stream starts failed instead.
    SafeFileInputStream (const juce::File& file, std::function<bool()> abortCheck);
    ~SafeFileInputStream() override;

    juce::int64 getTotalLength() override;
    bool isExhausted() override;
    int read (void* destBuffer, int maxBytesToRead) override;
    juce::int64 getPosition() override;
    bool setPosition (juce::int64 newPosition) override;

    bool hasFailed() const noexcept { return failed; }
    // A read got fewer bytes than it asked for. Readers of uncompressed audio never ask past the
    // audio their header announces, so for them this means the file was cut short.
    bool hadShortRead() const noexcept { return shortRead; }

private:
    bool readingMustStop() const;

    std::unique_ptr<juce::FileInputStream> stream;
    std::function<bool()> abortCheck;
    juce::int64 totalLength = 0;
    bool failed = false;
    bool shortRead = false;

    JUCE_DECLARE_NON_COPYABLE (SafeFileInputStream)
};
} // namespace SafeAudioFileStreams
