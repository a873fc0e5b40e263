#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

// Reads Ogg Opus files through the system's libopusfile, at Opus's decoding rate of 48 kHz in
// 32-bit float; writes them through libopusenc (OpusFileWriter).
class OpusAudioFormat final : public juce::AudioFormat
{
public:
    OpusAudioFormat();

    juce::Array<int> getPossibleSampleRates() override;
    juce::Array<int> getPossibleBitDepths() override;
    bool canDoStereo() override { return true; }
    bool canDoMono() override { return true; }
    bool isCompressed() override { return true; }
    juce::StringArray getQualityOptions() override;

    juce::AudioFormatReader* createReaderFor (juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails) override;
    juce::AudioFormatWriter* createWriterFor (juce::OutputStream*, double, unsigned int, int, const juce::StringPairArray&, int) override;
    using juce::AudioFormat::createWriterFor;
};
