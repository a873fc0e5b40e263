/*
 * Walks the chunks of a WAV stream before the framework's reader is made and gives no reader when
 * a format chunk declares an extensible header with too many channels. Other streams, including
 * those that are not WAV at all, go on to the base class from the position they came with.
 */
#include "plugin/files/CheckedWavAudioFormat.h"

#include <cstring>

namespace
{
// Whether any format chunk declares an extensible header of more channels than allowed, walking
// every chunk as the framework's reader does. Reads from the stream's position and puts it back.
bool declaresTooManyExtensibleChannels (juce::InputStream& stream, int maxChannels)
{
    const auto start = stream.getPosition();
    char riff[4] {}, wave[4] {};
    auto tooMany = false;
    if (stream.read (riff, 4) == 4 && (std::memcmp (riff, "RIFF", 4) == 0 || std::memcmp (riff, "RF64", 4) == 0))
    {
        // The overall size after the RIFF mark is skipped unused; the walk goes by the chunks' own
        // sizes.
        stream.readInt();
        if (stream.read (wave, 4) == 4 && std::memcmp (wave, "WAVE", 4) == 0)
        {
            // The cap bounds the time spent on a file made of very many tiny chunks.
            for (int chunk = 0; chunk < 1024 && ! tooMany && ! stream.isExhausted(); ++chunk)
            {
                char id[4] {};
                if (stream.read (id, 4) != 4)
                    break;
                // Read as unsigned, so that a size of 2 GB or more does not turn negative and send
                // the walk backwards.
                const auto size = (juce::int64) (juce::uint32) stream.readInt();
                // Chunks are padded to an even length: a size of 17 puts the next chunk 18 bytes
                // on. Taken before the format fields are read, so that reading them does not shift
                // it.
                const auto next = stream.getPosition() + size + (size & 1);
                if (std::memcmp (id, "fmt ", 4) == 0)
                {
                    const auto tag = (juce::uint16) stream.readShort();
                    const auto channels = (int) (juce::uint16) stream.readShort();
                    tooMany = tag == 0xfffe && channels > maxChannels;
                }
                if (! stream.setPosition (next))
                    break;
            }
        }
    }
    // The framework's reader parses the header again from here.
    stream.setPosition (start);
    return tooMany;
}
} // namespace

CheckedWavAudioFormat::CheckedWavAudioFormat (int maxChannels) : maxExtensibleChannels (maxChannels)
{
}

juce::AudioFormatReader* CheckedWavAudioFormat::createReaderFor (juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails)
{
    if (sourceStream != nullptr && declaresTooManyExtensibleChannels (*sourceStream, maxExtensibleChannels))
    {
        // Keeps the base class's ownership rule: on failure the stream is deleted only when asked,
        // and otherwise stays the caller's.
        if (deleteStreamIfOpeningFails)
            delete sourceStream;
        return nullptr;
    }
    return juce::WavAudioFormat::createReaderFor (sourceStream, deleteStreamIfOpeningFails);
}
