#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

// The framework's WAV format, refusing before the framework's reader sees them two headers that
// reader acts on unchecked: an extensible one (format 0xfffe) of more channels than an import
// takes, whose channels past the speaker mask it gives types of their own until, past 128 of
// them, it makes values that are no channel type at all; and a chunk other than the audio that
// claims more bytes than the file holds, which it allocates as claimed (a "bext" chunk, say).
class CheckedWavAudioFormat final : public juce::WavAudioFormat
{
public:
    explicit CheckedWavAudioFormat (int maxExtensibleChannels);

    juce::AudioFormatReader* createReaderFor (juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails) override;
    using juce::WavAudioFormat::createReaderFor;

    // Whether a chunk of the file other than its audio runs past the file's end, as in a file
    // cut inside its metadata.
    static bool hasAChunkPastTheEnd (const juce::File& file);

private:
    int maxExtensibleChannels;
};
