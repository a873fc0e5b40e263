#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

// Ogg Opus files through libopusenc: "Opus file", ".opus". Writing only; the encoder takes float
// input at the material's own rate (it resamples to the codec's 48 kHz itself) and stores the
// comment under the Vorbis-comment key COMMENT.
class OpusAudioFormat : public juce::AudioFormat
{
public:
    static constexpr const char* formatName = "Opus file";
    // The quality option "192 kbps".
    static constexpr int defaultQualityIndex = 7;

    OpusAudioFormat();

    juce::Array<int> getPossibleSampleRates() override;
    juce::Array<int> getPossibleBitDepths() override;
    bool canDoStereo() override { return true; }
    bool canDoMono() override { return true; }
    bool isCompressed() override { return true; }
    juce::StringArray getQualityOptions() override;

    juce::AudioFormatReader* createReaderFor (juce::InputStream*, bool) override { return nullptr; }

    juce::AudioFormatWriter* createWriterFor (juce::OutputStream* streamToWriteTo, double sampleRateToUse,
                                              unsigned int numberOfChannels, int bitsPerSample,
                                              const juce::StringPairArray& metadataValues,
                                              int qualityOptionIndex) override;
    using juce::AudioFormat::createWriterFor;
};
