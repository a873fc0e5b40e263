#include "plugin/files/formats/GuardedAudioFileDecoder.h"

#include "plugin/files/formats/CheckedFlacAudioFormat.h"
#include "plugin/files/formats/CheckedWavAudioFormat.h"
#include "plugin/files/formats/CompressedStreamEnds.h"
#include "plugin/files/formats/Float64WavAudioFormat.h"
#include "plugin/files/formats/Mp3AudioFormat.h"
#include "plugin/files/formats/OpusAudioFormat.h"
#include "plugin/files/SafeAudioFileStreams.h"
#include "shared/platform/FileChangeWatch.h"

#include <algorithm>
#include <limits>
#include <new>

namespace
{
juce::String quoted (const juce::File& file)
{
    return "\"" + file.getFileName() + "\"";
}

// The framework's readers of uncompressed audio read exactly the bytes their header announces.
bool readsUncompressed (const juce::AudioFormatReader& reader)
{
    return reader.getFormatName() == juce::WavAudioFormat().getFormatName()
        || reader.getFormatName() == juce::AiffAudioFormat().getFormatName();
}

// The most frames a byte of each compressed format can carry, with room to spare: FLAC's
// constant frames of 65535 samples, Opus's 120 ms packets of a byte or two, Vorbis's long blocks
// of silence, MP3's smallest frames (576 samples in 13 bytes of header and side information). A
// header that claims more than this for its file's size announces audio the file cannot hold.
juce::int64 mostFramesPerByte (const juce::AudioFormatReader& reader)
{
    if (reader.getFormatName() == CheckedFlacAudioFormat().getFormatName())
        return 4096;
    if (reader.getFormatName() == juce::OggVorbisAudioFormat().getFormatName())
        return 1024;
    if (reader.getFormatName() == Mp3AudioFormat().getFormatName())
        return 64;
    return 4096;
}

bool checkFile (const juce::File& file, juce::String& error)
{
    if (file.isDirectory())
        error = quoted (file) + " is a folder, not an audio file.";
    else if (! file.existsAsFile())
        error = quoted (file) + " does not exist.";
    else if (file.getSize() == 0)
        error = quoted (file) + " is empty.";
    else if (juce::FileInputStream probe (file); probe.failedToOpen())
        error = quoted (file) + " cannot be opened: " + probe.getStatus().getErrorMessage();
    return error.isEmpty();
}

bool isFormat (const juce::AudioFormatReader& reader, const juce::AudioFormat& format)
{
    return reader.getFormatName() == format.getFormatName();
}

// Whether the decoder had the whole stream: its readers fill a missing end with silence.
bool streamIsWhole (const juce::File& file, const juce::AudioFormatReader& reader, bool shortRead)
{
    if (readsUncompressed (reader))
        return ! shortRead;
    if (isFormat (reader, CheckedFlacAudioFormat()))
        return ! CheckedFlacAudioFormat::lengthIsAnnounced (reader) || CompressedStreamEnds::flacReachesItsAnnouncedEnd (file);
    if (isFormat (reader, juce::OggVorbisAudioFormat()) || isFormat (reader, OpusAudioFormat()))
        return CompressedStreamEnds::oggEndsOnItsLastPage (file);
    if (isFormat (reader, Mp3AudioFormat()))
        return ! Mp3AudioFormat::endsBeforeItsAnnouncedLength (reader);
    return true;
}

juce::String cutShort (const juce::File& file)
{
    return quoted (file) + " is cut short: it ends before the audio it announces.";
}

juce::String damaged (const juce::File& file)
{
    return quoted (file) + " is damaged: part of its audio cannot be read.";
}

// Why a read stopped before the end, when neither a stop request nor a change of the file did it.
juce::String readFailure (const juce::File& file, const juce::AudioFormatReader& reader, bool shortRead)
{
    switch (CheckedFlacAudioFormat::integrityOf (reader))
    {
        case CheckedFlacAudioFormat::Integrity::damaged: return damaged (file);
        case CheckedFlacAudioFormat::Integrity::signatureWrong: return quoted (file) + " is damaged: its checksum does not match its audio.";
        case CheckedFlacAudioFormat::Integrity::endsEarly: return cutShort (file);
        case CheckedFlacAudioFormat::Integrity::intact: break;
    }
    return readsUncompressed (reader) && shortRead ? cutShort (file) : quoted (file) + " could not be read to its end.";
}

juce::String magicOf (const juce::File& file)
{
    char magic[4] {};
    juce::FileInputStream stream (file);
    return ! stream.failedToOpen() && stream.read (magic, 4) == 4 ? juce::String (magic, 4) : juce::String();
}

// The MP3 reader takes any bytes that happen to look like frame syncs, so it opens a file of
// another format that that format's own reader refused.
bool isAnotherFormatsFile (const juce::File& file)
{
    const auto magic = magicOf (file);
    return magic == "OggS" || magic == "fLaC" || magic == "RIFF" || magic == "FORM";
}

juce::String unreadable (const juce::File& file)
{
    const auto magic = magicOf (file);
    if ((magic == "OggS" && ! CompressedStreamEnds::oggEndsOnItsLastPage (file))
        || ((magic == "RIFF" || magic == "RF64") && CheckedWavAudioFormat::hasAChunkPastTheEnd (file)))
        return cutShort (file);
    return quoted (file) + " is not an audio file that can be read (WAV, AIFF, FLAC, Ogg Vorbis, MP3 or Opus).";
}

bool isStoredWidth (const juce::AudioFormatReader& reader)
{
    const auto bits = reader.bitsPerSample;
    return bits == 8 || bits == 16 || bits == 24 || bits == 32 || (bits == 64 && reader.usesFloatingPointData);
}

bool checkHeader (const juce::File& file, const juce::AudioFormatReader& reader, juce::String& error)
{
    // The framework reads the header's 16-bit channel count as signed: 65535 arrives as 2^32 - 1.
    const auto channels = reader.numChannels > 0xffffu ? reader.numChannels & 0xffffu : reader.numChannels;
    if (channels < 1 || channels > (unsigned int) GuardedAudioFileDecoder::maxChannels)
        error = quoted (file) + " has " + juce::String (channels) + " channels; files of 1 to "
              + juce::String (GuardedAudioFileDecoder::maxChannels) + " channels can be imported.";
    else if (readsUncompressed (reader) && ! isStoredWidth (reader))
        error = quoted (file) + " stores " + juce::String (reader.bitsPerSample)
              + "-bit samples; WAV and AIFF files of 8, 16, 24 or 32 bits, or of 32- or 64-bit float, can be imported.";
    else if (! (reader.sampleRate >= GuardedAudioFileDecoder::minSampleRate && reader.sampleRate <= GuardedAudioFileDecoder::maxSampleRate))
        error = quoted (file) + " has a sample rate of " + juce::String (reader.sampleRate) + " Hz; rates of 8 to 768 kHz can be imported.";
    else if (reader.lengthInSamples <= 0)
        error = quoted (file) + " holds no audio.";
    else if (reader.lengthInSamples >= (juce::int64) std::numeric_limits<int>::max())
        error = quoted (file) + " is too long to import.";
    return error.isEmpty();
}

// Whether the file can hold the audio its header announces: an uncompressed file its bytes, a
// compressed one no more than its format can pack into its size, and the end it announces.
bool claimFitsTheFile (const juce::File& file, const juce::AudioFormatReader& reader)
{
    const auto frames = reader.lengthInSamples;
    if (readsUncompressed (reader))
        return frames * (juce::int64) reader.numChannels * (juce::int64) (reader.bitsPerSample / 8) <= file.getSize();
    if (frames / mostFramesPerByte (reader) > file.getSize())
        return false;
    return streamIsWhole (file, reader, false);
}
} // namespace

GuardedAudioFileDecoder::GuardedAudioFileDecoder()
{
    registerImportFormats (formats);
}

void GuardedAudioFileDecoder::registerImportFormats (juce::AudioFormatManager& manager)
{
    // Not registerBasicFormats(): that brings the framework's MP3 decoder, which writes past
    // its band arrays on crafted frames. MP3 goes through libmpg123 instead.
    manager.registerFormat (new CheckedWavAudioFormat (maxChannels), true);
    manager.registerFormat (new juce::AiffAudioFormat(), false);
    manager.registerFormat (new CheckedFlacAudioFormat(), false);
    manager.registerFormat (new juce::OggVorbisAudioFormat(), false);
    manager.registerFormat (new Mp3AudioFormat(), false);
    manager.registerFormat (new OpusAudioFormat(), false);
    manager.registerFormat (new Float64WavAudioFormat(), false);
}

bool GuardedAudioFileDecoder::decode (const juce::File& file, juce::AudioBuffer<float>& destination, DecodedAudioInfo& info,
                                      const std::function<bool()>& shouldStop, const std::function<void (float)>& progress,
                                      juce::String& error)
{
    // Bytes that change under a decoder come out as silence, a shift or a search of the file that
    // takes minutes. Every read of the decoder's stream asks the watch, armed before the first
    // read, whether the file was written, cut, replaced, moved or removed since; so does the end of
    // the decode, which covers the checks that read the file on their own: a changed file is
    // refused at the first read after the change. Its metadata changing alone refuses nothing.
    FileChangeWatch watch (file, shouldStop);
    const std::function<bool()> stopOrChanged = [&watch, &shouldStop] {
        return (shouldStop != nullptr && shouldStop()) || watch.hasChanged();
    };
    const auto ok = decodeUnchanged (file, destination, info, stopOrChanged, progress, error);
    if (watch.hasChanged() && (shouldStop == nullptr || ! shouldStop()))
    {
        error = quoted (file) + " changed while it was being imported; import it again once nothing writes to it any more.";
        return false;
    }
    return ok;
}

bool GuardedAudioFileDecoder::decodeUnchanged (const juce::File& file, juce::AudioBuffer<float>& destination, DecodedAudioInfo& info,
                                               const std::function<bool()>& shouldStop, const std::function<void (float)>& progress,
                                               juce::String& error)
{
    error.clear();
    if (! checkFile (file, error))
        return false;

    // libvorbisfile would refuse such a file too, leaking as it does.
    if (! CompressedStreamEnds::oggVorbisLinksOpen (file))
    {
        error = unreadable (file);
        return false;
    }

    auto reader = SafeAudioFileStreams::createSafeReaderFor (formats, file, shouldStop);
    if (reader == nullptr || (isFormat (*reader, Mp3AudioFormat()) && isAnotherFormatsFile (file)))
    {
        if (shouldStop == nullptr || ! shouldStop())
            error = unreadable (file);
        return false;
    }
    if (! checkHeader (file, *reader, error))
    {
        if (! streamIsWhole (file, *reader, false))
            error = cutShort (file);
        // A FLAC stream whose length is counted from its frames has none when its first frame
        // is damaged: the damage is the fault to name.
        else if (CheckedFlacAudioFormat::integrityOf (*reader) != CheckedFlacAudioFormat::Integrity::intact)
            error = readFailure (file, *reader, false);
        return false;
    }

    // What the header claims is checked against the file before any of it is allocated.
    if (! claimFitsTheFile (file, *reader))
    {
        error = cutShort (file);
        return false;
    }
    if (((isFormat (*reader, juce::OggVorbisAudioFormat()) || isFormat (*reader, OpusAudioFormat()))
         && ! CompressedStreamEnds::oggPagesAreUnbroken (file))
        || Mp3AudioFormat::hasDamagedFrames (*reader))
    {
        error = damaged (file);
        return false;
    }

    const auto length = (int) reader->lengthInSamples;
    const auto channels = (int) reader->numChannels;
    info = { reader->sampleRate, (int) reader->bitsPerSample, channels, reader->lengthInSamples };

    // Buffers grow as decoded audio arrives, so a claim that is still a lie costs only what was
    // really decoded; an uncompressed file's claim is exact and is allocated at once.
    auto capacity = readsUncompressed (*reader) ? length : (int) std::min<juce::int64> (length, std::max<juce::int64> (blockSize, file.getSize() * 8));
    try
    {
        destination.setSize (channels, capacity, false, false, false);
    }
    catch (const std::bad_alloc&)
    {
        error = quoted (file) + " is too large for the memory available.";
        return false;
    }

    const auto& stream = *dynamic_cast<SafeAudioFileStreams::SafeFileInputStream*> (reader->input);
    for (int start = 0; start < length; start += blockSize)
    {
        if (shouldStop != nullptr && shouldStop())
            return false;

        const auto count = std::min (blockSize, length - start);
        if (start + count > capacity)
        {
            capacity = (int) std::min<juce::int64> (length, std::max<juce::int64> ((juce::int64) capacity * 2, start + count));
            try
            {
                destination.setSize (channels, capacity, true, false, false);
            }
            catch (const std::bad_alloc&)
            {
                error = quoted (file) + " is too large for the memory available.";
                return false;
            }
        }

        const auto read = reader->read (&destination, start, count, start, true, true);
        if (! read || stream.hasFailed())
        {
            if (shouldStop == nullptr || ! shouldStop())
                error = readFailure (file, *reader, stream.hadShortRead());
            return false;
        }
        if (progress != nullptr)
            progress ((float) (start + count) / (float) length);
    }

    if (readsUncompressed (*reader) && stream.hadShortRead())
    {
        error = cutShort (file);
        return false;
    }
    if (CheckedFlacAudioFormat::finishReading (*reader) != CheckedFlacAudioFormat::Integrity::intact)
    {
        error = readFailure (file, *reader, false);
        return false;
    }
    return true;
}
