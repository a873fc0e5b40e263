#include "dsp/effects/EffectsTestSignals.h"
#include "files/FileTestFolder.h"
#include "files/formats/OggTestPages.h"
#include "files/formats/ImportDecode.h"
#include "jobs/AudioFixtures.h"
#include "plugin/files/formats/CheckedWavAudioFormat.h"
#include "plugin/files/formats/CompressedStreamEnds.h"
#include "support/InjectedAllocationFailure.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

using namespace korvo::test;

namespace
{
// Far more than any fixture here decodes to, far less than what their headers claim.
constexpr std::size_t largeBytes = 64u << 20;

juce::AudioBuffer<float> tone (int channels, int samples, double rate)
{
    juce::AudioBuffer<float> audio (channels, samples);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            audio.setSample (c, i, 0.25f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * (c + 1) * i / rate));
    return audio;
}

void putLittle (juce::MemoryBlock& block, size_t at, std::uint64_t value, int bytes)
{
    auto* b = static_cast<std::uint8_t*> (block.getData());
    for (int i = 0; i < bytes; ++i)
        b[at + (size_t) i] = (std::uint8_t) (value >> (8 * i));
}

// Bytes of a seeded generator, the same in every run.
void scramble (juce::MemoryBlock& block, size_t at, size_t count, juce::int64 seed)
{
    juce::Random random (seed);
    auto* b = static_cast<std::uint8_t*> (block.getData());
    for (size_t i = at; i < at + count && i < block.getSize(); ++i)
        b[i] = (std::uint8_t) random.nextInt (256);
}

// Writes over part of a file in place, as another program writing into it does: the file keeps
// its inode and, unless truncate is set, its length.
void writeInPlace (const juce::File& file, juce::int64 at, const void* bytes, size_t count, bool truncate = false)
{
    std::fstream out (file.getFullPathName().toStdString(),
                      std::ios::in | std::ios::out | std::ios::binary | (truncate ? std::ios::trunc : std::ios::openmode()));
    ASSERT_TRUE (out.is_open());
    out.seekp (at);
    out.write (static_cast<const char*> (bytes), (std::streamsize) count);
    ASSERT_TRUE (out.good());
}

size_t offsetOf (const juce::MemoryBlock& block, const char* tag)
{
    const auto* b = static_cast<const char*> (block.getData());
    const auto* found = std::search (b, b + block.getSize(), tag, tag + std::strlen (tag));
    EXPECT_NE (found, b + block.getSize()) << tag;
    return (size_t) (found - b);
}

class GuardedAudioFileDecoderTest : public ::testing::Test
{
protected:
    static ImportDecode decode (const juce::File& file) { return decodeForImport (file); }

    // A 4 KB WAV whose header describes the format given and a data chunk of dataBytes.
    juce::File wavHeader (const juce::String& name, int channels, int rate, int bits, std::uint32_t dataBytes)
    {
        juce::MemoryBlock block (4096, true);
        std::memcpy (block.getData(), "RIFF\0\0\0\0WAVEfmt ", 16);
        putLittle (block, 4, 0xfffffff0u, 4);
        putLittle (block, 16, 16, 4);
        putLittle (block, 20, 1, 2);
        putLittle (block, 22, (std::uint64_t) channels, 2);
        putLittle (block, 24, (std::uint64_t) rate, 4);
        putLittle (block, 28, (std::uint64_t) rate * (std::uint64_t) channels * (std::uint64_t) (bits / 8), 4);
        putLittle (block, 32, (std::uint64_t) channels * (std::uint64_t) (bits / 8), 2);
        putLittle (block, 34, (std::uint64_t) bits, 2);
        std::memcpy (static_cast<char*> (block.getData()) + 36, "data", 4);
        putLittle (block, 40, dataBytes, 4);
        const auto file = files.file (name);
        file.replaceWithData (block.getData(), block.getSize());
        return file;
    }

    juce::File patched (const juce::File& source, const juce::String& name, const std::function<void (juce::MemoryBlock&)>& patch)
    {
        juce::MemoryBlock block;
        source.loadFileAsData (block);
        patch (block);
        const auto file = files.file (name);
        file.replaceWithData (block.getData(), block.getSize());
        return file;
    }

    juce::File cutTo (const juce::File& source, const juce::String& name, size_t bytes)
    {
        return patched (source, name, [bytes] (juce::MemoryBlock& block) { block.setSize (bytes); });
    }

    // What the import's decoder made of a file that the change was made to once 30 % of its
    // audio was decoded, from the decoder's own progress report.
    struct ChangedDecode
    {
        ImportDecode outcome;
        bool changed = false;
        int reportsAfterTheChange = 0;
    };
    static ChangedDecode decodeChangedMidway (const juce::File& file, const std::function<void()>& change)
    {
        ChangedDecode decode;
        GuardedAudioFileDecoder decoder;
        auto& outcome = decode.outcome;
        outcome.ok = decoder.decode (file, outcome.audio, outcome.info, nullptr, [&] (float fraction) {
            if (decode.changed)
                ++decode.reportsAfterTheChange;
            else if (fraction >= 0.3f)
                change(), decode.changed = true;
        }, outcome.error);
        return decode;
    }

    FileTestFolder files;
};

// Headers that claim more than their file holds, or that cannot be read to their end, are
// refused with a message before anything they claim is allocated.
TEST_F (GuardedAudioFileDecoderTest, HeadersThatClaimMoreThanTheFileHoldsAreRefusedBeforeAllocating)
{
    const auto flacTool = files.writeWav ("source.wav", tone (2, 4800, 48000.0), 48000.0);
    const auto flac = files.file ("padded.flac");
    ASSERT_TRUE (runTool ({ "flac", "--silent", "--force", "--padding=8192", "-o", flac.getFullPathName(), flacTool.getFullPathName() }));
    constexpr size_t metadataBytes = 4000; // inside the padding block, before any audio

    struct Case
    {
        const char* what;
        std::function<juce::File()> make;
        const char* message;
    };
    const Case cases[] = {
        { "4 KB WAV claiming a billion frames", [&] { return wavHeader ("billion.wav", 1, 48000, 16, 0xfffffff0u); }, "cut short" },
        { "4 KB WAV of 16 channels at 768 kHz", [&] { return wavHeader ("wide.wav", 16, 768000, 32, 0xfffffff0u); }, "cut short" },
        { "FLAC claiming 300 million samples",
          [&] {
              return patched (flac, "long.flac", [] (juce::MemoryBlock& block) {
                  // STREAMINFO's 36-bit sample count sits in the low bits of bytes 21..25.
                  auto* b = static_cast<std::uint8_t*> (block.getData());
                  const std::uint64_t total = 300000000;
                  b[21] = (std::uint8_t) ((b[21] & 0xf0) | ((total >> 32) & 0x0f));
                  for (int i = 0; i < 4; ++i)
                      b[22 + i] = (std::uint8_t) (total >> (24 - 8 * i));
              });
          },
          "cut short" },
        { "FLAC of 44 bytes", [&] { return cutTo (flac, "tiny.flac", 44); }, "cut short" },
        { "FLAC cut inside its metadata", [&] { return cutTo (flac, "metadata.flac", metadataBytes); }, "cut short" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto file = c.make();
        InjectedAllocationFailure memory (largeBytes, 0);
        const auto outcome = decode (file);
        EXPECT_FALSE (outcome.ok);
        EXPECT_TRUE (outcome.error.contains (c.message)) << outcome.error;
        EXPECT_EQ (memory.largeRequests(), 0) << "nothing the header claims was allocated";
    }
}

// Valid files that other players read are imported (MP3 of every MPEG version: see
// Mp3AudioFormatTest); headers that describe samples no reader can take are refused, and said
// as they are.
TEST_F (GuardedAudioFileDecoderTest, FloatFilesAreReadAndBadSampleFormatsAreNamed)
{
    const auto source = tone (2, 9600, 48000.0);
    const auto wav = files.writeWav ("source.wav", source, 48000.0);
    const auto reference = decode (wav);
    ASSERT_TRUE (reference.ok) << reference.error;

    const auto float64 = files.file ("double.wav");
    ASSERT_TRUE (runTool ({ "sox", wav.getFullPathName(), "-e", "floating-point", "-b", "64", float64.getFullPathName() }));
    const auto doubles = decode (float64);
    ASSERT_TRUE (doubles.ok) << doubles.error;
    ASSERT_EQ (doubles.audio.getNumChannels(), 2);
    ASSERT_EQ (doubles.audio.getNumSamples(), reference.audio.getNumSamples());
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < reference.audio.getNumSamples(); i += 7)
            ASSERT_EQ (doubles.audio.getSample (c, i), reference.audio.getSample (c, i)) << c << " " << i;

    const auto fmt = [] (const juce::MemoryBlock& block) { return offsetOf (block, "fmt ") + 8; };
    struct Refusal
    {
        const char* what;
        std::function<void (juce::MemoryBlock&)> patch;
        const char* message;
    };
    const Refusal refusals[] = {
        { "7-bit samples", [&] (juce::MemoryBlock& b) { putLittle (b, fmt (b) + 14, 7, 2); }, "stores 7-bit samples" },
        { "65535 channels", [&] (juce::MemoryBlock& b) { putLittle (b, fmt (b) + 2, 65535, 2); }, "has 65535 channels" },
    };
    for (const auto& r : refusals)
    {
        SCOPED_TRACE (r.what);
        const auto outcome = decode (patched (wav, "patched.wav", r.patch));
        EXPECT_FALSE (outcome.ok);
        EXPECT_TRUE (outcome.error.contains (r.message)) << outcome.error;
    }
}
// WAV headers the framework's reader would act on unchecked, as the import fuzzer made them: an
// extensible header (format 0xfffe) of 254 channels and a two-speaker mask, whose unmapped
// channels that reader gives types that do not exist, and a "bext" chunk after the audio that
// claims 2 GB of a 4 KB file, which that reader allocates. Both are refused before that reader
// opens them, the second as a file cut short.
TEST_F (GuardedAudioFileDecoderTest, WavHeadersTheFrameworkReaderTakesUncheckedAreRefused)
{
    const auto writeWav = [this] (const juce::String& name, int channels, std::uint32_t bextBytes) {
        juce::MemoryOutputStream out;
        const auto writeId = [&out] (const char* id) { out.write (id, 4); };
        writeId ("RIFF");
        out.writeInt (4 + 8 + 40 + 8 + 4096 + (bextBytes > 0 ? 8 + 64 : 0));
        writeId ("WAVE");
        writeId ("fmt ");
        out.writeInt (40);
        out.writeShort ((short) 0xfffe);
        out.writeShort ((short) channels);
        out.writeInt (44100);
        out.writeInt (44100 * 2 * channels);
        out.writeShort ((short) (2 * channels));
        out.writeShort (16);
        out.writeShort (22);
        out.writeShort (16);
        out.writeInt (0x3); // front left and right
        const std::uint8_t pcm[16] = { 1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xaa, 0, 0x38, 0x9b, 0x71 };
        out.write (pcm, sizeof (pcm));
        writeId ("data");
        out.writeInt (4096);
        out.writeRepeatedByte (0, 4096);
        if (bextBytes > 0)
        {
            // After the audio, and cut 64 bytes in.
            writeId ("bext");
            out.writeInt ((int) bextBytes);
            out.writeRepeatedByte (0, 64);
        }
        const auto file = files.file (name);
        EXPECT_TRUE (file.replaceWithData (out.getData(), out.getDataSize()));
        return file;
    };

    struct Case
    {
        const char* what;
        juce::File file;
        const char* message;
    };
    const Case cases[] = {
        { "extensible header of 254 channels", writeWav ("wide.wav", 254, 0), "not an audio file" },
        { "bext chunk claiming 2 GB", writeWav ("bext.wav", 2, 0x7ffffff0u), "cut short" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto outcome = decode (c.file);
        EXPECT_FALSE (outcome.ok);
        EXPECT_TRUE (outcome.error.contains (c.message)) << outcome.error;
        CheckedWavAudioFormat wav (GuardedAudioFileDecoder::maxChannels);
        EXPECT_EQ (std::unique_ptr<juce::AudioFormatReader> (wav.createReaderFor (c.file.createInputStream().release(), true)), nullptr)
            << "the framework's reader never sees the header";
    }

    // The same stereo header without the bext chunk is read.
    const auto stereo = decode (writeWav ("stereo.wav", 2, 0));
    ASSERT_TRUE (stereo.ok) << stereo.error;
    EXPECT_EQ (stereo.audio.getNumChannels(), 2);
    EXPECT_EQ (stereo.audio.getNumSamples(), 1024);
}

// A run of zero bytes inside an Ogg file (an interrupted copy or a damaged disk leaves one) is
// found by one pass over its pages and refused; the decoder would otherwise search the file
// again for every block after the hole. Whole files of both Ogg formats still read.
TEST_F (GuardedAudioFileDecoderTest, AnOggFileWithAHoleIsRefusedAndWholeOnesRead)
{
    const auto audio = tone (2, 20 * 48000, 48000.0);
    for (const auto format : { FixtureFormat::ogg, FixtureFormat::opus })
    {
        SCOPED_TRACE (extensionOf (format));
        const auto whole = writeFixture (files, "whole", format, audio, 48000.0);
        ASSERT_TRUE (whole.existsAsFile());
        const auto read = decode (whole);
        EXPECT_TRUE (read.ok) << read.error;

        const auto holed = patched (whole, juce::String ("holed") + extensionOf (format), [] (juce::MemoryBlock& block) {
            const auto size = block.getSize();
            std::memset (static_cast<char*> (block.getData()) + size / 4, 0, size / 2);
        });
        const auto refused = decode (holed);
        EXPECT_FALSE (refused.ok);
        EXPECT_TRUE (refused.error.contains ("is damaged")) << refused.error;
    }
}
// A later link of a chained Ogg Vorbis file that cannot open makes libvorbisfile refuse the file
// and leak that link's list of stream numbers (a sanitizer build reports it): such a file is
// refused before it is opened, with the message it had. Chains whose links open still read whole.
TEST_F (GuardedAudioFileDecoderTest, AChainedOggVorbisFileReadsUnlessALaterLinkCannotOpen)
{
    const auto first = writeFixture (files, "first", FixtureFormat::ogg, tone (2, 4800, 48000.0), 48000.0);
    const auto second = writeFixture (files, "second", FixtureFormat::ogg, tone (2, 2400, 48000.0), 48000.0);
    juce::MemoryBlock firstBytes, secondBytes;
    ASSERT_TRUE (first.loadFileAsData (firstBytes) && second.loadFileAsData (secondBytes));
    const auto firstSerial = firstSerialOf (firstBytes);

    const auto fileOf = [this, &firstBytes] (const juce::String& name, const juce::MemoryBlock& laterLinks) {
        auto bytes = firstBytes;
        bytes.append (laterLinks.getData(), laterLinks.getSize());
        const auto file = files.file (name);
        file.replaceWithData (bytes.getData(), bytes.getSize());
        return file;
    };

    const auto chained = fileOf ("chained.ogg", withSerial (secondBytes, firstSerial + 1));
    EXPECT_TRUE (CompressedStreamEnds::oggVorbisLinksOpen (chained));
    const auto whole = decode (chained);
    ASSERT_TRUE (whole.ok) << whole.error;
    EXPECT_EQ (whole.audio.getNumSamples(), decode (first).audio.getNumSamples() + decode (second).audio.getNumSamples());

    // A Vorbis identification header, a second opening page, then no comment header but junk.
    juce::MemoryBlock identification ("\x01vorbis\0\0\0\0\x02\x80\xbb\0\0\0\0\0\0\0\0\0\0\0\0\0\0\xb8\x01", 30);
    auto brokenLink = oggPage (identification, firstSerial + 7, 0, true);
    for (const auto& page : { oggPage (juce::MemoryBlock ("other", 5), firstSerial + 8, 0, true),
                              oggPage (juce::MemoryBlock ("\x03vorbisXX", 9), firstSerial + 7, 1, false) })
        brokenLink.append (page.getData(), page.getSize());
    const std::vector<std::pair<juce::String, juce::MemoryBlock>> broken {
        { "broken-link.ogg", brokenLink },
        { "no-vorbis-link.ogg", oggPage (juce::MemoryBlock ("other", 5), firstSerial + 9, 0, true) },
        { "twice-numbered-link.ogg", [&] {
              const auto page = oggPage (identification, firstSerial + 7, 0, true);
              auto link = page;
              link.append (page.getData(), page.getSize());
              return link;
          }() },
    };
    for (const auto& [name, laterLink] : broken)
    {
        const auto file = fileOf (name, laterLink);
        EXPECT_FALSE (CompressedStreamEnds::oggVorbisLinksOpen (file)) << name;
        const auto refused = decode (file);
        EXPECT_FALSE (refused.ok) << name;
        // The message the file had: none of these ends on a closing page.
        EXPECT_TRUE (refused.error.endsWith ("is cut short: it ends before the audio it announces.")) << refused.error;
    }
}
} // namespace

namespace
{
// Damage inside a FLAC stream that its frames or its signature give away is refused with the
// words an Ogg file's damage gets, instead of importing at full length with audio left out,
// shifted or filled in. Random bytes over the middle make libFLAC lose sync; one byte changed in
// a frame fails its CRC; bytes cut out leave a frame missing; a changed byte of the STREAMINFO's
// MD5 is found only by checking the decoded audio against it.
TEST_F (GuardedAudioFileDecoderTest, DamagedFlacIsRefused)
{
    const auto audio = tone (2, 10 * 48000, 48000.0);
    const auto whole = writeFixture (files, "whole", FixtureFormat::flac, audio, 48000.0);
    ASSERT_TRUE (whole.existsAsFile());
    const auto read = decode (whole);
    ASSERT_TRUE (read.ok) << read.error;
    ASSERT_EQ (read.audio.getNumSamples(), audio.getNumSamples());
    EXPECT_NEAR (read.audio.getSample (1, 12345), audio.getSample (1, 12345), 1.0e-5f);

    juce::MemoryBlock original;
    whole.loadFileAsData (original);
    // "fLaC", the STREAMINFO block's header, then 18 bytes before its MD5.
    constexpr size_t signatureAt = 4 + 4 + 18;
    const auto* signature = static_cast<const std::uint8_t*> (original.getData()) + signatureAt;
    ASSERT_TRUE (std::any_of (signature, signature + 16, [] (std::uint8_t b) { return b != 0; })) << "the writer records a signature";

    struct Case
    {
        const char* what;
        std::function<void (juce::MemoryBlock&)> damage;
    };
    const Case cases[] = {
        { "random bytes over the middle", [] (juce::MemoryBlock& b) { scramble (b, b.getSize() / 2 - 16384, 32768, 37); } },
        { "one byte changed inside a frame", [] (juce::MemoryBlock& b) { static_cast<std::uint8_t*> (b.getData())[b.getSize() / 2] ^= 0x5a; } },
        { "bytes cut out of the middle", [] (juce::MemoryBlock& b) { b.removeSection (b.getSize() / 2, 40000); } },
        { "a byte of the signature changed", [] (juce::MemoryBlock& b) { static_cast<std::uint8_t*> (b.getData())[signatureAt + 7] ^= 0x01; } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto refused = decode (patched (whole, "damaged.flac", c.damage));
        EXPECT_FALSE (refused.ok);
        EXPECT_TRUE (refused.error.contains ("\"damaged.flac\" is damaged")) << refused.error;
    }
}

// A file that changes while it is read (another program writes into it, cuts it, cuts it and
// writes it again, puts another file in its place, or moves or removes it) is refused at the
// first read after the change, in every format, with a message that says so; none comes in with
// part of its audio silent or shifted, and none is searched through for minutes. The decoder
// holds the file open all along, so that a moved or removed file still reads.
TEST_F (GuardedAudioFileDecoderTest, AFileChangedWhileImportingIsRefusedAtOnce)
{
    const auto audio = tone (2, 20 * 48000, 48000.0);
    const auto other = tone (2, 8 * 48000, 44100.0);

    struct Change
    {
        const char* what;
        std::function<void (const juce::File& file, const juce::File& otherFile)> apply;
    };
    const Change changes[] = {
        { "overwritten with another file", [] (const juce::File& f, const juce::File& o) {
              juce::MemoryBlock bytes;
              o.loadFileAsData (bytes);
              writeInPlace (f, 0, bytes.getData(), bytes.getSize(), true);
          } },
        { "zeroed in place", [] (const juce::File& f, const juce::File&) {
              const std::vector<char> zeros ((size_t) f.getSize() / 2, 0);
              writeInPlace (f, f.getSize() / 4, zeros.data(), zeros.size());
          } },
        { "random bytes written into the middle", [] (const juce::File& f, const juce::File&) {
              juce::MemoryBlock bytes (65536);
              scramble (bytes, 0, bytes.getSize(), 11);
              writeInPlace (f, f.getSize() / 2, bytes.getData(), bytes.getSize());
          } },
        { "cut to half its length", [] (const juce::File& f, const juce::File&) {
              std::filesystem::resize_file (f.getFullPathName().toStdString(), (std::uintmax_t) f.getSize() / 2);
          } },
        { "replaced by another file", [] (const juce::File& f, const juce::File& o) {
              const auto copy = o.getSiblingFile ("replacement");
              ASSERT_TRUE (o.copyFileTo (copy));
              ASSERT_TRUE (copy.moveFileTo (f));
          } },
        { "moved away", [] (const juce::File& f, const juce::File&) { ASSERT_TRUE (f.moveFileTo (f.getSiblingFile ("moved"))); } },
        { "removed", [] (const juce::File& f, const juce::File&) { ASSERT_TRUE (f.deleteFile()); } },
    };

    for (const auto format : { FixtureFormat::wav, FixtureFormat::aiff, FixtureFormat::flac, FixtureFormat::ogg, FixtureFormat::mp3,
                               FixtureFormat::opus })
    {
        const auto otherFile = writeFixture (files, "other", format, other, 44100.0);
        ASSERT_TRUE (otherFile.existsAsFile());
        for (const auto& change : changes)
        {
            SCOPED_TRACE (juce::String (extensionOf (format)) + ", " + change.what);
            const auto file = writeFixture (files, "changing", format, audio, 48000.0);
            ASSERT_TRUE (file.existsAsFile());

            const auto decoded = decodeChangedMidway (file, [&] { change.apply (file, otherFile); });
            ASSERT_TRUE (decoded.changed) << "the decode reached 30 %";
            EXPECT_FALSE (decoded.outcome.ok);
            EXPECT_TRUE (decoded.outcome.error.contains ("\"changing" + juce::String (extensionOf (format)) + "\" changed while it was being imported"))
                << decoded.outcome.error;
            EXPECT_LE (decoded.reportsAfterTheChange, 1) << "the next read sees the change";
        }
    }
}

// A change of a file's metadata alone while it imports (a touch, its access time set, its times
// set again or restored after a read as backup and antivirus tools do, its permissions, a new
// hard link or extended attribute) leaves its bytes as they were: it imports, in every format,
// exactly as it does untouched.
TEST_F (GuardedAudioFileDecoderTest, ATouchIsNotAChange)
{
    const auto pathOf = [] (const juce::File& f) { return f.getFullPathName().toStdString(); };
    const auto timesOf = [&] (const juce::File& f) {
        struct stat info {};
        EXPECT_EQ (::stat (pathOf (f).c_str(), &info), 0);
        return std::array<timespec, 2> { info.st_atim, info.st_mtim };
    };
    const auto setTimes = [&] (const juce::File& f, const std::array<timespec, 2>& times) {
        ASSERT_EQ (::utimensat (AT_FDCWD, pathOf (f).c_str(), times.data(), 0), 0) << std::strerror (errno);
    };
    const auto aliasOf = [] (const juce::File& f) { return f.getSiblingFile ("alias" + f.getFileExtension()); };

    const auto probe = files.file ("attributes");
    ASSERT_TRUE (probe.replaceWithText ("x"));
    const auto attributesRefused = ::setxattr (pathOf (probe).c_str(), "user.korvo.probe", "1", 1, 0) != 0 && errno == ENOTSUP;

    struct Case
    {
        const char* what;
        std::function<void (const juce::File&)> apply;
        bool isAttribute = false;
    };
    const Case cases[] = {
        { "touched", [] (const juce::File& f) { ASSERT_TRUE (runTool ({ "touch", f.getFullPathName() })); } },
        { "its access time set", [] (const juce::File& f) { ASSERT_TRUE (runTool ({ "touch", "-a", f.getFullPathName() })); } },
        { "its times set again as they were", [&] (const juce::File& f) { setTimes (f, timesOf (f)); } },
        { "read, then its access time restored", [&] (const juce::File& f) {
              const auto times = timesOf (f);
              juce::MemoryBlock bytes;
              ASSERT_TRUE (f.loadFileAsData (bytes));
              setTimes (f, times);
          } },
        { "its permissions changed", [&] (const juce::File& f) { ASSERT_EQ (::chmod (pathOf (f).c_str(), 0400), 0); } },
        { "a hard link made to it", [&] (const juce::File& f) { ASSERT_EQ (::link (pathOf (f).c_str(), pathOf (aliasOf (f)).c_str()), 0); } },
        { "an extended attribute added", [&] (const juce::File& f) {
              ASSERT_EQ (::setxattr (pathOf (f).c_str(), "user.korvo.rating", "5", 1, 0), 0) << std::strerror (errno);
          }, true },
    };

    const auto audio = tone (2, 4 * 48000, 48000.0);
    for (const auto format : { FixtureFormat::wav, FixtureFormat::aiff, FixtureFormat::flac, FixtureFormat::ogg, FixtureFormat::mp3,
                               FixtureFormat::opus })
    {
        const auto file = writeFixture (files, "touched", format, audio, 48000.0);
        ASSERT_TRUE (file.existsAsFile());
        const auto untouched = decode (file);
        ASSERT_TRUE (untouched.ok) << untouched.error;

        for (const auto& c : cases)
        {
            if (c.isAttribute && attributesRefused)
                continue;
            SCOPED_TRACE (juce::String (extensionOf (format)) + ", " + c.what);
            const auto decoded = decodeChangedMidway (file, [&] { c.apply (file); });
            ::chmod (pathOf (file).c_str(), 0644);
            aliasOf (file).deleteFile();

            ASSERT_TRUE (decoded.changed) << "the decode reached 30 %";
            EXPECT_TRUE (decoded.outcome.ok) << decoded.outcome.error;
            EXPECT_EQ (decoded.outcome.info.length, untouched.info.length);
            EXPECT_TRUE (effects_test::bitIdentical (decoded.outcome.audio, untouched.audio));
        }
    }
    if (attributesRefused)
        GTEST_SKIP() << "the filesystem under " << files.file ({}).getFullPathName() << " refuses user extended attributes: "
                     << "the row of an extended attribute added did not run";
}
} // namespace
