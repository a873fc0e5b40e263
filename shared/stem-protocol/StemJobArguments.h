#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace StemSeparation
{
// One separation job as it travels on the stem program's command line.
struct StemJobArguments
{
    int protocol = 1;
    std::int64_t parentPid = 0;
    // Names the job's shared memory; sent in the map command, never on the command line.
    juce::String jobId;
    juce::File modelXml;
    juce::File modelBin;
    int threads = 1;
    double sourceRate = 0.0;
    int sourceChannels = 0;
    std::int64_t sourceFrames = 0;

    enum class Outcome
    {
        versionAsked,
        wrongProtocol,
        unusable,
        usable
    };

    // The arguments in the order the plug-in sends them, each option followed by its value.
    juce::StringArray toArguments() const;

    // Reads a command line (without the program path). "--version" anywhere wins, then the
    // protocol is checked, then every other value together.
    static Outcome parse (const juce::StringArray& arguments, StemJobArguments& job);

    // Frames of every stem at 44100 Hz.
    std::int64_t stemFrames() const;
};
} // namespace StemSeparation
