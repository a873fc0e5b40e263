#pragma once

#include <juce_core/juce_core.h>

namespace StemSeparation
{
// How the plug-in runs the stem program: where the tools are and how long each step may be silent.
struct StemHelperSettings
{
    juce::File helperExe;
    juce::File runtimeLibrary;
    juce::File modelXml;
    juce::File modelBin;
    int threads = 2;
    juce::String identityA;
    juce::String identityB;
    int helloTimeoutMs = 20000;
    int turnWaitTimeoutMs = 15000;
    int progressTimeoutMs = 300000;
    // A helper found stopped for this long is given up, whatever the step's own time limit.
    int stoppedLimitMs = 3000;
    int pollIntervalMs = 25;
    int exitWaitMs = 2000;
    int protocolVersion = 1;

    // The installation's paths and the machine's thread count.
    static StemHelperSettings fromInstallation();
};
} // namespace StemSeparation
