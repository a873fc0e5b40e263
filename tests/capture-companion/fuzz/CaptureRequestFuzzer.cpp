// libFuzzer target for the companion's reading of a plug-in's messages: a run of payloads
// (support/CaptureFuzzMessages.h) through the session's own request handler. Nothing may be
// asked of the session before a hello with its token and version, nothing after a refused hello,
// and only the first accepted hello is a first one.

#include "capture-companion/CaptureRequestHandler.h"
#include "support/CaptureFuzzMessages.h"
#include "support/FuzzSupport.h"

namespace
{
namespace ids = KorvoCaptureIpc::ids;
using korvo::test::fuzzFailure;

const juce::String sessionToken = "0123456789abcdef0123456789abcdef";

// Holds the session's state in two flags and checks each callback against it before changing it.
struct CheckingSink final : KorvoCapture::CaptureRequestHandler::Sink
{
    void helloAccepted (int, bool first) override
    {
        whileOpen();
        // Good pairs differ: a first hello comes with accepted still false, a repeat with it true.
        // Equal values mean that the handler miscounted.
        if (first == accepted)
            fuzzFailure (first ? "a repeated hello was taken as the first" : "the first hello was taken as a repeat");
        accepted = true;
    }
    void helloRefused (bool) override
    {
        // Checked before the flag is set, or the first refusal would report itself. Nothing clears
        // the flag, so a second refusal is a failure too.
        whileOpen();
        refused = true;
    }
    void processListRequested() override { request(); }
    void processIconRequested (const juce::String&) override { request(); }
    void processSelected (const juce::String&) override { request(); }
    void processDeselected() override { request(); }
    void ringMapped() override { request(); }
    void shutdownRequested() override { request(); }

    void whileOpen() const
    {
        if (refused)
            fuzzFailure ("the session was asked something after a refused hello");
    }
    void request() const
    {
        whileOpen();
        if (! accepted)
            fuzzFailure ("the session was asked something before an accepted hello");
    }

    bool accepted = false, refused = false;
};

korvo::test::FuzzSeeds makeSeeds()
{
    using korvo::test::captureMessage;
    using korvo::test::captureMessagesInput;
    const auto hello = captureMessage (ids::hello, { { ids::authToken, sessionToken }, { ids::hostProcessId, 4242 } });
    const auto stranger = captureMessage (ids::hello, { { ids::authToken, "feedfacefeedfacefeedfacefeedface" } });
    // ValueTree is a handle to shared data; without the copy, the new version would end up in
    // hello as well.
    auto otherVersion = hello.createCopy();
    otherVersion.setProperty (ids::protocolVersion, 2, nullptr);
    const auto list = KorvoCaptureIpc::makeCaptureMessage (ids::listProcesses);
    const auto icon = captureMessage (ids::requestProcessIcon, { { ids::processIdentifier, "app-1" } });
    const auto select = captureMessage (ids::selectProcess, { { ids::processIdentifier, "app-1" } });
    const auto deselect = KorvoCaptureIpc::makeCaptureMessage (ids::deselectProcess);
    const auto mapped = captureMessage (ids::sharedMemoryMapped, { { ids::sharedMemoryRole, 0 } });
    const auto shutdown = KorvoCaptureIpc::makeCaptureMessage (ids::shutdownSession);

    korvo::test::FuzzSeeds seeds;
    // The repeated hello near the end exercises the case where first is false.
    seeds["session"] = captureMessagesInput ({ hello, mapped, list, icon, select, deselect, hello, shutdown });
    // The leading list and select must not reach the sink at all; the last list is allowed.
    seeds["before-hello"] = captureMessagesInput ({ list, select, hello, list });
    // The hello after the refused stranger is valid in itself and must still be ignored.
    seeds["stranger"] = captureMessagesInput ({ stranger, hello, list });
    seeds["other-version"] = captureMessagesInput ({ otherVersion, list });
    return seeds;
}
} // namespace

KORVO_FUZZ_SEEDS (makeSeeds)

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // New for each input, so that no flag carries over and a failing input fails alone too. The
    // sink comes first and so outlives the handler that is given it.
    CheckingSink sink;
    KorvoCapture::CaptureRequestHandler handler (sessionToken, sink);
    return korvo::test::forEachCaptureMessage (data, size, [&handler] (const juce::ValueTree& message) { handler.handle (message); });
}
