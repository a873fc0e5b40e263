#pragma once

#include "PulseTestServer.h"
#include "shared/capture-protocol/CaptureConnection.h"
#include "shared/capture-protocol/CaptureProtocol.h"
#include "shared/capture-protocol/CaptureRendezvous.h"
#include "shared/capture-protocol/CaptureRingHeader.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <vector>

namespace korvo::test
{
void pumpUntil (const std::function<bool()>& done, int timeoutMs);

// The built "Korvo Audio Capture", run with its own home folder so that its rendezvous file and
// instance lock are the test's.
class CompanionProcess
{
public:
    explicit CompanionProcess (const juce::File& home) : homeFolder (home) {}
    ~CompanionProcess() { stop(); }

    static juce::File executable();
    juce::File rendezvousFile() const;

    // Starts serving and waits for the rendezvous file.
    bool start();
    // Runs with arguments to its end; stdout and stderr are collected.
    int run (const std::vector<std::string>& arguments, std::string& output, int timeoutMs = 20000);
    void stop();
    void kill();
    pid_t pid() const { return child; }
    bool readRendezvous (int& port, juce::String& token) const;

private:
    juce::File homeFolder;
    pid_t child = -1;
};

// The plug-in's end of the protocol, driven by hand.
class ProtocolPeer
{
public:
    ProtocolPeer();
    bool connect (int port);
    void send (const juce::ValueTree& message) { connection.send (message); }
    void hello (const juce::String& token, int hostPid, int version = KorvoCaptureIpc::protocolVersionNumber);

    // The first message of that type received from now on (or already waiting), or invalid.
    juce::ValueTree waitFor (const juce::Identifier& type, int timeoutMs = 30000);
    bool waitForLoss (int timeoutMs = 30000);
    int count (const juce::Identifier& type) const;

    std::vector<juce::ValueTree> received;
    size_t consumed = 0;
    bool lost = false;
    CaptureConnection connection;
};
} // namespace korvo::test
