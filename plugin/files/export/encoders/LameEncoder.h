#pragma once

#include <juce_core/juce_core.h>

// Converts one WAV file to a 320 kbps constant-bit-rate MP3 with the external lame program,
// started from an argument vector (no shell sees the title or comment). The program's streams
// are on the null device, so it can never stall on a full pipe. The run ends early, with the
// program killed, when the owner thread is asked to exit or the time limit passes.
class LameEncoder
{
public:
    struct Request
    {
        juce::File program;
        juce::File input;
        juce::File output;
        juce::String title;
        juce::String comment;
        juce::Thread* owner = nullptr;
        int timeLimitMs = 60000;
    };

    // The time limit for an input of this many seconds: a minute, plus real time.
    static int timeLimitForSeconds (double seconds) noexcept;

    // Everything after the program's path.
    static juce::StringArray argumentsFor (const Request& request);

    // True when the program ended with 0 and left a file of more than 0 bytes.
    static bool encode (const Request& request, juce::String& error);
};
