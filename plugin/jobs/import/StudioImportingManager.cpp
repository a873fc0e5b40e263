/*
 * Turns an audio file into the buffer a track plays. loadAudioFile checks the name, decodes,
 * converts the rate when it differs from the target and reverses on request, in that order; the
 * conversion goes through resampleBuffer to ParallelResampler. Both methods report on one percent
 * scale, 10 to 60 for decoding and 60 to 100 for converting. The stop check is handed to the
 * decoder, the converter and the reversal, and asked again after decoding and at the end.
 */
#include "plugin/jobs/import/StudioImportingManager.h"

#include "plugin/core/ApproxEqual.h"
#include "plugin/jobs/import/ImportFileName.h"
#include "plugin/jobs/resampling/ParallelResampler.h"
#include "plugin/jobs/resampling/ResampleAudioBuffer.h"


namespace
{
// Reports a percent only when it is above the last one.
class RisingPercent
{
public:
    RisingPercent (const StudioImportingManager::PercentProgress& p, int start) : progress (p), last (start) {}

    void report (int percent)
    {
        if (percent <= last)
            return;
        last = percent;
        if (progress != nullptr)
            progress (percent);
    }

private:
    // Held by reference, so the callback has to outlive this object; here both live no longer than
    // the call that received the callback.
    const StudioImportingManager::PercentProgress& progress;
    int last;
};
} // namespace

bool StudioImportingManager::resampleBuffer (const juce::AudioBuffer<float>& source, juce::AudioBuffer<float>& destination,
                                             double sourceRate, double targetRate, const StopCheck& shouldStop, bool fast,
                                             const PercentProgress& progress)
{
    if (progress != nullptr)
        progress (60);

    RisingPercent percent (progress, 60);
    // The converter's 0..1 fills the last 40 percent: 0.25 gives 60 + 10 = 70. Fractions that
    // truncate to the same percent are reported once.
    const auto ok = ParallelResampler::resample (source, destination, sourceRate, targetRate,
                                                 fast ? ParallelResampler::Quality::Fast : ParallelResampler::Quality::HD,
                                                 shouldStop, [&percent] (float p) { percent.report (60 + (int) (40.0f * p)); });
    if (! ok)
        return false;
    if (progress != nullptr)
        progress (100);
    return true;
}

bool StudioImportingManager::loadAudioFile (AudioFileDecoder& decoder, juce::AudioBuffer<float>& decodeAudio,
                                            juce::AudioBuffer<float>& resultAudio, const Request& request,
                                            const StopCheck& shouldStop, const PercentProgress& progress, DecodedAudioInfo& info,
                                            std::atomic<bool>& usesHd, juce::String& error)
{
    const auto stopped = [&shouldStop] { return shouldStop != nullptr && shouldStop(); };
    error = ImportFileName::refusalFor (request.path);
    if (error.isNotEmpty())
        return false;

    RisingPercent percent (progress, -1);
    percent.report (10);

    // A decoded fraction of 0.5 gives 0.5 x 50 + 10 = 35 percent.
    if (! decoder.decode (juce::File (request.path), decodeAudio, info, shouldStop,
                          [&percent] (float fraction) { percent.report ((int) (fraction * 50.0f + 10.0f)); }, error))
        return false;

    percent.report (60);
    if (stopped())
        return false;

    if (request.resampleToTarget && ! approxEqual (info.sampleRate, request.targetSampleRate))
    {
        usesHd.store (! request.fastResample);
        if (! resampleBuffer (decodeAudio, resultAudio, info.sampleRate, request.targetSampleRate, shouldStop,
                              request.fastResample, progress))
        {
            // The converter answers false for a stop and a failure alike, so the stop check is
            // asked again to decide whether a message is due.
            if (! stopped())
                error = "The audio could not be converted to " + juce::String (request.targetSampleRate, 0) + " Hz.";
            return false;
        }
    }
    else
    {
        resultAudio.makeCopyOf (decodeAudio);
    }

    // Reversing last touches only resultAudio, which is a separate copy even when no conversion
    // was needed, so decodeAudio stays forward.
    if (request.reverse && ! reverseChannelsInPlace (resultAudio, shouldStop))
        return false;

    if (progress != nullptr)
        progress (100);
    return ! stopped();
}
