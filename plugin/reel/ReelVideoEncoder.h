#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>

// Runs the external video encoder on one reel: the frame list and the audio file in, a portrait
// H.264/AAC video out. Started from an argument vector (never a shell), its output and errors
// read through one pipe with short waits so it can never block on a full pipe, and killed with
// its whole process group on cancel or when the time limit passes.
class ReelVideoEncoder
{
public:
    struct Request
    {
        juce::File program;
        juce::File frameList;
        juce::File audio;
        juce::File video;
        double audioSeconds = 0.0;
        int timeLimitMs = 60000;
        std::function<bool()> shouldStop;
        std::function<void (int percent)> onProgress;
    };

    enum class Outcome
    {
        saved,
        failed,
        stopped
    };

    // A minute, plus twenty times the reel's length.
    static int timeLimitForSeconds (double seconds) noexcept;

    // Everything after the program's path.
    static juce::StringArray argumentsFor (const Request& request);

    // The progress the pending output shows: the last complete "out_time_ms=" line against the
    // reel's length, 0 to 100; -1 when no complete line is there yet.
    static int parseProgress (const juce::String& pending, double durationMicroseconds);

    static Outcome encode (const Request& request, juce::String& error);
};
