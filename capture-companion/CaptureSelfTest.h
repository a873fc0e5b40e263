#pragma once

#include "capture-companion/PlatformQueries.h"
#include "capture-companion/ProcessLoopbackTap.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>
#include <mutex>

namespace KorvoCapture
{
// The value of "--name=" in the command line: up to the next space, or between double quotes.
juce::String getCommandLineOption (const juce::String& commandLine, const juce::String& name, const juce::String& defaultValue);

// Runs the mode the command line names; false when nothing could start (the program then ends
// with 2). onFinished receives 0 for a pass and 1 for a failure.
bool runSelfTest (const juce::String& commandLine, std::function<void (int)> onFinished);

void printCaptureSources();

// Captures one application for a few seconds and writes what came as a 24-bit WAV.
class CaptureSelfTest : private juce::Timer
{
public:
    CaptureSelfTest (const juce::String& identifier, int seconds, const juce::File& outputFile, std::function<void (int)> onFinished);
    ~CaptureSelfTest() override;

    bool start();
    void timerCallback() override;

    static bool writeSelfTestWav (const CaptureSelfTest& test, const TapFormat& format);

private:
    juce::String identifier;
    int seconds;
    juce::File outputFile;
    std::function<void (int)> onFinished;
    std::unique_ptr<ProcessLoopbackTap> tap;
    std::vector<float> samples;
    std::mutex samplesLock;
    bool playingAtStart = false;
    AudioCaptureAuthorization authorizationAtStart = AudioCaptureAuthorization::NotApplicable;
};
} // namespace KorvoCapture
