#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>

// Brings a whole buffer to another rate for an export: the destination gets the source's
// channels and ceil (length x to / from) frames. False when cancelled (the destination is then
// not to be used). Exports take it as a value so a test can make it fail.
using ExportResampler = std::function<bool (const juce::AudioBuffer<float>& source, juce::AudioBuffer<float>& destination,
                                            double fromRate, double toRate, const std::function<bool()>& cancelled)>;

// The jobs' whole-buffer converter at its high quality, with its delay taken out.
ExportResampler highQualityExportResampler();

// Whether an export rate asks for a conversion: above 0 and unlike the rate rounded to whole Hz.
bool exportRateDiffers (int exportSampleRate, double sampleRate) noexcept;
