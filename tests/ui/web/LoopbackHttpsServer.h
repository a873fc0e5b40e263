#pragma once

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <memory>

namespace korvo::test
{
// The advertisement service played by a loopback HTTPS server that this test starts: a
// certificate made now with openssl for 127.0.0.1, trusted by this process alone (through
// KORVO_TEST_CA_FILE, read by the test's curl shim), and Debian's python3 serving the scenarios
// of loopback_https_server.py. Stopped with the object.
class LoopbackHttpsServer
{
public:
    LoopbackHttpsServer();
    ~LoopbackHttpsServer();

    bool start();
    juce::String failure;

    int getPort() const noexcept { return port; }
    // "https://127.0.0.1:<port>/<scenario>/"
    juce::String addressFor (const juce::String& scenario) const;
    juce::File getCertificate() const { return folder.getChildFile ("cert.pem"); }

    struct Request
    {
        juce::String method, path;
        juce::NamedValueSet fields;
    };
    // Every request served so far, oldest first.
    juce::Array<Request> requests() const;
    // Waits until at least count requests have been served.
    bool waitForRequests (int count, int timeoutMs) const;

private:
    juce::File folder;
    juce::ChildProcess server;
    int port = 0;
};

// Tests that share one server for their suite.
class WithLoopbackService : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        server = std::make_unique<LoopbackHttpsServer>();
        ASSERT_TRUE (server->start()) << server->failure;
    }
    static void TearDownTestSuite() { server.reset(); }

    static inline std::unique_ptr<LoopbackHttpsServer> server;
};
} // namespace korvo::test
