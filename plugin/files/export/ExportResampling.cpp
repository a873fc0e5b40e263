/*
 * Supplies the resampler that exports use and the test for whether one is needed.
 */
#include "plugin/files/export/ExportResampling.h"

#include "plugin/jobs/resampling/ResampleAudioBuffer.h"

#include <cmath>

ExportResampler highQualityExportResampler()
{
    return [] (const juce::AudioBuffer<float>& source, juce::AudioBuffer<float>& destination, double fromRate,
               double toRate, const std::function<bool()>& cancelled) {
        // An empty cancel function would throw when called, so one that never cancels replaces it.
        return resampleAudioBuffer (source, destination, fromRate, toRate, false, ParallelResampler::Quality::HD,
                                    cancelled ? cancelled : [] { return false; });
    };
}

bool exportRateDiffers (int exportSampleRate, double sampleRate) noexcept
{
    // 44100 against 44100.4 is no difference.
    return exportSampleRate > 0 && exportSampleRate != (int) std::lround (sampleRate);
}
