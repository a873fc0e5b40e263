#include "files/formats/CraftedMp3Frame.h"
#include "files/FileTestFolder.h"
#include "files/formats/ImportDecode.h"
#include "jobs/AudioFixtures.h"
#include "plugin/files/formats/Mp3AudioFormat.h"

#include <cmath>
#include <filesystem>
#include <random>

using namespace korvo::test;

namespace
{
// A quiet tone with one click: where the click lands shows where the audio starts.
juce::AudioBuffer<float> clickTone (int channels, int samples, int clickAt, double rate)
{
    juce::AudioBuffer<float> audio (channels, samples);
    for (int c = 0; c < channels; ++c)
    {
        for (int i = 0; i < samples; ++i)
            audio.setSample (c, i, 0.05f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 110.0 * i / rate));
        audio.setSample (c, clickAt, 0.9f);
    }
    return audio;
}

int peakIndex (const juce::AudioBuffer<float>& audio)
{
    int best = 0;
    for (int i = 1; i < audio.getNumSamples(); ++i)
        if (std::abs (audio.getSample (0, i)) > std::abs (audio.getSample (0, best)))
            best = i;
    return best;
}

bool allFinite (const juce::AudioBuffer<float>& audio)
{
    for (int c = 0; c < audio.getNumChannels(); ++c)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            if (! std::isfinite (audio.getSample (c, i)))
                return false;
    return true;
}

class Mp3AudioFormatTest : public ::testing::Test
{
protected:
    static ImportDecode decode (const juce::File& file) { return decodeForImport (file); }

    juce::File encode (const juce::String& name, const juce::AudioBuffer<float>& audio, double rate, int kbps)
    {
        const auto wav = files.writeWav (name + ".wav", audio, rate);
        const auto mp3 = files.file (name + ".mp3");
        EXPECT_TRUE (runTool ({ "lame", "--silent", "-b", juce::String (kbps), wav.getFullPathName(), mp3.getFullPathName() }));
        return mp3;
    }

    // Either refused with a message, or audio within what the file announced, and no sample
    // that is not a number.
    static void expectRefusedOrSound (const ImportDecode& outcome)
    {
        if (! outcome.ok)
        {
            EXPECT_TRUE (outcome.error.isNotEmpty());
            return;
        }
        EXPECT_TRUE (outcome.error.isEmpty()) << outcome.error;
        EXPECT_GE (outcome.audio.getNumChannels(), 1);
        EXPECT_LE (outcome.audio.getNumChannels(), 2);
        EXPECT_LE ((juce::int64) outcome.audio.getNumSamples(), outcome.info.length);
        EXPECT_TRUE (allFinite (outcome.audio));
    }

    FileTestFolder files;
};

// The import hands MP3 to libmpg123 alone: the framework's own MP3 decoder overruns its band
// arrays on crafted frames and must not see outside bytes.
TEST_F (Mp3AudioFormatTest, TheImportReadsMp3ThroughOneDecoderOnly)
{
    juce::AudioFormatManager formats;
    GuardedAudioFileDecoder::registerImportFormats (formats);
    int mp3Readers = 0;
    for (int i = 0; i < formats.getNumKnownFormats(); ++i)
    {
        auto* format = formats.getKnownFormat (i);
        if (format->canHandleFile (juce::File ("/tmp/a.mp3")) || format->getFormatName().containsIgnoreCase ("mp3"))
        {
            EXPECT_NE (dynamic_cast<Mp3AudioFormat*> (format), nullptr) << format->getFormatName();
            ++mp3Readers;
        }
    }
    EXPECT_EQ (mp3Readers, 1);
}

// MPEG-1 (32 to 48 kHz), MPEG-2 (16 to 24 kHz) and MPEG-2.5 (8 to 12 kHz), mono and stereo:
// each imports at its own rate with exactly its source's length, the encoder's delay and
// padding taken off, and refuses with a message once cut.
TEST_F (Mp3AudioFormatTest, EveryMpegVersionStartsAndEndsWhereItsSourceDidAndACutOneIsRefused)
{
    struct Case
    {
        const char* what;
        double rate;
        int channels;
        int kbps;
    };
    const Case cases[] = {
        { "MPEG-1 stereo at 48 kHz", 48000.0, 2, 256 },
        { "MPEG-1 mono at 44.1 kHz", 44100.0, 1, 128 },
        { "MPEG-2 mono at 22.05 kHz", 22050.0, 1, 64 },
        { "MPEG-2 stereo at 16 kHz", 16000.0, 2, 64 },
        { "MPEG-2.5 stereo at 11.025 kHz", 11025.0, 2, 32 },
        { "MPEG-2.5 mono at 8 kHz", 8000.0, 1, 32 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto samples = (int) (1.5 * c.rate);
        const auto clickAt = (int) (0.5 * c.rate);
        const auto file = encode ("tone", clickTone (c.channels, samples, clickAt, c.rate), c.rate, c.kbps);

        const auto whole = decode (file);
        ASSERT_TRUE (whole.ok) << whole.error;
        EXPECT_EQ (whole.info.sampleRate, c.rate);
        EXPECT_EQ (whole.info.channels, c.channels);
        EXPECT_EQ (whole.info.length, samples);
        EXPECT_EQ (whole.audio.getNumSamples(), samples);
        EXPECT_NEAR (peakIndex (whole.audio), clickAt, 2);

        std::filesystem::resize_file (file.getFullPathName().toStdString(), (std::uintmax_t) file.getSize() * 6 / 10);
        const auto cut = decode (file);
        EXPECT_FALSE (cut.ok);
        EXPECT_TRUE (cut.error.contains ("cut short")) << cut.error;
    }
}

// Crafted and damaged frames reach the decoder as a hostile file would, and this runs under
// AddressSanitizer too: the frame that overruns a decoder's band arrays decodes as the stream
// says (the left channel silent, the right one holding its values), and files whose frames were
// overwritten are refused with a message or decode into finite audio within their length.
TEST_F (Mp3AudioFormatTest, CraftedAndDamagedFramesAreRefusedOrDecodedSafely)
{
    constexpr int numFrames = 40;
    juce::MemoryBlock crafted;
    const auto frame = intensityStereoFrame();
    for (int i = 0; i < numFrames; ++i)
        crafted.append (frame.getData(), frame.getSize());
    const auto craftedFile = files.file ("intensity.mp3");
    ASSERT_TRUE (craftedFile.replaceWithData (crafted.getData(), crafted.getSize()));

    const auto decoded = decode (craftedFile);
    ASSERT_TRUE (decoded.ok) << decoded.error;
    EXPECT_EQ (decoded.info.sampleRate, 48000.0);
    ASSERT_EQ (decoded.audio.getNumChannels(), 2);
    EXPECT_EQ (decoded.audio.getNumSamples(), numFrames * 1152);
    EXPECT_TRUE (allFinite (decoded.audio));
    EXPECT_LT (decoded.audio.getMagnitude (0, 0, decoded.audio.getNumSamples()), 1.0e-6f);
    EXPECT_GT (decoded.audio.getMagnitude (1, 0, decoded.audio.getNumSamples()), 1.0e-3f);

    // 256 kbps at 48 kHz: frames of 768 bytes, the first the Info frame.
    constexpr size_t frameBytes = 768;
    const auto source = encode ("source", clickTone (2, 96000, 24000, 48000.0), 48000.0, 256);
    juce::MemoryBlock original;
    ASSERT_TRUE (source.loadFileAsData (original));
    ASSERT_GT (original.getSize(), 20 * frameBytes);

    struct Damage
    {
        const char* what;
        std::function<void (std::uint8_t*, size_t, std::mt19937&)> apply;
    };
    const auto randomByte = [] (std::mt19937& random) { return (std::uint8_t) (random() & 0xff); };
    const Damage damages[] = {
        { "every frame but the first random after its header",
          [&] (std::uint8_t* b, size_t size, std::mt19937& random) {
              for (size_t start = frameBytes; start + frameBytes <= size; start += frameBytes)
                  for (size_t i = start + 4; i < start + frameBytes; ++i)
                      b[i] = randomByte (random);
          } },
        { "the Info frame random after its header",
          [&] (std::uint8_t* b, size_t, std::mt19937& random) {
              for (size_t i = 4; i < frameBytes; ++i)
                  b[i] = randomByte (random);
          } },
        { "a thousand bytes scattered",
          [&] (std::uint8_t* b, size_t size, std::mt19937& random) {
              for (int n = 0; n < 1000; ++n)
                  b[random() % size] = randomByte (random);
          } },
        { "a run of zeros through the middle",
          [] (std::uint8_t* b, size_t size, std::mt19937&) { std::fill (b + size / 3, b + 2 * size / 3, (std::uint8_t) 0); } },
    };

    for (const auto& damage : damages)
    {
        for (std::uint32_t seed = 1; seed <= 6; ++seed)
        {
            SCOPED_TRACE (juce::String (damage.what) + ", seed " + juce::String (seed));
            std::mt19937 random (seed);
            juce::MemoryBlock bytes (original);
            damage.apply (static_cast<std::uint8_t*> (bytes.getData()), bytes.getSize(), random);
            const auto damaged = files.file ("damaged.mp3");
            ASSERT_TRUE (damaged.replaceWithData (bytes.getData(), bytes.getSize()));
            expectRefusedOrSound (decode (damaged));
        }
    }
}
// Frames lost inside a file that still holds every byte its Info frame announced were damaged,
// not cut off: such a file is called damaged. One that ends before those bytes is cut short,
// whatever else happened to it. The announced bytes leave out an ID3 tag before the frames.
TEST_F (Mp3AudioFormatTest, ADamagedMp3IsCalledDamaged)
{
    const auto noiseOverTheMiddle = [] (juce::MemoryBlock& b) {
        std::mt19937 random (5);
        auto* bytes = static_cast<std::uint8_t*> (b.getData());
        for (auto i = b.getSize() / 2 - 32768; i < b.getSize() / 2 + 32768; ++i)
            bytes[i] = (std::uint8_t) (random() & 0xff);
    };
    const auto cutTo60Percent = [] (juce::MemoryBlock& b) { b.setSize (b.getSize() * 6 / 10); };

    struct Case
    {
        const char* what;
        juce::StringArray encoderOptions;
        std::function<void (juce::MemoryBlock&)> damage;
        const char* words;
    };
    const Case cases[] = {
        { "64 KB of noise over the middle", { "-b", "128" }, noiseOverTheMiddle, "is damaged: part of its audio cannot be read" },
        { "64 KB of noise over the middle of a VBR file with an ID3 tag", { "-V", "2", "--tt", "Loop", "--ta", "Korvo" },
          noiseOverTheMiddle, "is damaged: part of its audio cannot be read" },
        { "cut", { "-b", "128" }, cutTo60Percent, "is cut short" },
        { "cut, with an ID3 tag", { "-b", "128", "--tt", "Loop", "--ta", "Korvo" }, cutTo60Percent, "is cut short" },
        { "64 KB of noise over the middle, then cut", { "-b", "128" },
          [&] (juce::MemoryBlock& b) { noiseOverTheMiddle (b), cutTo60Percent (b); }, "is cut short" },
    };

    const auto wav = files.writeWav ("source.wav", clickTone (2, 20 * 44100, 44100, 44100.0), 44100.0);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto mp3 = files.file ("encoded.mp3");
        auto command = juce::StringArray { "lame", "--silent" };
        command.addArray (c.encoderOptions);
        command.addArray ({ wav.getFullPathName(), mp3.getFullPathName() });
        ASSERT_TRUE (runTool (command));
        const auto whole = decode (mp3);
        ASSERT_TRUE (whole.ok) << whole.error;

        juce::MemoryBlock bytes;
        ASSERT_TRUE (mp3.loadFileAsData (bytes));
        c.damage (bytes);
        const auto damaged = files.file ("damaged.mp3");
        ASSERT_TRUE (damaged.replaceWithData (bytes.getData(), bytes.getSize()));
        const auto refused = decode (damaged);
        EXPECT_FALSE (refused.ok);
        EXPECT_TRUE (refused.error.contains (juce::String ("\"damaged.mp3\" ") + c.words)) << refused.error;
    }
}
} // namespace
