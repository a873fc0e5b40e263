#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

// Writes Ogg Opus through libopusenc: float input at the material's own rate (the encoder
// resamples to the codec's 48 kHz itself), the comment under the Vorbis-comment key COMMENT.
namespace OpusFileWriter
{
// "Auto", then 64 to 510 kbps.
juce::StringArray qualityOptions();
// The option "192 kbps".
constexpr int defaultQualityIndex = 7;

// A writer on the stream, which it owns from then on; none (the stream not taken) when the
// encoder refuses the layout.
juce::AudioFormatWriter* create (juce::OutputStream* stream, double sampleRate, unsigned int channels,
                                 const juce::StringPairArray& metadata, int qualityOptionIndex);
} // namespace OpusFileWriter
