#include "files/ExportTestSupport.h"
#include "plugin/files/export/ChunkedAudioWriter.h"
#include "plugin/files/export/LameEncoder.h"

namespace korvo::test
{
namespace
{
const juce::String awkwardComment = "Speed: 1.00 semitones, \"Pitch\": -2.00; $HOME `x` \\ end";

class ChunkedAudioWriterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (out().createDirectory());
        installLame (roots);
    }

    juce::File out() const { return roots.roots.userDocuments.getChildFile ("Exports"); }
    juce::File scratch() const { return roots.roots.temporary; }

    // Writes the material in blocks of blockSize, as a render hands them over.
    static bool writeInBlocks (ChunkedAudioWriter& writer, const juce::AudioBuffer<float>& material, int blockSize)
    {
        for (int start = 0; start < material.getNumSamples(); start += blockSize)
        {
            const int n = std::min (blockSize, material.getNumSamples() - start);
            juce::AudioBuffer<float> block (material.getNumChannels(), n);
            for (int c = 0; c < material.getNumChannels(); ++c)
                block.copyFrom (c, 0, material, c, start, n);
            if (! writer.writeBufferChunked (block, 0))
                return false;
        }
        return true;
    }

    TemporaryRoots roots;
};

struct FormatCase
{
    const char* key;
    int channels;
    int rate;
    int requestedBits;
    int writtenBits;
    double minSnrDb;   // 1000 for sample-for-sample equality
    int maxLengthError;
};

// Lossless formats must give back every sample; the lossy ones their stated quality: Vorbis at
// 500 kbps and Opus at 192 kbps better than 30 dB on this material, MP3 at 320 kbps better than
// 25 dB. Opus decodes at its codec rate of 48 kHz and is compared after resampling back.
TEST_F (ChunkedAudioWriterTest, EveryFormatRoundTripsThroughAnIndependentDecoder)
{
    const std::vector<FormatCase> cases {
        { "wav", 2, 44100, 24, 24, 1000.0, 0 },  { "wav", 1, 48000, 16, 16, 1000.0, 0 },
        { "aiff", 2, 44100, 24, 24, 1000.0, 0 }, { "aiff", 2, 44100, 32, 24, 1000.0, 0 },
        { "flac", 2, 44100, 24, 24, 1000.0, 0 }, { "flac", 1, 48000, 8, 16, 1000.0, 0 },
        { "flac", 2, 96000, 32, 24, 1000.0, 0 }, { "ogg", 2, 44100, 24, 24, 30.0, 0 },
        { "opus", 2, 48000, 24, 32, 30.0, 200 }, { "opus", 1, 44100, 16, 32, 30.0, 200 },
        { "mp3", 2, 44100, 24, 24, 25.0, 1152 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.key) + " " + juce::String (c.channels) + " ch " + juce::String (c.rate) + " Hz "
                      + juce::String (c.requestedBits) + " bits");
        auto material = makeStereoMaterial (c.rate * 3 / 2, c.rate);
        material.setSize (c.channels, material.getNumSamples(), true);
        quantise (material, c.writtenBits == 16 ? 16 : 24);

        const auto target = out().getChildFile (juce::String ("Song ") + c.key + juce::String (c.channels) + "." + c.key);
        ChunkedAudioWriter writer;
        writer.begin (false, target, c.key, awkwardComment, c.channels, (float) c.rate, c.requestedBits, nullptr);
        ASSERT_TRUE (writeInBlocks (writer, material, 10000)) << writer.getLastError();
        ASSERT_TRUE (writer.finish()) << writer.getLastError();
        EXPECT_EQ (writer.getBitsPerSample(), c.writtenBits);
        ASSERT_TRUE (target.existsAsFile());

        const bool opus = juce::String (c.key) == "opus";
        const auto decoded = decodeWithFfmpeg (target, scratch(), opus ? c.rate : 0);
        EXPECT_EQ (decoded.channels, c.channels);
        EXPECT_EQ (decoded.sampleRate, opus ? 48000 : c.rate);
        EXPECT_NEAR (decoded.audio.getNumSamples(), material.getNumSamples(), c.maxLengthError);

        if (c.minSnrDb >= 1000.0)
        {
            ASSERT_EQ (decoded.audio.getNumSamples(), material.getNumSamples());
            for (int ch = 0; ch < c.channels; ++ch)
                EXPECT_EQ (0, std::memcmp (decoded.audio.getReadPointer (ch), material.getReadPointer (ch),
                                           sizeof (float) * (size_t) material.getNumSamples()));
        }
        else
        {
            const auto match = bestMatch (material, decoded.audio, 64);
            EXPECT_GT (match.snrDb, c.minSnrDb) << "lag " << match.lag;
        }

        if (juce::String (c.key) == "flac")
        {
            const auto tags = runProgram ({ "metaflac", "--export-tags-to=-", target.getFullPathName() });
            EXPECT_EQ (tags.output.trim(), "COMMENT=" + awkwardComment);
        }
        else if (juce::String (c.key) == "aiff")
        {
            const auto tags = runProgram ({ "soxi", "-a", target.getFullPathName() });
            EXPECT_TRUE (tags.output.contains (awkwardComment)) << tags.output;
        }
        else
        {
            EXPECT_EQ (decoded.tags["comment"], awkwardComment);
        }
    }
    EXPECT_TRUE (filesUnder (scratch()).isEmpty()) << filesUnder (scratch()).joinIntoString (", ");
}
} // namespace
} // namespace korvo::test
