/*
 * Encodes float audio to Ogg Opus on a stream the caller supplies. The factory sets up the encoder
 * with its tags and bit rate, then wraps it in a writer that interleaves each buffer and passes it
 * on. Encoded bytes come back through a callback that writes them to the same stream, so that
 * stream must outlive the encoder.
 */
#include "plugin/files/export/encoders/OpusFileWriter.h"

#include <opusenc.h>

#include <vector>

namespace
{
// A rate's place here plus one is its option index, so inserting a rate shifts the later options
// and the default index.
constexpr int bitRatesKbps[] = { 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 510 };

class OpusEncodingWriter : public juce::AudioFormatWriter
{
public:
    OpusEncodingWriter (juce::OutputStream* out, double rate, unsigned int channels, OggOpusEnc* encoderToUse)
        : juce::AudioFormatWriter (out, "Opus file", rate, channels, 32), encoder (encoderToUse)
    {
        usesFloatingPointData = true;
    }

    ~OpusEncodingWriter() override
    {
        if (encoder != nullptr)
        {
            // Draining still writes the last packets to the stream, so it has to come before the
            // destroy, and both before the base class deletes the stream.
            ope_encoder_drain (encoder);
            ope_encoder_destroy (encoder);
        }
        if (output != nullptr)
            output->flush();
    }

    // With floating-point data the framework hands float channels through the int pointers.
    bool write (const int** data, int numSamples) override
    {
        if (numSamples <= 0)
            return true;
        // A failed write is remembered, and later calls are refused rather than continuing after a
        // gap.
        if (encoder == nullptr || failed)
            return false;

        const auto channels = (size_t) numChannels;
        interleaved.resize ((size_t) numSamples * channels);
        for (size_t c = 0; c < channels; ++c)
        {
            // A null channel becomes silence. In stereo, frame 3 of channel 1 lands at 3 * 2 + 1 =
            // 7.
            const auto* source = reinterpret_cast<const float*> (data[c]);
            for (int i = 0; i < numSamples; ++i)
                interleaved[(size_t) i * channels + c] = source != nullptr ? source[i] : 0.0f;
        }
        failed = ope_encoder_write_float (encoder, interleaved.data(), numSamples) != OPE_OK;
        return ! failed;
    }

    // The library expects 0 for success, the reverse of the stream's bool.
    static int writeCallback (void* user, const unsigned char* bytes, opus_int32 length)
    {
        auto* stream = static_cast<juce::OutputStream*> (user);
        return stream->write (bytes, (size_t) length) ? 0 : 1;
    }

    // Nothing to close: the writer owns the stream and flushes it in its destructor.
    static int closeCallback (void*) { return 0; }

private:
    OggOpusEnc* encoder = nullptr;
    std::vector<float> interleaved;
    bool failed = false;
};
} // namespace

juce::StringArray OpusFileWriter::qualityOptions()
{
    juce::StringArray options { "Auto" };
    for (const auto kbps : bitRatesKbps)
        options.add (juce::String (kbps) + " kbps");
    return options;
}

juce::AudioFormatWriter* OpusFileWriter::create (juce::OutputStream* out, double rate, unsigned int channels,
                                                const juce::StringPairArray& metadata, int qualityOptionIndex)
{
    // Every null return leaves the stream with the caller, since only the writer built at the end
    // takes it over.
    if (out == nullptr || channels < 1 || channels > 8 || rate < 100.0 || rate > 768000.0)
        return nullptr;

    OggOpusComments* comments = ope_comments_create();
    if (comments == nullptr)
        return nullptr;
    if (metadata.containsKey (juce::OggVorbisAudioFormat::id3comment))
        ope_comments_add (comments, "COMMENT", metadata[juce::OggVorbisAudioFormat::id3comment].toRawUTF8());

    const OpusEncCallbacks callbacks { &OpusEncodingWriter::writeCallback, &OpusEncodingWriter::closeCallback };
    int error = OPE_OK;
    // Mapping family 0 covers mono and stereo; 3 to 8 channels need family 1, the surround
    // layouts.
    OggOpusEnc* encoder = ope_encoder_create_callbacks (&callbacks, out, comments, (opus_int32) juce::roundToInt (rate),
                                                        (int) channels, channels > 2 ? 1 : 0, &error);
    // The encoder holds its own copy of the tags, so they are freed here whether or not it was
    // created.
    ope_comments_destroy (comments);
    if (encoder == nullptr || error != OPE_OK)
    {
        if (encoder != nullptr)
            ope_encoder_destroy (encoder);
        return nullptr;
    }

    // Index 7 reads entry 6, 192, giving 192000 bits per second; 0 or an index out of range leaves
    // the rate to the codec.
    const int bitRate = qualityOptionIndex >= 1 && qualityOptionIndex <= (int) std::size (bitRatesKbps)
                            ? bitRatesKbps[qualityOptionIndex - 1] * 1000
                            : OPUS_AUTO;
    ope_encoder_ctl (encoder, OPUS_SET_BITRATE (bitRate));
    return new OpusEncodingWriter (out, rate, channels, encoder);
}
