/*
 * Lets libopusfile pull its bytes through callbacks over a juce::InputStream, so an Ogg Opus
 * stream reads like any other JUCE format. createReaderFor opens the decoder and hands it, with
 * the stream, to OpusReader, whose readSamples seeks when a request does not continue the last
 * one, decodes interleaved floats block by block and spreads them over the destination channels.
 * Writing and its quality options are passed on to OpusFileWriter.
 */
#include "plugin/files/formats/OpusAudioFormat.h"

#include "plugin/files/formats/FloatReaderSupport.h"

#include "plugin/files/export/encoders/OpusFileWriter.h"

#include <opusfile.h>

#include <cstdio>
#include <vector>

namespace
{
// A negative count goes through unchanged: opusfile takes it for a read error, and zero for the
// end of the stream.
int readFromStream (void* stream, unsigned char* destination, int bytes)
{
    return static_cast<juce::InputStream*> (stream)->read (destination, bytes);
}

int seekInStream (void* stream, opus_int64 offset, int whence)
{
    auto& input = *static_cast<juce::InputStream*> (stream);
    const auto target = FloatReaderSupport::seekTarget (input, offset, whence);
    return target >= 0 && input.setPosition (target) ? 0 : -1;
}

opus_int64 tellStream (void* stream)
{
    return static_cast<juce::InputStream*> (stream)->getPosition();
}

// With no close callback, op_free leaves the stream alone; the juce::AudioFormatReader base
// deletes it after ~OpusReader has freed the decoder that reads from it.
const OpusFileCallbacks streamCallbacks { readFromStream, seekInStream, tellStream, nullptr };

class OpusReader final : public juce::AudioFormatReader
{
public:
    OpusReader (juce::InputStream* stream, OggOpusFile* opened) : juce::AudioFormatReader (stream, "Opus file"), file (opened)
    {
        sampleRate = 48000.0;
        bitsPerSample = 32;
        usesFloatingPointData = true;
        numChannels = (unsigned int) op_channel_count (file, -1);
        // A negative total, as for a stream that cannot seek, becomes a length of zero.
        const auto total = op_pcm_total (file, -1);
        lengthInSamples = total > 0 ? total : 0;
        interleaved.resize ((size_t) (maxFrames * (int) numChannels));
    }

    ~OpusReader() override { op_free (file); }

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer, juce::int64 startSampleInFile,
                      int numSamples) override
    {
        if (startSampleInFile != position)
        {
            if (op_pcm_seek (file, startSampleInFile) != 0)
                return false;
            position = startSampleInFile;
        }

        const auto channels = (int) numChannels;
        int written = 0;
        while (written < numSamples)
        {
            // The buffer size is given in floats over all channels, but the result counts frames
            // per channel: 1000 stereo frames ask for 2000 floats and return at most 1000. Fewer
            // may come back, hence the loop.
            const auto wanted = std::min (maxFrames, numSamples - written);
            const auto frames = op_read_float (file, interleaved.data(), wanted * channels, nullptr);
            if (frames < 0)
                return false;
            if (frames == 0)
                break;

            FloatReaderSupport::spread (interleaved.data(), channels, frames, destChannels, numDestChannels, startOffsetInDestBuffer + written);
            written += frames;
            position += frames;
        }

        // When the stream ends early, the rest of the request is cleared and the read still
        // succeeds.
        FloatReaderSupport::clear (destChannels, numDestChannels, startOffsetInDestBuffer + written, numSamples - written);
        return true;
    }

private:
    static constexpr int maxFrames = 5760; // 120 ms, the longest Opus packet
    OggOpusFile* file = nullptr;
    std::vector<float> interleaved;
    juce::int64 position = 0;
};
} // namespace

OpusAudioFormat::OpusAudioFormat() : juce::AudioFormat ("Opus file", ".opus")
{
}

juce::Array<int> OpusAudioFormat::getPossibleSampleRates() { return { 48000 }; }

juce::Array<int> OpusAudioFormat::getPossibleBitDepths() { return { 32 }; }

juce::AudioFormatReader* OpusAudioFormat::createReaderFor (juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails)
{
    int error = 0;
    auto* file = sourceStream != nullptr ? op_open_callbacks (sourceStream, &streamCallbacks, nullptr, 0, &error) : nullptr;
    if (file == nullptr || op_channel_count (file, -1) < 1)
    {
        // The decoder is freed before the stream it points to. Without deleteStreamIfOpeningFails,
        // the stream stays with the caller.
        if (file != nullptr)
            op_free (file);
        if (deleteStreamIfOpeningFails)
            delete sourceStream;
        return nullptr;
    }
    return new OpusReader (sourceStream, file);
}

juce::StringArray OpusAudioFormat::getQualityOptions()
{
    return OpusFileWriter::qualityOptions();
}

juce::AudioFormatWriter* OpusAudioFormat::createWriterFor (juce::OutputStream* stream, double sampleRate,
                                                           unsigned int channels, int, const juce::StringPairArray& metadata,
                                                           int qualityOptionIndex)
{
    return OpusFileWriter::create (stream, sampleRate, channels, metadata, qualityOptionIndex);
}
