#include "plugin/files/formats/Mp3AudioFormat.h"

#include "plugin/files/formats/FloatReaderSupport.h"

#include <mpg123.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace
{
mpg123_ssize_t readFromStream (void* stream, void* destination, size_t bytes)
{
    const auto wanted = (int) std::min<size_t> (bytes, (size_t) std::numeric_limits<int>::max());
    return std::max (0, static_cast<juce::InputStream*> (stream)->read (destination, wanted));
}

off_t seekInStream (void* stream, off_t offset, int whence)
{
    auto& input = *static_cast<juce::InputStream*> (stream);
    const auto target = FloatReaderSupport::seekTarget (input, offset, whence);
    return target >= 0 && input.setPosition (target) ? (off_t) target : (off_t) -1;
}

struct HandleDeleter
{
    void operator() (mpg123_handle* handle) const { mpg123_delete (handle); }
};
using Handle = std::unique_ptr<mpg123_handle, HandleDeleter>;

bool libraryIsReady()
{
    static const bool ready = mpg123_init() == MPG123_OK;
    return ready;
}

// Every MPEG rate, mono or stereo, as 32-bit float: the output format is the first frame's.
bool allowFloatOutput (mpg123_handle* handle)
{
    const long* rates = nullptr;
    size_t numRates = 0;
    mpg123_rates (&rates, &numRates);
    if (mpg123_format_none (handle) != MPG123_OK)
        return false;
    for (size_t i = 0; i < numRates; ++i)
        if (mpg123_format (handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32) != MPG123_OK)
            return false;
    return true;
}

struct OpenedStream
{
    Handle handle;
    long rate = 0;
    int channels = 0;
    juce::int64 length = 0;
    bool endsEarly = false;
    bool framesDamaged = false;
};

// The byte of the file where the stream its Info frame describes ends: the byte count it
// records starts at that frame, after any ID3v2 tags. -1 when the first frame records none.
juce::int64 announcedEndOf (juce::InputStream& stream)
{
    juce::int64 start = 0;
    std::uint8_t tag[10] {};
    while (stream.setPosition (start) && stream.read (tag, 10) == 10 && tag[0] == 'I' && tag[1] == 'D' && tag[2] == '3')
    {
        const auto size = (juce::int64) (tag[6] & 0x7f) << 21 | (tag[7] & 0x7f) << 14 | (tag[8] & 0x7f) << 7 | (tag[9] & 0x7f);
        start += 10 + size + ((tag[5] & 0x10) != 0 ? 10 : 0);
    }

    // The frame header, its CRC, the side information (by MPEG version and mono or not), then
    // "Xing" or "Info", its flags, and the frame count and byte count each flag announces.
    std::uint8_t frame[4 + 2 + 32 + 16] {};
    if (! stream.setPosition (start) || stream.read (frame, (int) sizeof (frame)) != (int) sizeof (frame)
        || frame[0] != 0xff || (frame[1] & 0xe0) != 0xe0)
        return -1;
    const auto mpeg1 = ((frame[1] >> 3) & 3) == 3;
    const auto mono = ((frame[3] >> 6) & 3) == 3;
    const auto* info = frame + 4 + ((frame[1] & 1) == 0 ? 2 : 0) + (mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17));
    if (std::memcmp (info, "Xing", 4) != 0 && std::memcmp (info, "Info", 4) != 0)
        return -1;
    const auto flags = juce::ByteOrder::bigEndianInt (info + 4);
    if ((flags & 2) == 0)
        return -1;
    return start + (juce::int64) juce::ByteOrder::bigEndianInt (info + ((flags & 1) != 0 ? 12 : 8));
}

// Opens a layer III stream and counts its frames; none when the bytes are not one.
OpenedStream openStream (juce::InputStream& stream)
{
    OpenedStream opened;
    int error = MPG123_OK;
    if (! libraryIsReady())
        return opened;
    const auto announcedEnd = announcedEndOf (stream);
    if (! stream.setPosition (0))
        return opened;
    Handle handle (mpg123_new (nullptr, &error));
    if (handle == nullptr
        || mpg123_param (handle.get(), MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS, 0.0) != MPG123_OK
        || ! allowFloatOutput (handle.get())
        || mpg123_replace_reader_handle (handle.get(), readFromStream, seekInStream, nullptr) != MPG123_OK
        || mpg123_open_handle (handle.get(), &stream) != MPG123_OK)
        return opened;

    long rate = 0;
    int channels = 0, encoding = 0;
    mpg123_frameinfo2 frame {};
    if (mpg123_getformat (handle.get(), &rate, &channels, &encoding) != MPG123_OK || encoding != MPG123_ENC_FLOAT_32
        || rate <= 0 || channels < 1 || channels > 2 || mpg123_info2 (handle.get(), &frame) != MPG123_OK || frame.layer != 3)
        return opened;

    // Later frames of another rate or channel count are converted to the first one's, so the
    // reader's format holds for the whole stream.
    if (mpg123_format_none (handle.get()) != MPG123_OK || mpg123_format (handle.get(), rate, channels, MPG123_ENC_FLOAT_32) != MPG123_OK)
        return opened;

    // An encoder that records its delay and padding also records the stream's frame count; the
    // count read from the frames themselves replaces it, and the decoder drops the recorded
    // delay and padding when the frames end before the count. Frames missing from a file that
    // holds every byte the encoder recorded were lost inside it, not at its end.
    long delay = -1;
    double unused = 0.0;
    const auto announcesLength = mpg123_getstate (handle.get(), MPG123_ENC_DELAY, &delay, &unused) == MPG123_OK && delay >= 0;
    const auto announcedFrames = mpg123_framelength (handle.get());
    if (mpg123_scan (handle.get()) != MPG123_OK)
        return opened;
    const auto frames = mpg123_framelength (handle.get());
    const auto length = mpg123_length (handle.get());

    opened.handle = std::move (handle);
    opened.rate = rate;
    opened.channels = channels;
    opened.length = length > 0 ? (juce::int64) length : 0;
    const auto framesMissing = announcesLength && frames < announcedFrames;
    const auto holdsItsBytes = announcedEnd >= 0 && stream.getTotalLength() >= announcedEnd;
    opened.endsEarly = framesMissing && ! holdsItsBytes;
    opened.framesDamaged = framesMissing && holdsItsBytes;
    return opened;
}

class Mp3Reader final : public juce::AudioFormatReader
{
public:
    Mp3Reader (juce::InputStream* stream, OpenedStream opened)
        : juce::AudioFormatReader (stream, "MP3 file"), handle (std::move (opened.handle)), endsEarly (opened.endsEarly),
          framesDamaged (opened.framesDamaged)
    {
        sampleRate = (double) opened.rate;
        bitsPerSample = 32;
        usesFloatingPointData = true;
        numChannels = (unsigned int) opened.channels;
        lengthInSamples = opened.length;
        interleaved.resize ((size_t) (maxFrames * opened.channels));
    }

    bool endsBeforeItsAnnouncedLength() const noexcept { return endsEarly; }
    bool hasDamagedFrames() const noexcept { return framesDamaged; }

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer, juce::int64 startSampleInFile,
                      int numSamples) override
    {
        if (startSampleInFile != position)
        {
            if (mpg123_seek (handle.get(), (off_t) startSampleInFile, SEEK_SET) < 0)
                return false;
            position = startSampleInFile;
        }

        const auto channels = (int) numChannels;
        const auto bytesPerFrame = sizeof (float) * (size_t) channels;
        int written = 0;
        while (written < numSamples)
        {
            const auto wanted = std::min (maxFrames, numSamples - written);
            size_t done = 0;
            const auto result = mpg123_read (handle.get(), interleaved.data(), (size_t) wanted * bytesPerFrame, &done);
            if (result != MPG123_OK && result != MPG123_DONE && result != MPG123_NEW_FORMAT)
                return false;

            const auto frames = std::min (wanted, (int) (done / bytesPerFrame));
            FloatReaderSupport::spread (interleaved.data(), channels, frames, destChannels, numDestChannels, startOffsetInDestBuffer + written);
            written += frames;
            position += frames;
            if (result == MPG123_DONE || (frames == 0 && result == MPG123_OK))
                break;
        }

        FloatReaderSupport::clear (destChannels, numDestChannels, startOffsetInDestBuffer + written, numSamples - written);
        return true;
    }

private:
    static constexpr int maxFrames = 4608; // four MPEG-1 frames
    Handle handle;
    bool endsEarly = false;
    bool framesDamaged = false;
    std::vector<float> interleaved;
    juce::int64 position = 0;
};
} // namespace

Mp3AudioFormat::Mp3AudioFormat() : juce::AudioFormat ("MP3 file", ".mp3")
{
}

juce::Array<int> Mp3AudioFormat::getPossibleSampleRates()
{
    return { 8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000 };
}

juce::Array<int> Mp3AudioFormat::getPossibleBitDepths() { return { 32 }; }

juce::AudioFormatReader* Mp3AudioFormat::createReaderFor (juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails)
{
    auto opened = sourceStream != nullptr ? openStream (*sourceStream) : OpenedStream();
    if (opened.handle == nullptr)
    {
        if (deleteStreamIfOpeningFails)
            delete sourceStream;
        return nullptr;
    }
    return new Mp3Reader (sourceStream, std::move (opened));
}

bool Mp3AudioFormat::endsBeforeItsAnnouncedLength (const juce::AudioFormatReader& reader)
{
    const auto* mp3 = dynamic_cast<const Mp3Reader*> (&reader);
    return mp3 != nullptr && mp3->endsBeforeItsAnnouncedLength();
}

bool Mp3AudioFormat::hasDamagedFrames (const juce::AudioFormatReader& reader)
{
    const auto* mp3 = dynamic_cast<const Mp3Reader*> (&reader);
    return mp3 != nullptr && mp3->hasDamagedFrames();
}
