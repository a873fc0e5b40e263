/*
 * Opens RIFF/WAVE files whose samples are 64-bit floats and delivers them as 32-bit floats. The
 * format object walks the chunks from the stream's current position, remembers what the "fmt "
 * chunk says, and at the "data" chunk hands the stream, the audio's byte position and size to a
 * reader. From then on the reader owns the stream and seeks in it for each request, so requests
 * may come in any order. Any other file is refused with a null reader.
 */
#include "plugin/files/formats/Float64WavAudioFormat.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace
{
constexpr int formatFloat = 3;
constexpr int formatExtensible = 0xfffe;

class Float64WavReader final : public juce::AudioFormatReader
{
public:
    Float64WavReader (juce::InputStream* stream, juce::int64 dataStart, juce::int64 dataBytes, unsigned int channels, double rate)
        : juce::AudioFormatReader (stream, "WAV file"), start (dataStart)
    {
        sampleRate = rate;
        numChannels = channels;
        bitsPerSample = 64;
        usesFloatingPointData = true;
        // Whole frames only: 100 bytes of stereo give 100 / 16 = 6 frames, and the last 4 bytes
        // are dropped. The division needs channels to be non-zero, which createReaderFor checks
        // first.
        lengthInSamples = dataBytes / (juce::int64) (8 * channels);
    }

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer, juce::int64 startSampleInFile,
                      int numSamples) override
    {
        const auto frameBytes = (int) (8 * numChannels);
        if (! input->setPosition (start + startSampleInFile * frameBytes))
            return false;

        // Holds interleaved samples, cut to whole frames per pass: 2048 frames for stereo, 1365
        // for three channels with one slot left unused.
        std::array<double, 4096> block {};
        const auto framesPerBlock = (int) block.size() / (int) numChannels;
        for (int done = 0; done < numSamples;)
        {
            const auto frames = std::min (framesPerBlock, numSamples - done);
            const auto wanted = frames * frameBytes;
            const auto got = input->read (block.data(), wanted);
            // A short read fails the whole call, though blocks converted before it are already in
            // the destination.
            if (got < wanted)
                return false;
            for (int c = 0; c < numDestChannels; ++c)
            {
                if (destChannels[c] == nullptr)
                    continue;
                // With usesFloatingPointData set, the int pointers really address float buffers.
                auto* out = reinterpret_cast<float*> (destChannels[c]) + startOffsetInDestBuffer + done;
                if (c >= (int) numChannels)
                {
                    std::fill (out, out + frames, 0.0f);
                    continue;
                }
                for (int i = 0; i < frames; ++i)
                {
                    double value = 0.0;
                    std::memcpy (&value, &block[(size_t) (i * (int) numChannels + c)], sizeof (value));
                    out[i] = (float) juce::ByteOrder::swapIfBigEndian (value);
                }
            }
            done += frames;
        }
        return true;
    }

private:
    juce::int64 start;
};
} // namespace

Float64WavAudioFormat::Float64WavAudioFormat() : juce::AudioFormat ("WAV file (64-bit float)", ".wav .wave .bwf")
{
}

juce::AudioFormatReader* Float64WavAudioFormat::createReaderFor (juce::InputStream* stream, bool deleteStreamIfOpeningFails)
{
    // Without the delete flag the stream stays the caller's, at whatever position parsing reached.
    const auto refuse = [&] () -> juce::AudioFormatReader* {
        if (deleteStreamIfOpeningFails)
            delete stream;
        return nullptr;
    };

    char riff[4] {}, wave[4] {};
    if (stream->read (riff, 4) != 4 || std::memcmp (riff, "RIFF", 4) != 0)
        return refuse();
    stream->readInt();
    if (stream->read (wave, 4) != 4 || std::memcmp (wave, "WAVE", 4) != 0)
        return refuse();

    unsigned int channels = 0;
    double rate = 0.0;
    bool float64 = false;
    while (! stream->isExhausted())
    {
        char id[4] {};
        if (stream->read (id, 4) != 4)
            return refuse();
        const auto size = (juce::int64) (juce::uint32) stream->readInt();
        // Taken before the chunk's fields are read, so the walk resumes correctly however many
        // were consumed. Chunks are padded to even length: a size of 5 advances 6 bytes.
        const auto next = stream->getPosition() + size + (size & 1);
        if (std::memcmp (id, "fmt ", 4) == 0 && size >= 16)
        {
            const auto tag = (int) (juce::uint16) stream->readShort();
            channels = (juce::uint16) stream->readShort();
            rate = (double) (juce::uint32) stream->readInt();
            stream->readInt();   // bytes per second
            stream->readShort(); // block align
            const auto bits = (int) (juce::uint16) stream->readShort();
            auto format = tag;
            if (tag == formatExtensible && size >= 40)
            {
                // The sub-format follows these 8 bytes, and its first two bytes hold the actual
                // format code.
                stream->skipNextBytes (8); // extension size, valid bits, channel mask
                format = (int) (juce::uint16) stream->readShort();
            }
            float64 = format == formatFloat && bits == 64;
        }
        else if (std::memcmp (id, "data", 4) == 0)
        {
            // The format chunk must come before the audio, since these values are still unset
            // otherwise.
            if (! float64 || channels == 0)
                return refuse();
            return new Float64WavReader (stream, stream->getPosition(), size, channels, rate);
        }
        if (! stream->setPosition (next))
            return refuse();
    }
    return refuse();
}
