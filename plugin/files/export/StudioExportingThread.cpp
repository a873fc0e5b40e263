/*
 * Brings a track to the export rate when that differs from its own, then renders it to a file with
 * renderTrackOfflineWithProgress. run calls doExport inside a worker boundary, whose failure text,
 * if any, replaces the error text, and then posts the result to the message thread. A stop request
 * ends the work without a callback.
 */
#include "plugin/files/export/StudioExportingThread.h"

#include "plugin/core/WorkerBoundary.h"
#include "plugin/files/export/ExportNames.h"

#include <algorithm>
#include <cmath>

StudioExportingThread::StudioExportingThread (Inputs inputs)
    : juce::Thread ("Studio Exporting Thread"), in (std::move (inputs))
{
}

StudioExportingThread::~StudioExportingThread()
{
    // The worker reads the inputs and writes the error text, so it gets up to 5 seconds to stop
    // before those members are destroyed.
    stopThread (5000);
}

bool StudioExportingThread::doExport()
{
    if (! ExportNames::isPlainFileName (in.target.getFileNameWithoutExtension(), in.formatKey, errorText))
        return false;

    const juce::AudioBuffer<float>* audio = &in.audio;
    auto settings = in.settings;
    int start = in.startSample, end = in.endSample;
    juce::AudioBuffer<float> resampled;
    if (exportRateDiffers (in.exportSampleRate, settings.sampleRate))
    {
        const bool converted = in.resampler (in.audio, resampled, settings.sampleRate, in.exportSampleRate,
                                             [this] { return threadShouldExit(); });
        if (threadShouldExit())
            return false;
        // A file at a rate the user did not ask for is not a success.
        if (! converted)
        {
            errorText = "The track could not be brought to " + juce::String (in.exportSampleRate) + " Hz";
            return false;
        }
        // The range moves with the rate: from 44100 to 48000 Hz, frame 22050 becomes 24000. The
        // clamp keeps a rounded bound inside the resampled buffer.
        const double scale = in.exportSampleRate / (double) settings.sampleRate;
        const auto scaled = [&] (int bound) {
            return (int) std::clamp<double> (std::round (bound * scale), 0.0, resampled.getNumSamples());
        };
        start = scaled (start);
        end = scaled (end);
        settings.sampleRate = (float) in.exportSampleRate;
        audio = &resampled;
    }

    return renderTrackOfflineWithProgress (*audio, settings, in.bitsPerSample, in.target, in.formatKey, in.comment,
                                           start, end, this, in.onProgress, in.revealWhenDone, errorText,
                                           in.maxPartBytes);
}

void StudioExportingThread::run()
{
    juce::String failure;
    const bool ok = WorkerBoundary::run ("The export", failure, [this] { return doExport(); });
    if (failure.isNotEmpty())
        errorText = failure;
    if (threadShouldExit() || ! in.onComplete)
        return;
    // The message carries copies of the callback and the result, not this, since the thread object
    // may be gone when it is handled.
    juce::MessageManager::callAsync ([done = in.onComplete, ok] { done (ok); });
}
