#pragma once

#include "capture-companion/CaptureIpcServer.h"

#include <juce_events/juce_events.h>

#include <memory>

namespace KorvoCapture
{
// Korvo Audio Capture: serves the capture protocol until its last session has gone, or runs a
// self-test. One serving instance per user.
class KorvoCaptureApplication : public juce::JUCEApplicationBase
{
public:
    KorvoCaptureApplication();
    ~KorvoCaptureApplication() override;

    const juce::String getApplicationName() override { return "Korvo Audio Capture"; }
    const juce::String getApplicationVersion() override { return "1.0.0"; }
    // The framework's own lock is one for the whole machine; the instance lock here is per user.
    bool moreThanOneInstanceAllowed() override { return true; }
    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted (const juce::String&) override {}
    void systemRequestedQuit() override { quit(); }
    void suspended() override {}
    void resumed() override {}
    void unhandledException (const std::exception*, const juce::String&, int) override {}
    void memoryWarningReceived() override {}

    // The per-user instance lock: "<application data>/Korvo Audio Capture/instance.lock".
    static juce::File instanceLockFile();

private:
    bool startIpcServer();
    bool takeInstanceLock();

    // The system asks a program to end with SIGTERM (or SIGINT from a console): the request
    // reaches systemRequestedQuit on the message thread.
    class QuitRequestWatcher;
    std::unique_ptr<QuitRequestWatcher> quitWatcher;
    std::unique_ptr<CaptureIpcServer> server;
    bool wroteRendezvous = false;
    int instanceLock = -1;
};
} // namespace KorvoCapture
