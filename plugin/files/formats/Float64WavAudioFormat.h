#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

// Reads WAV files of 64-bit float samples (format 3, or extensible with the float sub-format),
// which the framework's WAV reader refuses, as 32-bit float. Read only.
class Float64WavAudioFormat final : public juce::AudioFormat
{
public:
    Float64WavAudioFormat();

    juce::Array<int> getPossibleSampleRates() override { return {}; }
    juce::Array<int> getPossibleBitDepths() override { return { 64 }; }
    bool canDoStereo() override { return true; }
    bool canDoMono() override { return true; }

    juce::AudioFormatReader* createReaderFor (juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails) override;
    juce::AudioFormatWriter* createWriterFor (juce::OutputStream*, double, unsigned int, int, const juce::StringPairArray&,
                                              int) override
    {
        return nullptr;
    }
    using juce::AudioFormat::createWriterFor;
};
