#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

// The framework's WAV format, refusing an extensible header (format 0xfffe) that declares more
// channels than an import takes before the framework's reader sees it: that reader gives every
// channel past the speaker mask a channel type of its own, and past 128 such channels it
// makes values that are no channel type at all.
class CheckedWavAudioFormat final : public juce::WavAudioFormat
{
public:
    explicit CheckedWavAudioFormat (int maxExtensibleChannels);

    juce::AudioFormatReader* createReaderFor (juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails) override;
    using juce::WavAudioFormat::createReaderFor;

private:
    int maxExtensibleChannels;
};
