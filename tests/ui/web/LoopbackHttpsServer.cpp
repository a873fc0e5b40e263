/*
 * Runs a throwaway HTTPS server as a child process and talks to it only through files in one
 * temporary folder. start() has openssl write the key and certificate there, then launches the
 * Python script, which reports its port in one file and its requests in another. The request
 * methods reread that log on each call, so they keep no state of their own.
 */
#include "ui/web/LoopbackHttpsServer.h"

#include <cstdlib>

namespace korvo::test
{
LoopbackHttpsServer::LoopbackHttpsServer()
{
    // createTempFile only picks an unused name, so the directory has to be made separately.
    folder = juce::File::createTempFile ("korvo-https");
    folder.createDirectory();
}

LoopbackHttpsServer::~LoopbackHttpsServer()
{
    if (server.isRunning())
        server.kill();
    // The process gets up to 5 s to end before the folder holding its log is removed.
    server.waitForProcessToFinish (5000);
    folder.deleteRecursively();
}

bool LoopbackHttpsServer::start()
{
    const auto cert = getCertificate().getFullPathName();
    const auto key = folder.getChildFile ("key.pem").getFullPathName();
    juce::ChildProcess openssl;
    if (! openssl.start (juce::StringArray { "openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key,
                                             "-out", cert, "-days", "1", "-subj", "/CN=127.0.0.1", "-addext",
                                             "subjectAltName=IP:127.0.0.1" }))
    {
        failure = "openssl did not start";
        return false;
    }
    // Reading to the end of the output also waits for openssl, so the check below sees its
    // finished work.
    const auto opensslOutput = openssl.readAllProcessOutput();
    if (! getCertificate().existsAsFile())
    {
        failure = "no certificate: " + opensslOutput;
        return false;
    }
    // The curl shim reads this for each new handle, so it must be set before the first fetch.
    setenv ("KORVO_TEST_CA_FILE", cert.toRawUTF8(), 1);

    const auto script = juce::File (KORVO_WEB_TEST_SOURCE_DIR).getChildFile ("loopback_https_server.py");
    const auto portFile = folder.getChildFile ("port");
    if (! server.start (juce::StringArray { "/usr/bin/python3", script.getFullPathName(), cert, key, portFile.getFullPathName(),
                                            folder.getChildFile ("log").getFullPathName() },
                        0))
    {
        failure = "python3 did not start";
        return false;
    }
    // Polls for at most 200 × 50 ms, about 10 s.
    for (int i = 0; i < 200 && ! portFile.existsAsFile(); ++i)
        juce::Thread::sleep (50);
    // A missing file reads as empty text, which gives port 0 and so a failure.
    port = portFile.loadFileAsString().getIntValue();
    if (port <= 0)
        failure = "the server did not start";
    return port > 0;
}

juce::String LoopbackHttpsServer::addressFor (const juce::String& scenario) const
{
    return "https://127.0.0.1:" + juce::String (port) + "/" + scenario + "/";
}

juce::Array<LoopbackHttpsServer::Request> LoopbackHttpsServer::requests() const
{
    juce::Array<Request> all;
    juce::StringArray lines;
    lines.addLines (folder.getChildFile ("log").loadFileAsString());
    for (const auto& line : lines)
    {
        const auto parsed = juce::JSON::parse (line);
        // Lines that are not JSON objects, such as an incomplete last one, are skipped.
        if (! parsed.isObject())
            continue;
        Request request { parsed["method"].toString(), parsed["path"].toString(), {} };
        if (auto* fields = parsed["fields"].getDynamicObject())
            request.fields = fields->getProperties();
        all.add (request);
    }
    return all;
}

// The count covers the server's whole life, so a caller expecting one more request passes the
// earlier size plus 1.
bool LoopbackHttpsServer::waitForRequests (int count, int timeoutMs) const
{
    const auto until = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (requests().size() < count)
    {
        if (juce::Time::getMillisecondCounter() > until)
            return false;
        juce::Thread::sleep (20);
    }
    return true;
}
} // namespace korvo::test
