#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

// Reads FLAC files through the system's libFLAC, giving the same samples as the framework's
// reader, but keeping what that reader throws away: every error libFLAC reports (lost sync, a
// bad frame header, a frame whose CRC does not match, an unparseable stream), a frame that does
// not start where the one before it ended, and the MD5 signature of the decoded audio that the
// STREAMINFO block carries. A damaged stream stops the reader instead of coming out with
// frames left out or filled in. A stream whose STREAMINFO gives no length, or describes another
// stream it was cut from, is as long as its frames.
class CheckedFlacAudioFormat final : public juce::AudioFormat
{
public:
    CheckedFlacAudioFormat();

    juce::Array<int> getPossibleSampleRates() override;
    juce::Array<int> getPossibleBitDepths() override;
    bool canDoStereo() override { return true; }
    bool canDoMono() override { return true; }
    bool isCompressed() override { return true; }

    juce::AudioFormatReader* createReaderFor (juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails) override;
    // Reading only: exports write through the framework's FLAC writer.
    juce::AudioFormatWriter* createWriterFor (juce::OutputStream*, double, unsigned int, int, const juce::StringPairArray&, int) override
    {
        return nullptr;
    }
    using juce::AudioFormat::createWriterFor;

    enum class Integrity
    {
        intact,
        damaged,        // libFLAC reported an error, or a frame is missing or out of place
        endsEarly,      // the frames end before the samples STREAMINFO announces
        signatureWrong  // every frame decoded, but not to the audio the MD5 signature describes
    };

    // What a reader of this format found so far; intact for readers of other formats.
    static Integrity integrityOf (const juce::AudioFormatReader& reader);

    // Whether the reader's length is the one its STREAMINFO block announces; false when the
    // reader counted it from the frames because that block gives none or describes the stream
    // the frames were cut from. True for readers of other formats.
    static bool lengthIsAnnounced (const juce::AudioFormatReader& reader);

    // Once all of a reader's samples were read in order from the first: checks the decoded audio
    // against the stream's MD5 signature (a stream without one, or one read with seeks, has
    // nothing to check) and gives the integrity of the whole stream. Ends the reader's decoding.
    static Integrity finishReading (juce::AudioFormatReader& reader);
};
