#include "files/FileTestFolder.h"
#include "files/formats/FlacTestFrames.h"
#include "files/formats/ImportDecode.h"
#include "jobs/AudioFixtures.h"

#include <cmath>
#include <cstring>

using namespace korvo::test;

namespace
{
constexpr double rate = 48000.0;

// The first samples of whole from `from` on, sample for sample.
::testing::AssertionResult sameAudio (const juce::AudioBuffer<float>& part, const juce::AudioBuffer<float>& whole, int from)
{
    if (part.getNumChannels() != whole.getNumChannels() || from + part.getNumSamples() > whole.getNumSamples())
        return ::testing::AssertionFailure() << part.getNumChannels() << " channels of " << part.getNumSamples() << " samples from " << from
                                             << " are not within " << whole.getNumChannels() << " of " << whole.getNumSamples();
    for (int c = 0; c < part.getNumChannels(); ++c)
        for (int i = 0; i < part.getNumSamples(); ++i)
            if (part.getSample (c, i) != whole.getSample (c, from + i))
                return ::testing::AssertionFailure() << "channel " << c << ", sample " << i << ": " << part.getSample (c, i) << " for "
                                                     << whole.getSample (c, from + i);
    return ::testing::AssertionSuccess();
}

class CheckedFlacAudioFormatTest : public ::testing::Test
{
protected:
    struct Import
    {
        ImportDecode outcome;
        juce::int64 samplesReported = 0; // what the decoder's progress said it had read
    };

    // The import of bytes written as a file of that name.
    Import import (const juce::String& name, const juce::MemoryBlock& bytes)
    {
        const auto file = files.file (name);
        EXPECT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
        Import result;
        auto& outcome = result.outcome;
        GuardedAudioFileDecoder decoder;
        outcome.ok = decoder.decode (file, outcome.audio, outcome.info, nullptr, [&] (float fraction) {
            result.samplesReported = std::llround ((double) fraction * (double) outcome.info.length);
        }, outcome.error);
        return result;
    }

    // A 24-bit FLAC stream of the audio through the framework's encoder, frames of a fixed size.
    juce::MemoryBlock encoded (const juce::AudioBuffer<float>& audio)
    {
        juce::MemoryBlock bytes;
        EXPECT_TRUE (writeFixture (files, "encoded", FixtureFormat::flac, audio, rate).loadFileAsData (bytes));
        return bytes;
    }

    FileTestFolder files;
};

// libFLAC hands over frames of silence for a gap in the frame numbers, together with the frame
// after the gap: a missing frame, or one moved forward, is found there and refused before the
// reader copies any sample of those frames (a sanitizer build shows any read outside the decoded
// frame); a repeated or moved-back frame is found by its number. The signature, kept or zeroed,
// and a length counted from the frames change nothing.
TEST_F (CheckedFlacAudioFormatTest, AFlacWithAMissingFrameIsRefusedBeforeAnySampleIsRead)
{
    const auto whole = encoded (FileTestFolder::ramp (2, 10 * (int) rate));
    const auto frames = flacFrameCount (whole);
    const auto blockSize = flacBlockSize (whole);
    ASSERT_GT (blockSize, 0);
    ASSERT_EQ (frames, (size_t) ((10 * (int) rate + blockSize - 1) / blockSize)) << "every frame header is found";
    ASSERT_TRUE (import ("whole.flac", whole).outcome.ok);

    constexpr size_t gap = 40;
    auto repeated = flacFrameRange (0, frames);
    repeated.insert (repeated.begin() + gap, gap);
    // libFLAC passes over a frame whose CRC does not match, so that the next one comes first.
    auto firstDamaged = withUnknownLength (whole);
    const auto offsets = flacFrameOffsets (whole);
    static_cast<std::uint8_t*> (firstDamaged.getData())[(offsets[0] + offsets[1]) / 2] ^= 0x5a;
    struct Case
    {
        const char* what;
        juce::MemoryBlock bytes;
    };
    const Case cases[] = {
        { "a frame missing, the signature kept", withFramesLeftOut (whole, gap, 1) },
        { "a frame missing, the signature zeroed", withoutSignature (withFramesLeftOut (whole, gap, 1)) },
        { "thirty frames missing, the signature zeroed", withoutSignature (withFramesLeftOut (whole, gap, 30)) },
        { "two frames swapped", withFramesSwapped (whole, gap) },
        { "a frame repeated", withFrames (whole, repeated) },
        { "a frame missing from a stream of unknown length", withUnknownLength (withFramesLeftOut (whole, gap, 1)) },
        { "the first frame damaged, in a stream of unknown length", firstDamaged },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto refused = import ("gap.flac", c.bytes);
        EXPECT_FALSE (refused.outcome.ok);
        EXPECT_EQ (refused.outcome.error, "\"gap.flac\" is damaged: part of its audio cannot be read.");
        EXPECT_LE (refused.samplesReported, (juce::int64) gap * blockSize) << "the read of the block that holds the gap fails";
    }
}

// A FLAC stream written where its encoder cannot go back to its STREAMINFO block (to a pipe)
// announces no length and has no signature: all of its frames import.
TEST_F (CheckedFlacAudioFormatTest, AFlacOfUnknownLengthImportsWhole)
{
    const auto audio = FileTestFolder::ramp (2, 10 * (int) rate);
    const auto whole = encoded (audio);
    const auto reference = import ("whole.flac", whole).outcome;
    ASSERT_TRUE (reference.ok) << reference.error;

    const auto wav = files.writeWav ("source.wav", audio, rate);
    const auto wavReference = decodeForImport (wav);
    ASSERT_TRUE (wavReference.ok) << wavReference.error;
    const auto piped = files.file ("piped.flac");
    ASSERT_TRUE (runTool ({ "sh", "-c",
                            "sox \"$0\" -t raw -e signed -b 16 -L - | flac --silent --force-raw-format --endian=little --sign=signed "
                            "--channels=2 --bps=16 --sample-rate=48000 -c - | cat > \"$1\"",
                            wav.getFullPathName(), piped.getFullPathName() }));
    juce::MemoryBlock pipedBytes;
    ASSERT_TRUE (piped.loadFileAsData (pipedBytes));

    struct Case
    {
        const char* what;
        juce::MemoryBlock bytes;
        const ImportDecode& reference;
    };
    const Case cases[] = {
        { "its length and signature zeroed", withUnknownLength (whole), reference },
        { "written to a pipe by the flac program", pipedBytes, wavReference },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (withUnknownLength (c.bytes) == c.bytes) << "STREAMINFO announces no length, frame sizes or signature";
        const auto read = import ("unknown.flac", c.bytes).outcome;
        ASSERT_TRUE (read.ok) << read.error;
        EXPECT_EQ (read.info.length, audio.getNumSamples());
        EXPECT_EQ (read.audio.getNumSamples(), audio.getNumSamples());
        EXPECT_TRUE (sameAudio (read.audio, c.reference.audio, 0));
    }
}

// Frames copied out of a FLAC stream under its metadata (a cut made without decoding) are
// numbered from above 0, and the STREAMINFO block, length and signature, still describes the
// whole: the cut imports as the frames it holds.
TEST_F (CheckedFlacAudioFormatTest, AFlacCutByStreamCopyImports)
{
    const auto audio = FileTestFolder::ramp (2, 10 * (int) rate);
    const auto whole = encoded (audio);
    const auto reference = import ("whole.flac", whole).outcome;
    ASSERT_TRUE (reference.ok) << reference.error;
    const auto frames = flacFrameCount (whole);
    const auto blockSize = flacBlockSize (whole);
    ASSERT_GT (frames, 100u);

    struct Case
    {
        const char* what;
        size_t first, end;
    };
    const Case cases[] = {
        { "a cut from the middle", 30, 80 },
        { "a cut to the end, its last frame short", 90, frames },
        { "a cut of one frame", 7, 8 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto cut = import ("cut.flac", withFrames (whole, flacFrameRange (c.first, c.end))).outcome;
        ASSERT_TRUE (cut.ok) << cut.error;
        const auto from = (int) c.first * blockSize;
        const auto length = std::min ((int) c.end * blockSize, audio.getNumSamples()) - from;
        EXPECT_EQ (cut.info.length, length);
        EXPECT_EQ (cut.audio.getNumSamples(), length);
        EXPECT_TRUE (sameAudio (cut.audio, reference.audio, from));
    }
}

// A stream whose frames all decode, from frame 0, to audio other than its MD5 signature
// describes is refused, and the message names the signature rather than the audio.
TEST_F (CheckedFlacAudioFormatTest, AWrongChecksumSaysSo)
{
    const auto audio = FileTestFolder::ramp (2, 5 * (int) rate);
    const auto whole = encoded (audio);
    ASSERT_TRUE (import ("whole.flac", whole).outcome.ok);
    auto quieter = audio;
    quieter.applyGain (0.5f);
    const auto other = encoded (quieter);
    const auto withSignatureOf = [&other] (juce::MemoryBlock bytes) {
        std::memcpy (static_cast<char*> (bytes.getData()) + flacSignatureAt, bytesOf (other) + flacSignatureAt, 16);
        return bytes;
    };
    auto oneByteChanged = whole;
    static_cast<std::uint8_t*> (oneByteChanged.getData())[flacSignatureAt + 5] ^= 0x20;

    struct Case
    {
        const char* what;
        juce::MemoryBlock bytes;
    };
    const Case cases[] = {
        { "a byte of the checksum changed", oneByteChanged },
        { "the checksum of other audio", withSignatureOf (whole) },
        { "the checksum of other audio, the length unknown", withSignatureOf (withUnknownLength (whole)) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto refused = import ("checksum.flac", c.bytes).outcome;
        EXPECT_FALSE (refused.ok);
        EXPECT_EQ (refused.error, "\"checksum.flac\" is damaged: its checksum does not match its audio.");
    }
}
} // namespace
