/*
 * Writes audio blocks as one or more files in a format chosen by key, starting a new part when the
 * next block would not fit. begin only records the settings, writeBufferChunked opens each part
 * when it has frames for it, and finish closes the last one. MP3 takes a detour: each part is
 * staged as a WAV file and encoded when it is closed. Failures that go through fail close the
 * writer before the parts are deleted, and the destructor does the same for a part still open. The
 * byte counts are of uncompressed samples, whatever the format.
 */
#include "plugin/files/export/encoders/ChunkedAudioWriter.h"

#include "plugin/core/FileLocations.h"
#include "plugin/files/DiskFull.h"
#include "plugin/files/SafeAudioFileStreams.h"
#include "plugin/files/export/encoders/FlacComment.h"
#include "plugin/files/export/encoders/LameEncoder.h"
#include "plugin/files/formats/OpusAudioFormat.h"
#include "plugin/files/export/encoders/OpusFileWriter.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace
{
struct FormatRow
{
    const char* key;
    int formatIndex;
    const char* upperName;
};

// MP3 carries the name WAV because the messages that use it concern the staged WAV file.
constexpr FormatRow formatRows[] = {
    { "wav", 0, "WAV" }, { "ogg", 1, "OGG" }, { "flac", 2, "FLAC" }, { "aiff", 3, "AIFF" }, { "mp3", 4, "WAV" }, { "opus", 5, "OPUS" },
};

const FormatRow* rowFor (const juce::String& key) noexcept
{
    for (const auto& row : formatRows)
        if (key == row.key)
            return &row;
    return nullptr;
}

int byteWidth (int bits) noexcept
{
    switch (bits)
    {
        case 8: return 1;
        case 16: return 2;
        case 24: return 3;
        case 32: return 4;
        default: return 0;
    }
}

constexpr int maxFramesPerWrite = 1 << 16;

juce::uint32 nextStageNumber()
{
    thread_local std::mt19937 generator { std::random_device {}() };
    return (juce::uint32) generator();
}
} // namespace

ChunkedAudioWriter::ChunkedAudioWriter() = default;

ChunkedAudioWriter::~ChunkedAudioWriter()
{
    // An open part or a live writer here means the export was abandoned. finish clears both, so
    // completed files are kept. The writer goes first because it holds the file open.
    if (partOpen || writer != nullptr)
    {
        writer.reset();
        deleteParts();
    }
}

bool ChunkedAudioWriter::isKnownFormatKey (const juce::String& key) noexcept
{
    return rowFor (key) != nullptr;
}

// Maps a requested depth to the one the format is written with: FLAC turns 8 into 16 and 32 into
// 24, AIFF turns 32 into 24, and Opus gets 32 for its float input. Other keys keep the request as
// it is.
int ChunkedAudioWriter::writtenBitsPerSample (const juce::String& key, int requested) noexcept
{
    if (key == "flac")
        return requested == 16 || requested == 24 ? requested : (requested <= 16 ? 16 : 24);
    if (key == "aiff")
        return requested == 8 || requested == 16 || requested == 24 ? requested : 24;
    if (key == "opus")
        return 32;
    return requested;
}

// Opens no file; the first part appears with the first frames written. An unknown key is accepted
// here and refused by writeBufferChunked.
void ChunkedAudioWriter::begin (bool split, const juce::File& newTarget, const juce::String& key,
                                const juce::String& newComment, int channels, float rate, int bits,
                                juce::Thread* newOwner)
{
    writer.reset();
    currentPartFile.reset();
    folders.keep();
    splitIntoParts = split;
    target = newTarget;
    formatKey = key;
    comment = newComment;
    numChannels = channels;
    sampleRate = rate;
    requestedBitsPerSample = bits;
    bitsPerSample = writtenBitsPerSample (key, bits);
    owner = newOwner;
    partIndex = 1;
    totalBytesWritten = partBytesWritten = 0;
    partOpen = false;
    writeFailed = writeOutOfRoom = false;
    lastError = {};

    if (const auto* row = rowFor (key))
    {
        formatIndex = row->formatIndex;
        // MP3 parts are staged as WAV, so the extension, which picks the writer and the metadata,
        // is wav while formatKey stays mp3.
        extension = key == "mp3" ? juce::String ("wav") : key;
    }
    else
    {
        extension = key;
    }
    // The stage folder is kept from one begin to the next, so a fresh prefix keeps the stages of
    // separate runs apart.
    mp3StagePrefix = "KorvoMp3Stage_" + juce::String::toHexString ((juce::int64) nextStageNumber());
}

juce::String ChunkedAudioWriter::partSuffix (int n) const
{
    return n == 1 ? juce::String() : "_p" + juce::String (n);
}

// Cuts at the last dot only: for the target song.final.wav, part 2 as wav is song.final_p2.wav.
juce::File ChunkedAudioWriter::partFile (int n, const juce::String& partExtension) const
{
    const auto name = target.getFileName();
    const auto dot = name.lastIndexOfChar ('.');
    const auto base = dot >= 0 ? name.substring (0, dot) : name;
    return target.getParentDirectory().getChildFile (base + partSuffix (n) + "." + partExtension);
}

// An empty File means that no stage folder has been made yet; deleteParts tests for it.
juce::File ChunkedAudioWriter::mp3StageFile (int n) const
{
    if (! stageFolder.isValid())
        return {};
    return stageFolder.getFolder().getChildFile (mp3StagePrefix + partSuffix (n) + ".wav");
}

juce::int64 ChunkedAudioWriter::bytesForSamples (juce::int64 frames) const noexcept
{
    return frames * numChannels * byteWidth (bitsPerSample);
}

juce::Array<juce::File> ChunkedAudioWriter::getPartFiles() const
{
    juce::Array<juce::File> files;
    const auto written = formatKey == "mp3" ? juce::String ("mp3") : extension;
    for (int n = 1; n <= partIndex; ++n)
        if (partFile (n, written).existsAsFile())
            files.add (partFile (n, written));
    return files;
}

bool ChunkedAudioWriter::ownerAskedToExit() const
{
    return owner != nullptr && owner->threadShouldExit();
}

// Returns false so that callers can return it directly. The writer is closed before its file is
// deleted, and the folders are tidied only after the files have left them.
bool ChunkedAudioWriter::fail (const juce::String& reason)
{
    lastError = reason;
    writer.reset();
    deleteParts();
    folders.removeEmpty();
    partOpen = false;
    return false;
}

// A write that failed for want of room says so, with the folder to make room in; the parts are
// deleted only after the space was looked at.
bool ChunkedAudioWriter::failWrite (const juce::String& reason)
{
    // The folder is taken before fail deletes anything. For MP3 the full volume may be the one
    // with the stage folder, not the target's.
    const auto folder = currentPartFile != nullptr ? currentPartFile->getParentDirectory() : target.getParentDirectory();
    if (writeOutOfRoom || DiskFull::volumeIsFull (folder))
        return fail (DiskFull::message (formatKey.toUpperCase(), folder));
    return fail (reason);
}

juce::StringPairArray ChunkedAudioWriter::commentMetadata() const
{
    juce::StringPairArray metadata;
    if (extension == "wav")
    {
        metadata.set (juce::WavAudioFormat::riffInfoComment, comment);
        metadata.set (juce::WavAudioFormat::riffInfoComment2, comment);
        metadata.set (juce::WavAudioFormat::riffInfoComments, comment);
    }
    else if (extension == "ogg" || extension == "opus")
    {
        metadata.set (juce::OggVorbisAudioFormat::id3comment, comment);
    }
    else if (extension == "aiff")
    {
        // The framework's AIFF writer stores text only as a comment chunk note.
        metadata.set ("comment", comment);
        metadata.set ("NumCueNotes", "1");
        metadata.set ("CueNote0TimeStamp", "0");
        metadata.set ("CueNote0Identifier", "0");
        metadata.set ("CueNote0Text", comment);
    }
    else if (extension == "flac")
    {
        metadata.set ("comment", comment);
    }
    return metadata;
}

bool ChunkedAudioWriter::createWriter()
{
    // The stream gets pointers to both flags, so they are cleared before it is opened and a
    // failure while opening is not lost.
    writeFailed = writeOutOfRoom = false;
    std::unique_ptr<juce::AudioFormat> format;
    // An index into each format's own quality list, so the numbers cannot be compared; the Opus
    // default of 7 is 192 kbps.
    int quality = 0;
    if (extension == "wav")
        format = std::make_unique<juce::WavAudioFormat>();
    else if (extension == "ogg")
        format = std::make_unique<juce::OggVorbisAudioFormat>(), quality = 10;
    else if (extension == "flac")
        format = std::make_unique<juce::FlacAudioFormat>(), quality = 8;
    else if (extension == "aiff")
        format = std::make_unique<juce::AiffAudioFormat>();
    else if (extension == "opus")
        format = std::make_unique<OpusAudioFormat>(), quality = OpusFileWriter::defaultQualityIndex;
    else
        return false;

    // rowFor cannot return null here, since writeBufferChunked has already refused unknown keys.
    const auto upper = juce::String (rowFor (formatKey)->upperName);
    auto stream = SafeAudioFileStreams::makeStatusTrackingStream (*currentPartFile, &writeFailed, &writeOutOfRoom);
    if (stream == nullptr)
        return failWrite ("Failed to create output stream for " + upper + " file");

    if (! ownerAskedToExit())
    {
        bitsPerSample = writtenBitsPerSample (formatKey, requestedBitsPerSample);
        std::unique_ptr<juce::AudioFormatWriter> made (format->createWriterFor (stream.get(), (double) sampleRate,
                                                                                 (unsigned int) numChannels, bitsPerSample,
                                                                                 commentMetadata(), quality));
        if (made == nullptr)
            return failWrite ("Failed to create " + upper + " writer");
        // A created writer owns the stream. Until then the unique_ptr keeps it, because
        // createWriterFor leaves the stream to the caller when it returns null.
        stream.release();
        writer = std::move (made);
    }
    if (writer == nullptr)
        return fail ("Failed to create writer for format: " + formatKey);
    return true;
}

bool ChunkedAudioWriter::writeBufferChunked (const juce::AudioBuffer<float>& buffer, int startSample)
{
    if (! isKnownFormatKey (formatKey))
    {
        lastError = "Unknown format: " + formatKey;
        return false;
    }
    if (buffer.getNumChannels() < numChannels && buffer.getNumSamples() > startSample)
        return fail ("The audio has fewer channels than the file");

    const int width = byteWidth (bitsPerSample) * numChannels;
    // A negative start counts as 0, and a range without frames succeeds without opening a file.
    int start = std::max (0, startSample);
    int remaining = buffer.getNumSamples() - start;
    while (remaining >= 1)
    {
        if (ownerAskedToExit())
            return fail ("Thread signalled to exit during writeBufferChunked.");

        // The whole rest of the buffer is weighed, not the next write alone. With 1000-byte parts
        // and 6-byte frames, a buffer of 400 frames (2400 bytes) becomes parts of 166, 166 and 68
        // frames, as the last 408 bytes do not fit beside the 996 already written.
        const bool newPartNeeded = splitIntoParts && partBytesWritten + bytesForSamples (remaining) > maxPartBytes;
        if (! partOpen || newPartNeeded)
        {
            if (partOpen)
            {
                // The part is finished under its own number, which encodeMp3 uses to find the
                // stage, so partIndex moves on afterwards.
                if (! finishPart())
                    return false;
                ++partIndex;
            }

            if (formatKey == "mp3" && ! stageFolder.isValid())
            {
                juce::String error;
                if (! stageFolder.create ("KorvoMp3Stage", error))
                    return fail (error);
            }
            currentPartFile = std::make_unique<juce::File> (formatKey == "mp3" ? mp3StageFile (partIndex)
                                                                                : partFile (partIndex, extension));
            currentPartFile->deleteFile();
            if (! folders.create (currentPartFile->getParentDirectory()))
                return fail ("Cannot create part file: " + currentPartFile->getFullPathName());

            // Cleared only now, because finishing the previous MP3 part uses the count to work out
            // its length.
            partBytesWritten = 0;
            if (! createWriter())
                return false;
            partOpen = true;
        }

        // Bounded blocks: the Vorbis encoder takes a whole call's frames on its stack, and the
        // integer formats convert each call's frames into scratch memory.
        int frames = std::min (remaining, maxFramesPerWrite);
        // At least one frame is taken, so the loop advances even when a part is smaller than a
        // frame. An unlisted depth gives width 0 and skips the division.
        if (splitIntoParts && width > 0)
            frames = (int) std::clamp<juce::int64> ((maxPartBytes - partBytesWritten) / width, 1, frames);

        if (! writeFrames (buffer, start, frames) || writeFailed)
            return failWrite ("Error writing audio data to file: " + currentPartFile->getFullPathName());

        totalBytesWritten += bytesForSamples (frames);
        partBytesWritten += bytesForSamples (frames);
        start += frames;
        remaining -= frames;
    }
    return true;
}

bool ChunkedAudioWriter::writeFrames (const juce::AudioBuffer<float>& buffer, int start, int frames)
{
    if (writer->isFloatingPoint())
        return writer->writeFromAudioSampleBuffer (buffer, start, frames);

    // The framework truncates towards zero on its way to integers, which leaves every positive
    // sample one step low; rounding gives back exactly what a lossless file can hold.
    integerScratch.resize ((size_t) numChannels * (size_t) frames);
    // One extra null entry ends the list, as the framework's write expects.
    std::vector<const int*> channels ((size_t) numChannels + 1, nullptr);
    for (int c = 0; c < numChannels; ++c)
    {
        auto* destination = integerScratch.data() + (size_t) c * (size_t) frames;
        const auto* source = buffer.getReadPointer (c, start);
        for (int i = 0; i < frames; ++i)
        {
            // Full scale is 2^31: 0.5 becomes 1073741824, while 1.0 gives 2147483648, one past the
            // int range, and is clamped to 2147483647.
            const double scaled = std::round ((double) source[i] * 2147483648.0);
            destination[i] = (int) std::clamp (scaled, -2147483648.0, 2147483647.0);
        }
        channels[(size_t) c] = destination;
    }
    return writer->write (channels.data(), frames);
}

bool ChunkedAudioWriter::finishPart()
{
    // Destroying the writer completes the file and flushes the stream, which can still fail, so
    // the flag is read after it.
    writer.reset();
    if (writeFailed)
        return failWrite ("Error finishing audio file: " + currentPartFile->getFullPathName());

    if (extension == "flac")
    {
        juce::String error;
        if (! storeFlacComment (*currentPartFile, comment, error))
            return failWrite (error);
    }
    return encodeMp3 (partIndex);
}

// Call it once, after the last write. It fails when nothing was written, and a second call would
// find no writer, fail and delete the finished parts.
bool ChunkedAudioWriter::finish()
{
    if (writer == nullptr)
        return fail ("Cannot finish writing: no writer available.");
    const bool ok = finishPart();
    partOpen = false;
    return ok;
}

bool ChunkedAudioWriter::encodeMp3 (int n)
{
    if (formatKey != "mp3" || partBytesWritten == 0)
        return true;
    const auto stage = mp3StageFile (n);
    if (! stage.existsAsFile())
        return true;

    const auto output = partFile (n, "mp3");
    if (output.existsAsFile())
        output.deleteFile();
    // The parts are staged elsewhere, so the folder the MP3 goes to is made here, as every other
    // format's writer makes its own.
    if (! folders.create (output.getParentDirectory()))
        return fail ("Cannot create the folder " + output.getParentDirectory().getFullPathName());

    // Played length from raw bytes: 2646000 bytes of 44100 Hz stereo 24-bit audio are 2646000 /
    // 264600 = 10 seconds. It sets the encoder's time limit.
    const double seconds = sampleRate > 0.0f && numChannels > 0 && byteWidth (bitsPerSample) > 0
                               ? (double) partBytesWritten / ((double) sampleRate * numChannels * byteWidth (bitsPerSample))
                               : 0.0;
    LameEncoder::Request request;
    request.program = FileLocations::getLameExecutablePath();
    request.input = stage;
    request.output = output;
    request.title = output.getFileNameWithoutExtension();
    request.comment = comment;
    request.owner = owner;
    request.timeLimitMs = LameEncoder::timeLimitForSeconds (seconds);

    juce::String error;
    if (! LameEncoder::encode (request, error))
        return fail (error);
    // The stage has served its purpose once encoded; after a failed encode, fail deletes it along
    // with the output.
    stage.deleteFile();
    return true;
}

void ChunkedAudioWriter::deleteParts()
{
    for (int n = 1; n <= partIndex + 1; ++n)
    {
        // An MP3 export can stop before or after a part is encoded, so both the output and the
        // stage are looked for.
        const auto files = formatKey == "mp3" ? juce::Array<juce::File> { partFile (n, "mp3"), mp3StageFile (n) }
                                              : juce::Array<juce::File> { partFile (n, extension) };
        for (const auto& file : files)
            if (file != juce::File() && file.existsAsFile())
                file.deleteFile();
    }
}
