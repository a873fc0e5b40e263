#pragma once

#include "plugin/jobs/import/AudioFileDecoder.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <functional>

// The import's work on its worker thread: decode, bring to the engine's rate, orient.
class StudioImportingManager
{
public:
    struct Request
    {
        juce::String path;
        bool resampleToTarget = true;
        double targetSampleRate = 0.0;
        bool fastResample = false;
        bool reverse = false;
    };

    using StopCheck = std::function<bool()>;
    using PercentProgress = std::function<void (int)>;

    // decodeAudio gets the file as it is (forward, at its own rate), resultAudio what the track
    // plays. usesHd is raised as soon as the file's rate is known to need the high-quality
    // converter, so the interface can say so while it runs.
    // False with a message on any failure; false without one when stopped.
    static bool loadAudioFile (AudioFileDecoder& decoder, juce::AudioBuffer<float>& decodeAudio,
                               juce::AudioBuffer<float>& resultAudio, const Request& request, const StopCheck& shouldStop,
                               const PercentProgress& progress, DecodedAudioInfo& info, std::atomic<bool>& usesHd, juce::String& error);

    // Percent 60..100 of the import for the conversion, reported only when it grows.
    static bool resampleBuffer (const juce::AudioBuffer<float>& source, juce::AudioBuffer<float>& destination, double sourceRate,
                                double targetRate, const StopCheck& shouldStop, bool fast, const PercentProgress& progress);
};
