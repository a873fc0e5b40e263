#include "plugin/files/formats/CheckedFlacAudioFormat.h"

#include <FLAC/stream_decoder.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace
{
const char* const flacFormatName = "FLAC file";

struct DecoderDeleter
{
    void operator() (FLAC__StreamDecoder* decoder) const noexcept { FLAC__stream_decoder_delete (decoder); }
};

class FlacReader final : public juce::AudioFormatReader
{
public:
    using Integrity = CheckedFlacAudioFormat::Integrity;

    explicit FlacReader (juce::InputStream* stream) : juce::AudioFormatReader (stream, flacFormatName) {}

    ~FlacReader() override { decoder.reset(); }

    // True once the STREAMINFO block was read: a file cut in the metadata after it still opens,
    // so that the import can say it is cut short.
    bool open()
    {
        decoder.reset (FLAC__stream_decoder_new());
        if (decoder == nullptr || ! FLAC__stream_decoder_set_md5_checking (decoder.get(), true)
            || FLAC__stream_decoder_init_stream (decoder.get(), readFrom, seekTo, tellOf, lengthOf, isAtEnd, takeFrame, takeMetadata,
                                                 takeError, this)
                   != FLAC__STREAM_DECODER_INIT_STATUS_OK)
            return false;
        FLAC__stream_decoder_process_until_end_of_metadata (decoder.get());
        if (! sawStreamInfo)
            return false;

        // The first frame's number says where the stream starts. A stream its encoder could not
        // go back to (written to a pipe) announces no length; frames copied out of another
        // stream start above 0 under that stream's STREAMINFO, whose length and signature
        // describe the whole. The length of either is what its frames hold, counted by decoding
        // them once before they are read.
        lengthKnown = lengthInSamples > 0;
        if (decodeNextFrame() && (! lengthKnown || origin > 0))
            countLength();
        return true;
    }

    bool lengthIsAnnounced() const noexcept { return announced; }

    Integrity integrity() const noexcept { return state; }

    Integrity finish()
    {
        if (state != Integrity::intact || decoder == nullptr)
            return state;
        const auto checked = hasSignature && ! seeked && position == lengthInSamples;
        // The call compares the signature with the audio decoded so far, so it is asked only
        // when that audio is the whole stream.
        const auto matches = FLAC__stream_decoder_finish (decoder.get()) != 0;
        if (checked && ! matches)
            state = Integrity::signatureWrong;
        decoder.reset();
        return state;
    }

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer, juce::int64 startSampleInFile,
                      int numSamples) override
    {
        if (state != Integrity::intact || decoder == nullptr)
            return false;

        if (startSampleInFile != position && ! moveTo (startSampleInFile))
            return false;

        for (int written = 0; written < numSamples;)
        {
            const auto available = frameStart + frameLength - position;
            if (available <= 0)
            {
                if (decodeNextFrame())
                    continue;
                for (int c = 0; c < numDestChannels; ++c)
                    if (destChannels[c] != nullptr)
                        std::fill_n (destChannels[c] + startOffsetInDestBuffer + written, numSamples - written, 0);
                return false;
            }

            const auto count = (int) std::min<juce::int64> (available, numSamples - written);
            const auto from = (size_t) (position - frameStart);
            for (int c = 0; c < numDestChannels; ++c)
                if (destChannels[c] != nullptr)
                {
                    const auto& source = samples[(size_t) std::min (c, (int) numChannels - 1)];
                    std::copy_n (source.data() + from, count, destChannels[c] + startOffsetInDestBuffer + written);
                }
            written += count;
            position += count;
        }
        return true;
    }

private:
    // Decodes every frame after the first, then goes back to the start of the stream. A stream
    // that starts above 0 carries another stream's signature, which is not checked.
    void countLength()
    {
        announced = false;
        hasSignature = hasSignature && origin == 0;
        lengthKnown = false;
        while (decodeNextFrame())
            ;
        lengthInSamples = nextFrameStart;
        lengthKnown = true;
        if (state != Integrity::intact)
            return;
        if (! FLAC__stream_decoder_reset (decoder.get()) || ! FLAC__stream_decoder_process_until_end_of_metadata (decoder.get()))
        {
            state = Integrity::damaged;
            return;
        }
        frameStart = nextFrameStart = position = 0;
        frameLength = 0;
    }

    bool moveTo (juce::int64 sample)
    {
        if (sample >= frameStart && sample < frameStart + frameLength)
        {
            position = sample;
            return true;
        }
        // Out of order, the signature no longer describes what is decoded (libFLAC stops
        // checking it too).
        seeked = true;
        seeking = true;
        nextFrameStart = sample;
        frameLength = 0;
        frameTaken = false;
        const auto moved = FLAC__stream_decoder_seek_absolute (decoder.get(), (FLAC__uint64) (origin + sample)) != 0;
        seeking = false;
        if (! moved)
        {
            if (FLAC__stream_decoder_get_state (decoder.get()) == FLAC__STREAM_DECODER_SEEK_ERROR)
                FLAC__stream_decoder_flush (decoder.get());
            return false;
        }
        position = sample;
        return state == Integrity::intact;
    }

    // False when no frame follows: the stream ended or is damaged (state says which). The end of
    // a stream whose length is still being counted is no damage.
    bool decodeNextFrame()
    {
        frameTaken = false;
        while (! frameTaken && state == Integrity::intact)
        {
            if (FLAC__stream_decoder_get_state (decoder.get()) == FLAC__STREAM_DECODER_END_OF_STREAM)
            {
                if (lengthKnown)
                    state = Integrity::endsEarly;
                break;
            }
            if (! FLAC__stream_decoder_process_single (decoder.get()))
            {
                if (state == Integrity::intact)
                    state = FLAC__stream_decoder_get_state (decoder.get()) == FLAC__STREAM_DECODER_END_OF_STREAM ? Integrity::endsEarly
                                                                                                                  : Integrity::damaged;
                break;
            }
        }
        return frameTaken && state == Integrity::intact;
    }

    FLAC__StreamDecoderWriteStatus frame (const FLAC__Frame& f, const FLAC__int32* const buffer[])
    {
        const auto& header = f.header;
        // libFLAC gives every frame it hands over the number of its first sample.
        if (! originFound)
        {
            origin = (juce::int64) header.number.sample_number;
            originFound = true;
        }
        const auto start = (juce::int64) header.number.sample_number - origin;
        // A frame of another shape than the stream's, or not where the last one ended, means
        // frames were lost between them. libFLAC fills a gap in the numbers with frames of
        // silence, numbered on from the last frame and handed over in the same call as the frame
        // after the gap: a second frame in one call is one of those.
        if (frameTaken || header.number_type != FLAC__FRAME_NUMBER_TYPE_SAMPLE_NUMBER || header.channels != numChannels
            || header.bits_per_sample != bitsPerSample || start != nextFrameStart
            || (lengthKnown && (juce::int64) header.blocksize > lengthInSamples - start))
        {
            state = Integrity::damaged;
            return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
        }

        const auto length = (int) header.blocksize;
        const auto shift = 32 - (int) bitsPerSample;
        for (unsigned int c = 0; c < numChannels; ++c)
        {
            auto& channel = samples[c];
            if ((int) channel.size() < length)
                channel.resize ((size_t) length);
            for (int i = 0; i < length; ++i)
                channel[(size_t) i] = (int) ((std::uint32_t) buffer[c][i] << shift);
        }
        frameStart = start;
        frameLength = length;
        nextFrameStart = start + length;
        frameTaken = true;
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }

    void streamInfo (const FLAC__StreamMetadata_StreamInfo& info)
    {
        sawStreamInfo = info.channels > 0 && info.bits_per_sample > 0 && info.bits_per_sample <= 32;
        sampleRate = (double) info.sample_rate;
        bitsPerSample = info.bits_per_sample;
        numChannels = info.channels;
        lengthInSamples = (juce::int64) std::min<FLAC__uint64> (info.total_samples, (FLAC__uint64) std::numeric_limits<juce::int64>::max());
        hasSignature = std::any_of (std::begin (info.md5sum), std::end (info.md5sum), [] (FLAC__byte b) { return b != 0; });
        samples.assign (numChannels, {});
        for (auto& channel : samples)
            channel.reserve ((size_t) std::clamp<unsigned int> (info.max_blocksize, 16u, 65535u));
    }

    static FLAC__StreamDecoderReadStatus readFrom (const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes, void* client)
    {
        auto& input = *static_cast<FlacReader*> (client)->input;
        const auto wanted = (int) std::min<size_t> (*bytes, 1u << 20);
        const auto got = wanted > 0 ? input.read (buffer, wanted) : 0;
        *bytes = (size_t) std::max (0, got);
        return got > 0 ? FLAC__STREAM_DECODER_READ_STATUS_CONTINUE : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
    }

    static FLAC__StreamDecoderSeekStatus seekTo (const FLAC__StreamDecoder*, FLAC__uint64 offset, void* client)
    {
        auto& input = *static_cast<FlacReader*> (client)->input;
        return offset <= (FLAC__uint64) std::numeric_limits<juce::int64>::max() && input.setPosition ((juce::int64) offset)
                 ? FLAC__STREAM_DECODER_SEEK_STATUS_OK
                 : FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
    }

    static FLAC__StreamDecoderTellStatus tellOf (const FLAC__StreamDecoder*, FLAC__uint64* offset, void* client)
    {
        const auto position = static_cast<FlacReader*> (client)->input->getPosition();
        if (position < 0)
            return FLAC__STREAM_DECODER_TELL_STATUS_ERROR;
        *offset = (FLAC__uint64) position;
        return FLAC__STREAM_DECODER_TELL_STATUS_OK;
    }

    static FLAC__StreamDecoderLengthStatus lengthOf (const FLAC__StreamDecoder*, FLAC__uint64* length, void* client)
    {
        const auto total = static_cast<FlacReader*> (client)->input->getTotalLength();
        if (total < 0)
            return FLAC__STREAM_DECODER_LENGTH_STATUS_UNSUPPORTED;
        *length = (FLAC__uint64) total;
        return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
    }

    static FLAC__bool isAtEnd (const FLAC__StreamDecoder*, void* client)
    {
        return static_cast<FlacReader*> (client)->input->isExhausted();
    }

    static FLAC__StreamDecoderWriteStatus takeFrame (const FLAC__StreamDecoder*, const FLAC__Frame* f, const FLAC__int32* const buffer[],
                                                    void* client)
    {
        return static_cast<FlacReader*> (client)->frame (*f, buffer);
    }

    static void takeMetadata (const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* client)
    {
        // The stream is read again from its start once its length is counted.
        auto& reader = *static_cast<FlacReader*> (client);
        if (metadata->type == FLAC__METADATA_TYPE_STREAMINFO && ! reader.sawStreamInfo)
            reader.streamInfo (metadata->data.stream_info);
    }

    static void takeError (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus status, void* client)
    {
        auto& reader = *static_cast<FlacReader*> (client);
        // A seek lands anywhere in a frame and searches for the next one: that is no damage. A
        // metadata block that does not fit is not audio; the frames and the signature still
        // tell whether the audio is whole.
        if (reader.seeking || status == FLAC__STREAM_DECODER_ERROR_STATUS_BAD_METADATA)
            return;
        reader.state = Integrity::damaged;
    }

    std::unique_ptr<FLAC__StreamDecoder, DecoderDeleter> decoder;
    std::vector<std::vector<int>> samples;
    // Positions count from the first frame's first sample, origin in the stream's numbering.
    juce::int64 origin = 0, frameStart = 0, nextFrameStart = 0, position = 0;
    int frameLength = 0;
    Integrity state = Integrity::intact;
    bool sawStreamInfo = false, hasSignature = false, seeked = false, seeking = false;
    bool originFound = false, frameTaken = false;
    // lengthKnown: frames must end within lengthInSamples. announced: STREAMINFO gave that length.
    bool lengthKnown = false, announced = true;
};
} // namespace

CheckedFlacAudioFormat::CheckedFlacAudioFormat() : juce::AudioFormat (flacFormatName, ".flac")
{
}

juce::Array<int> CheckedFlacAudioFormat::getPossibleSampleRates()
{
    return { 8000, 11025, 12000, 16000, 22050, 32000, 44100, 48000, 88200, 96000, 176400, 192000, 352800, 384000 };
}

juce::Array<int> CheckedFlacAudioFormat::getPossibleBitDepths()
{
    return { 16, 24 };
}

juce::AudioFormatReader* CheckedFlacAudioFormat::createReaderFor (juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails)
{
    if (sourceStream == nullptr)
        return nullptr;
    auto reader = std::make_unique<FlacReader> (sourceStream);
    if (reader->open())
        return reader.release();
    if (! deleteStreamIfOpeningFails)
        reader->input = nullptr;
    return nullptr;
}

CheckedFlacAudioFormat::Integrity CheckedFlacAudioFormat::integrityOf (const juce::AudioFormatReader& reader)
{
    const auto* flac = dynamic_cast<const FlacReader*> (&reader);
    return flac != nullptr ? flac->integrity() : Integrity::intact;
}

bool CheckedFlacAudioFormat::lengthIsAnnounced (const juce::AudioFormatReader& reader)
{
    const auto* flac = dynamic_cast<const FlacReader*> (&reader);
    return flac == nullptr || flac->lengthIsAnnounced();
}

CheckedFlacAudioFormat::Integrity CheckedFlacAudioFormat::finishReading (juce::AudioFormatReader& reader)
{
    auto* flac = dynamic_cast<FlacReader*> (&reader);
    return flac != nullptr ? flac->finish() : Integrity::intact;
}
