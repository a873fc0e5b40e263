#pragma once

#include <juce_core/juce_core.h>

#include <string>

namespace StemSeparation
{
// The stem program around the separation: its start-up, the protocol's lines and commands, the
// watch on the plug-in's process and the one job. Every end, good or bad, goes through
// terminateWithCode, which ends the process at once.
struct StemProgram
{
    [[noreturn]] static void helperMain (int argc, char** argv);

    // One protocol line, written whole; a failed write ends the process with 5.
    static void sendProtocolLine (const juce::String& text);
    // The "error" line with the code and the text on one line, then the end with that code.
    [[noreturn]] static void failWithCode (int code, const juce::String& text);
    // The last line of a job, then the end with code; nothing can be written after it.
    [[noreturn]] static void finishWithLine (const juce::String& text, int code);
    [[noreturn]] static void terminateWithCode (int code);

    static std::string sharedRegionName (const juce::String& jobId, int index);

    // The build's identifier in the "version" line: 16 lowercase hexadecimal digits.
    static juce::String buildIdentifier();
};
} // namespace StemSeparation
