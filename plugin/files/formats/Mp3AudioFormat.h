#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

// Reads MPEG-1, 2 and 2.5 layer III files through the system's libmpg123, in 32-bit float at the
// stream's own rate. A file whose encoder recorded its delay and padding (the LAME tag of its
// Info frame) starts and ends where the original audio did. The reader counts every frame the
// file really holds before it reports a length, so that length never exceeds the file; it also
// tells when the file holds fewer frames than its Info frame announced, and whether it lost them
// by ending before the bytes the Info frame announced (cut) or inside those bytes (damaged).
class Mp3AudioFormat final : public juce::AudioFormat
{
public:
    Mp3AudioFormat();

    juce::Array<int> getPossibleSampleRates() override;
    juce::Array<int> getPossibleBitDepths() override;
    bool canDoStereo() override { return true; }
    bool canDoMono() override { return true; }
    bool isCompressed() override { return true; }

    juce::AudioFormatReader* createReaderFor (juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails) override;
    // Reading only.
    juce::AudioFormatWriter* createWriterFor (juce::OutputStream*, double, unsigned int, int, const juce::StringPairArray&, int) override
    {
        return nullptr;
    }
    using juce::AudioFormat::createWriterFor;

    // Whether a reader of this format was made from a file with fewer frames than its Info frame
    // announced that ends before the bytes it announced, or records no byte count. False for
    // readers of other formats and for files that announce no length.
    static bool endsBeforeItsAnnouncedLength (const juce::AudioFormatReader& reader);

    // Whether a reader of this format was made from a file with fewer frames than its Info frame
    // announced that holds every byte it announced: frames inside it cannot be read.
    static bool hasDamagedFrames (const juce::AudioFormatReader& reader);
};
