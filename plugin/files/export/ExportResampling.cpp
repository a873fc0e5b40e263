#include "plugin/files/export/ExportResampling.h"

#include "plugin/files/ChannelResampling.h"

#include <cmath>

ExportResampler lagrangeExportResampler()
{
    return [] (const juce::AudioBuffer<float>& source, juce::AudioBuffer<float>& destination, double fromRate,
               double toRate, const std::function<bool()>& cancelled) {
        if (fromRate <= 0.0 || toRate <= 0.0)
            return false;
        const auto frames = (int) std::ceil ((double) source.getNumSamples() * toRate / fromRate);
        destination.setSize (source.getNumChannels(), frames);
        for (int c = 0; c < source.getNumChannels(); ++c)
        {
            if (cancelled && cancelled())
                return false;
            resampleChannelLagrange (source.getReadPointer (c), source.getNumSamples(), fromRate,
                                     destination.getWritePointer (c), frames, toRate);
        }
        return ! (cancelled && cancelled());
    };
}

bool exportRateDiffers (int exportSampleRate, double sampleRate) noexcept
{
    return exportSampleRate > 0 && exportSampleRate != (int) std::lround (sampleRate);
}
