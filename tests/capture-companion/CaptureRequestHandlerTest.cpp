/*
 * Checks the request handler's handshake by feeding it message sequences and comparing what it
 * asks of its sink. The sink turns each callback into a short text, and requestsOf joins them with
 * "|", so one string shows which requests came through and in what order. Each sequence gets its
 * own handler and sink, so no case depends on another.
 */
#include "capture-companion/CaptureRequestHandler.h"
#include "support/CaptureFuzzMessages.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
namespace ids = KorvoCaptureIpc::ids;
using korvo::test::captureMessage;

const juce::String token = "0123456789abcdef0123456789abcdef";

struct RecordingSink final : KorvoCapture::CaptureRequestHandler::Sink
{
    // Keeps the host id and the first flag in the text, so a repeated hello can be told from the
    // first one.
    void helloAccepted (int host, bool first) override { events.add ("hello " + juce::String (host) + (first ? " first" : " again")); }
    void helloRefused (bool versionMismatch) override { events.add (versionMismatch ? "refused version" : "refused token"); }
    void processListRequested() override { events.add ("list"); }
    void processIconRequested (const juce::String& identifier) override { events.add ("icon " + identifier); }
    void processSelected (const juce::String& identifier) override { events.add ("select " + identifier); }
    void processDeselected() override { events.add ("deselect"); }
    void ringMapped() override { events.add ("mapped"); }
    void shutdownRequested() override { events.add ("shutdown"); }
    juce::StringArray events;
};

juce::String requestsOf (std::initializer_list<juce::ValueTree> messages)
{
    RecordingSink sink;
    KorvoCapture::CaptureRequestHandler handler (token, sink);
    for (const auto& message : messages)
        handler.handle (message);
    return sink.events.joinIntoString ("|");
}

// Takes juce::var rather than fixed types so that a case can send a double, a NaN or a 64-bit
// number where an int is expected.
juce::ValueTree helloWith (const juce::var& authToken, const juce::var& version, const juce::var& host = 77)
{
    return captureMessage (ids::hello, { { ids::authToken, authToken }, { ids::protocolVersion, version }, { ids::hostProcessId, host } });
}

TEST (CaptureRequestHandler, NothingIsAskedBeforeAnAcceptedHelloOrAfterARefusedOne)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto list = KorvoCaptureIpc::makeCaptureMessage (ids::listProcesses);
    const auto select = captureMessage (ids::selectProcess, { { ids::processIdentifier, "app" } });
    const auto hello = helloWith (token, 3);
    // A refusal is final: even a correct hello after it yields no event, and a bad hello after a
    // good one ends the session's requests. The 64-bit version has 3 in its low 32 bits, so plain
    // truncation would accept it. A host id of 1.0e300 is reported as 0 without refusing the
    // hello, and an icon request without an identifier arrives with an empty one.
    const std::vector<std::pair<juce::String, juce::String>> cases {
        { requestsOf ({ list, select, hello, select, list }), "hello 77 first|select app|list" },
        { requestsOf ({ hello, hello, KorvoCaptureIpc::makeCaptureMessage (ids::shutdownSession) }), "hello 77 first|hello 77 again|shutdown" },
        { requestsOf ({ helloWith ("feedfacefeedfacefeedfacefeedface", 3), hello, list }), "refused token" },
        { requestsOf ({ helloWith ("", 3), hello }), "refused token" },
        { requestsOf ({ hello, helloWith (token.substring (1), 3), list }), "hello 77 first|refused token" },
        { requestsOf ({ helloWith (token, 2), hello }), "refused version" },
        // Not numbers that fit: the framework's conversion of these to an int is undefined.
        { requestsOf ({ helloWith (token, nan), hello }), "refused version" },
        { requestsOf ({ helloWith (token, (juce::int64) 1 << 32 | 3) }), "refused version" },
        { requestsOf ({ helloWith (token, 3.0, 1.0e300) }), "hello 0 first" },
        { requestsOf ({ hello, captureMessage (ids::requestProcessIcon, {}), captureMessage (ids::sharedMemoryMapped, {}),
                        KorvoCaptureIpc::makeCaptureMessage (ids::deselectProcess), captureMessage (ids::processList, {}) }),
          "hello 77 first|icon |mapped|deselect" },
    };
    // EXPECT_EQ rather than ASSERT_EQ, so one mismatch does not hide the cases after it.
    for (const auto& [events, expected] : cases)
        EXPECT_EQ (events, expected);
}
} // namespace
