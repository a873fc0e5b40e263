/*
 * Decodes a whole audio file into a float buffer in stages that each can refuse it: the file
 * itself, the reader, the header, the memory, then the samples block by block. Each refusal sets
 * an error text for the user, while a stop asked for by the caller returns false with the text
 * left empty, which is how the two are told apart.
 */
#include "plugin/files/GuardedAudioFileDecoder.h"

#include "plugin/files/OpusAudioFormat.h"
#include "plugin/files/SafeAudioFileStreams.h"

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

bool checkFile (const juce::File& file, juce::String& error)
{
    // The order gives the most fitting message: a folder also fails existsAsFile, so it is asked
    // about first. The probe stream is opened only for a file that exists and is not empty.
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

bool checkHeader (const juce::File& file, const juce::AudioFormatReader& reader, juce::String& error)
{
    // These limits come before any allocation, because the buffer's size is taken from the header.
    // The rate test is a negated range so that a rate that is not a number fails it too. Lengths
    // must stay below the largest int, since the buffer counts its samples in int.
    if (reader.numChannels < 1 || reader.numChannels > (unsigned int) GuardedAudioFileDecoder::maxChannels)
        error = quoted (file) + " has " + juce::String (reader.numChannels) + " channels; files of 1 to "
              + juce::String (GuardedAudioFileDecoder::maxChannels) + " channels can be imported.";
    else if (! (reader.sampleRate >= GuardedAudioFileDecoder::minSampleRate && reader.sampleRate <= GuardedAudioFileDecoder::maxSampleRate))
        error = quoted (file) + " has a sample rate of " + juce::String (reader.sampleRate) + " Hz; rates of 8 to 768 kHz can be imported.";
    else if (reader.lengthInSamples <= 0)
        error = quoted (file) + " holds no audio.";
    else if (reader.lengthInSamples >= (juce::int64) std::numeric_limits<int>::max())
        error = quoted (file) + " is too long to import.";
    return error.isEmpty();
}
} // namespace

GuardedAudioFileDecoder::GuardedAudioFileDecoder()
{
    registerImportFormats (formats);
}

void GuardedAudioFileDecoder::registerImportFormats (juce::AudioFormatManager& manager)
{
    manager.registerBasicFormats();
    // The manager takes ownership of the format; false keeps it from becoming the default one.
    manager.registerFormat (new OpusAudioFormat(), false);
}

bool GuardedAudioFileDecoder::decode (const juce::File& file, juce::AudioBuffer<float>& destination, DecodedAudioInfo& info,
                                      const std::function<bool()>& shouldStop, const std::function<void (float)>& progress,
                                      juce::String& error)
{
    error.clear();
    if (! checkFile (file, error))
        return false;

    auto reader = SafeAudioFileStreams::createSafeReaderFor (formats, file, shouldStop);
    if (reader == nullptr)
    {
        // No reader also results from a stop during opening, which must not be reported as an
        // unreadable file.
        if (shouldStop == nullptr || ! shouldStop())
            error = quoted (file) + " is not an audio file that can be read (WAV, AIFF, FLAC, Ogg Vorbis, MP3 or Opus).";
        return false;
    }
    if (! checkHeader (file, *reader, error))
        return false;

    // checkHeader has bounded the length, so the cast loses nothing.
    const auto length = (int) reader->lengthInSamples;
    // Filled before any audio is read, so it holds values even when a later stage fails; only a
    // true result makes them count.
    info = { reader->sampleRate, (int) reader->bitsPerSample, (int) reader->numChannels, reader->lengthInSamples };

    try
    {
        // Old contents are not kept and new ones not cleared, as the loop below writes each sample
        // on success.
        destination.setSize ((int) reader->numChannels, length, false, false, false);
    }
    catch (const std::bad_alloc&)
    {
        error = quoted (file) + " is too large for the memory available.";
        return false;
    }

    // The reader owns its input stream, so the reference holds as long as the reader lives.
    const auto& stream = *dynamic_cast<SafeAudioFileStreams::SafeFileInputStream*> (reader->input);
    for (int start = 0; start < length; start += blockSize)
    {
        if (shouldStop != nullptr && shouldStop())
            return false;

        // The last block may be shorter: a length of two and a half blocks is read as two full
        // counts and a half one.
        const auto count = std::min (blockSize, length - start);
        const auto read = reader->read (&destination, start, count, start, true, true);
        // The reader's answer alone is not relied on; a failure noted by the stream also ends the
        // decoding.
        if (! read || stream.hasFailed())
        {
            if (shouldStop == nullptr || ! shouldStop())
                error = quoted (file) + " could not be read to its end.";
            return false;
        }
        // Called after the block is in place, so the last call gives exactly 1.
        if (progress != nullptr)
            progress ((float) (start + count) / (float) length);
    }

    // Judged only for WAV and AIFF, because a decoder of compressed audio may ask for bytes past
    // the end of a whole file. The destination is already filled here, but the false result means
    // it is not to be used.
    if (readsUncompressed (*reader) && stream.hadShortRead())
    {
        error = quoted (file) + " is cut short: it ends before the audio its header announces.";
        return false;
    }
    return true;
}
