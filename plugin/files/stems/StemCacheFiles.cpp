/*
 * Names, writes, checks and reads the audio files of a stem cache. writeCachedStem records a
 * file's length, rate, scale and digest in a StemFileInfo, and the reading side depends on that
 * record: isCachedStemValid compares the file with it, and loadCachedStem takes the length and the
 * level from it. loadCachedStem does not compare the digest, so a caller that needs that check
 * calls isCachedStemValid first. Stream failures are kept as a state, so they are asked for after
 * reading or writing.
 */
#include "plugin/files/stems/StemCacheFiles.h"

#include "plugin/files/DiskFull.h"
#include "plugin/files/SafeAudioFileStreams.h"
#include "plugin/files/stems/Md5Digest.h"

namespace StemCacheFiles
{
namespace
{
// Just under full scale, so that peaks are not clipped when the samples become 24-bit integers.
constexpr float peakLimit = 0.999f;
constexpr int writeBlockFrames = 65536;
constexpr int flacQualityOption = 5;
constexpr int flacBits = 24;
} // namespace

juce::File stemCacheFlacFile (const juce::File& trackFolder, const juce::String& stemName)
{
    // Folder "Song" and stem "Bass" give "Song/Song - Bass.flac".
    return trackFolder.getChildFile (trackFolder.getFileName() + " - " + stemName + ".flac");
}

juce::File stemCacheWavFile (const juce::File& trackFolder, const juce::String& stemName)
{
    return trackFolder.getChildFile (trackFolder.getFileName() + " - " + stemName + ".wav");
}

juce::File legacyStemCacheFile (const juce::File& trackFolder, const juce::String& stemName)
{
    return trackFolder.getChildFile (stemName + ".wav");
}

juce::File findCachedStemFile (const juce::File& trackFolder, const juce::String& stemName)
{
    for (const auto& file : { stemCacheFlacFile (trackFolder, stemName), stemCacheWavFile (trackFolder, stemName) })
        if (file.existsAsFile())
            return file;
    // Returned without a look at the disk, so the result may name a file that does not exist.
    return legacyStemCacheFile (trackFolder, stemName);
}

void deleteCachedOriginalStem (const juce::File& trackFolder)
{
    // Only the two WAV names are deleted; a FLAC file of the same stem stays.
    for (const auto& file : { stemCacheWavFile (trackFolder, "Original"), legacyStemCacheFile (trackFolder, "Original") })
        if (file.existsAsFile())
            file.deleteFile();
}

juce::String computeFileDigest (const juce::File& file)
{
    if (! file.existsAsFile())
        return {};
    SafeAudioFileStreams::SafeFileInputStream stream (file, {});
    if (stream.hasFailed())
        return {};
    Md5Digest digest;
    char block[512];
    for (;;)
    {
        const auto got = stream.read (block, (int) sizeof (block));
        if (got <= 0)
            break;
        digest.add (block, (size_t) got);
    }
    // A failed read ends the loop just as the end of the file does; without this check the digest
    // of a part would pass for that of the whole.
    if (stream.hasFailed())
        return {};
    return digest.finishAsHex();
}

std::unique_ptr<juce::AudioFormatReader> openCachedStemReader (const juce::File& file)
{
    if (file == juce::File() || ! file.existsAsFile())
        return {};
    auto stream = std::make_unique<SafeAudioFileStreams::SafeFileInputStream> (file, std::function<bool()> {});
    if (stream->hasFailed())
        return {};
    std::unique_ptr<juce::AudioFormatReader> reader;
    // The reader takes over the stream, and true has the stream deleted also when no reader can be
    // made, so release leaks nothing.
    if (file.hasFileExtension ("flac"))
        reader.reset (juce::FlacAudioFormat().createReaderFor (stream.release(), true));
    else
        reader.reset (juce::WavAudioFormat().createReaderFor (stream.release(), true));
    if (reader != nullptr && SafeAudioFileStreams::readerStreamFailed (*reader))
        reader.reset();
    return reader;
}

bool isCachedStemValid (const juce::File& file, const StemFileInfo& info)
{
    // An empty recorded digest must be refused here, because computeFileDigest also answers empty
    // on failure and the two would compare equal.
    if (info.numSamples <= 0 || info.md5.isEmpty())
        return false;
    {
        // The length check spares hashing a file that is already wrong, and the scope closes the
        // reader before the file is opened again for its digest.
        const auto reader = openCachedStemReader (file);
        if (reader == nullptr || reader->lengthInSamples != info.numSamples)
            return false;
    }
    return computeFileDigest (file) == info.md5;
}

bool loadCachedStem (const juce::File& file, const StemFileInfo& info, juce::AudioBuffer<float>& destination)
{
    // Buffer lengths are int, so a longer record must be refused before the cast below.
    if (info.numSamples < 1 || info.numSamples > std::numeric_limits<int>::max())
        return false;
    const auto reader = openCachedStemReader (file);
    if (reader == nullptr)
        return false;
    const auto frames = (int) info.numSamples;
    destination.setSize (std::max ((int) reader->numChannels, 1), frames);
    if (! reader->read (&destination, 0, frames, 0, true, true) || SafeAudioFileStreams::readerStreamFailed (*reader))
        return false;
    // A stem stored at scale 0.5 is multiplied by 2 here. A scale of zero or less is ignored,
    // which also avoids dividing by zero.
    if (info.peakScale > 0.0f && info.peakScale != 1.0f)
        destination.applyGain (1.0f / info.peakScale);
    return true;
}

bool writeCachedStem (const juce::File& file, juce::AudioBuffer<float>& stem, double sampleRate, StemFileInfo& info,
                      const std::function<bool()>& shouldStop, juce::String& error)
{
    error.clear();
    const auto frames = stem.getNumSamples();
    if (frames <= 0 || stem.getNumChannels() <= 0 || ! (sampleRate > 0.0))
    {
        error = "\"" + file.getFileName() + "\" has no audio to write";
        return false;
    }

    auto peak = 0.0f;
    for (int c = 0; c < stem.getNumChannels(); ++c)
        peak = std::max (peak, stem.getMagnitude (c, 0, frames));
    auto scale = 1.0f;
    // A peak of 1.998 gives scale 0.5. The caller's buffer is changed and stays scaled; the scale
    // goes into info so that loading can undo it.
    if (peak > peakLimit)
    {
        scale = peakLimit / peak;
        stem.applyGain (scale);
    }

    const auto folder = file.getParentDirectory();
    auto noRoom = false;
    // The file goes, and a write that ran out of room says so, with the folder to make room in.
    const auto fail = [&] (const juce::String& what) {
        file.deleteFile();
        error = noRoom || DiskFull::volumeIsFull (folder) ? DiskFull::message ("stems", folder)
                                                          : "\"" + file.getFileName() + "\" could not be " + what + " " + folder.getFullPathName();
        return false;
    };

    // From here on the previous file is gone, so a stop or a failure leaves no file instead of the
    // old one.
    file.deleteFile();
    // The stream keeps pointers to failed and noRoom, so both must outlive it and the writer that
    // takes it over.
    auto failed = false;
    auto stream = SafeAudioFileStreams::makeStatusTrackingStream (file, &failed, &noRoom);
    if (stream == nullptr)
        return fail ("made in");

    std::unique_ptr<juce::AudioFormatWriter> writer (juce::FlacAudioFormat().createWriterFor (
        stream.get(), sampleRate, (unsigned int) stem.getNumChannels(), flacBits, {}, flacQualityOption));
    if (writer == nullptr)
    {
        // Without a writer the stream is still ours; it is closed first because an open file
        // cannot be deleted on some platforms.
        stream.reset();
        return fail ("written to");
    }
    stream.release(); // the writer owns it now

    // 150000 frames go out as 65536, 65536 and 18928, with shouldStop asked before each block.
    for (int start = 0; start < frames; start += writeBlockFrames)
    {
        const auto count = std::min (writeBlockFrames, frames - start);
        if (shouldStop && shouldStop())
        {
            writer.reset();
            file.deleteFile();
            return false;
        }
        if (! writer->writeFromAudioSampleBuffer (stem, start, count))
        {
            writer.reset();
            return fail ("written to");
        }
    }
    // Destroying the writer flushes the encoder's last data, so failed is final only after this.
    writer.reset();
    if (failed)
        return fail ("written to");

    info.numSamples = frames;
    info.sampleRate = sampleRate;
    info.peakScale = scale;
    // Read back from the disk, so the record describes the finished file; it must follow the
    // closing of the writer.
    info.md5 = computeFileDigest (file);
    if (info.md5.isEmpty())
        return fail ("read back from");
    return true;
}
} // namespace StemCacheFiles
