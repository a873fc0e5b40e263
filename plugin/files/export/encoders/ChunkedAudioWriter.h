#pragma once

#include "plugin/files/export/ExportFolders.h"
#include "shared/platform/PrivateTempFolder.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <vector>

// Writes one audio file from successive buffers in the format its key names: "wav", "aiff",
// "flac", "ogg", "opus" or "mp3". With splitting, the output is cut into parts of at most
// maxPartBytes of PCM at the written depth: the target's name, then "_p2", "_p3" and so on
// before the extension. An "mp3" part is written as a WAV file in a private temporary folder and
// converted by the external encoder.
//
// Any failure, a stop request of the owner thread, or destruction before finish deletes every
// part this output wrote. One worker thread; no locks.
class ChunkedAudioWriter
{
public:
    static constexpr juce::int64 defaultMaxPartBytes = 0x40000000;

    ChunkedAudioWriter();
    ~ChunkedAudioWriter();

    ChunkedAudioWriter (const ChunkedAudioWriter&) = delete;
    ChunkedAudioWriter& operator= (const ChunkedAudioWriter&) = delete;

    void begin (bool splitIntoParts, const juce::File& target, const juce::String& formatKey,
                const juce::String& comment, int numChannels, float sampleRate, int bitsPerSample,
                juce::Thread* owner);

    // Writes the buffer's frames from startSample to its end.
    bool writeBufferChunked (const juce::AudioBuffer<float>& buffer, int startSample);

    // Closes the last part (and converts it for "mp3"). A writer that received no frame fails.
    bool finish();

    bool encodeMp3 (int partNumber);
    void deleteParts();

    juce::File partFile (int partNumber, const juce::String& partExtension) const;
    juce::File mp3StageFile (int partNumber) const;
    juce::int64 bytesForSamples (juce::int64 frames) const noexcept;

    // The part size; only tests make it smaller, so that a split shows without gigabytes.
    void setMaxPartBytes (juce::int64 bytes) noexcept { maxPartBytes = bytes; }

    int getPartCount() const noexcept { return partIndex; }
    int getBitsPerSample() const noexcept { return bitsPerSample; }
    // The files a finished output consists of, part 1 first.
    juce::Array<juce::File> getPartFiles() const;
    // The reason of the last failure; callers phrase their own messages.
    const juce::String& getLastError() const noexcept { return lastError; }

    // The depth a format writes for a requested depth.
    static int writtenBitsPerSample (const juce::String& formatKey, int requested) noexcept;
    static bool isKnownFormatKey (const juce::String& formatKey) noexcept;

private:
    bool createWriter();
    bool finishPart();
    bool writeFrames (const juce::AudioBuffer<float>& buffer, int start, int frames);
    bool fail (const juce::String& reason);
    bool failWrite (const juce::String& reason);
    bool ownerAskedToExit() const;
    juce::String partSuffix (int partNumber) const;
    juce::StringPairArray commentMetadata() const;

    juce::int64 maxPartBytes = defaultMaxPartBytes;
    juce::Thread* owner = nullptr;
    bool writeFailed = false;
    bool writeOutOfRoom = false;
    std::unique_ptr<juce::AudioFormatWriter> writer;
    std::unique_ptr<juce::File> currentPartFile;
    juce::File target;
    juce::String formatKey;
    juce::String extension;
    juce::String comment;
    int numChannels = 0;
    float sampleRate = 0.0f;
    int requestedBitsPerSample = 0;
    int bitsPerSample = 0;
    int partIndex = 1;
    juce::int64 totalBytesWritten = 0;
    juce::int64 partBytesWritten = 0;
    int formatIndex = 0;
    juce::String mp3StagePrefix;
    bool splitIntoParts = true;
    bool partOpen = false;

    PrivateTempFolder stageFolder;
    ExportFolders folders;
    std::vector<int> integerScratch;
    juce::String lastError;
};
