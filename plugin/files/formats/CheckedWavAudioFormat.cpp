#include "plugin/files/formats/CheckedWavAudioFormat.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace
{
enum class Header
{
    safe,
    chunkPastTheEnd,
    tooManyChannels
};

// Whether a chunk other than the audio runs past the end of the file, or a format chunk declares
// an extensible header of more channels than allowed, walking every chunk as the framework's
// reader does. Reads from the stream's position and puts it back.
Header checkHeader (juce::InputStream& stream, int maxChannels)
{
    const auto start = stream.getPosition();
    const auto total = stream.getTotalLength();
    char riff[4] {}, wave[4] {};
    auto header = Header::safe;
    if (stream.read (riff, 4) == 4 && (std::memcmp (riff, "RIFF", 4) == 0 || std::memcmp (riff, "RF64", 4) == 0))
    {
        // The chunks the reader walks end where the RIFF size says (RF64's says "all"), or with the file.
        const auto riffSize = (juce::int64) (juce::uint32) stream.readInt();
        const auto end = std::min (total, stream.getPosition() + riffSize);
        if (stream.read (wave, 4) == 4 && std::memcmp (wave, "WAVE", 4) == 0)
        {
            for (int chunk = 0; chunk < 1024 && header == Header::safe && stream.getPosition() + 8 <= end; ++chunk)
            {
                char id[4] {};
                if (stream.read (id, 4) != 4)
                    break;
                const auto size = (juce::int64) (juce::uint32) stream.readInt();
                const auto next = stream.getPosition() + size + (size & 1);
                if (std::memcmp (id, "data", 4) != 0 && stream.getPosition() + size > total)
                    header = Header::chunkPastTheEnd;
                else if (std::memcmp (id, "fmt ", 4) == 0)
                {
                    const auto tag = (juce::uint16) stream.readShort();
                    const auto channels = (int) (juce::uint16) stream.readShort();
                    if (tag == 0xfffe && channels > maxChannels)
                        header = Header::tooManyChannels;
                }
                if (! stream.setPosition (next))
                    break;
            }
        }
    }
    stream.setPosition (start);
    return header;
}
} // namespace

CheckedWavAudioFormat::CheckedWavAudioFormat (int maxChannels) : maxExtensibleChannels (maxChannels)
{
}

juce::AudioFormatReader* CheckedWavAudioFormat::createReaderFor (juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails)
{
    if (sourceStream != nullptr && checkHeader (*sourceStream, maxExtensibleChannels) != Header::safe)
    {
        if (deleteStreamIfOpeningFails)
            delete sourceStream;
        return nullptr;
    }
    return juce::WavAudioFormat::createReaderFor (sourceStream, deleteStreamIfOpeningFails);
}

bool CheckedWavAudioFormat::hasAChunkPastTheEnd (const juce::File& file)
{
    juce::FileInputStream stream (file);
    return ! stream.failedToOpen() && checkHeader (stream, std::numeric_limits<int>::max()) == Header::chunkPastTheEnd;
}
