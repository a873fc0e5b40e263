// libFuzzer target for the plug-in's reading of the companion's messages: a run of payloads
// (support/CaptureFuzzMessages.h) through the client's own reply handler. Whatever the handler
// passes on must be what the client may act on: a ring of the companion's form and size, an icon
// whose image has its announced size within the limit, a usable sample rate or none.

#include "plugin/capture/CaptureReplyHandler.h"
#include "shared/capture-protocol/CaptureRingHeader.h"
#include "support/CaptureFuzzMessages.h"
#include "support/FuzzSupport.h"

#include <cmath>

namespace
{
using namespace KorvoCaptureIpc;
using korvo::test::fuzzFailure;

// Stands where the client would and calls fuzzFailure for any value outside the limits. Callbacks
// with empty bodies accept whatever they are given.
struct CheckingSink final : CaptureReplyHandler::Sink
{
    void helloAccepted (const juce::String&, int, int) override {}
    void helloOfAnotherVersion() override {}
    void ringAnnounced (const juce::String& name, std::uint64_t bytes) override
    {
        // The prefix has 5 characters and the random part 24 hex digits, which makes 29. The
        // length test is needed as well, since containsOnly also accepts a shorter or empty rest.
        // Upper-case digits fail, and the size must match exactly.
        if (name.length() != 29 || ! name.startsWith ("/kvb.") || ! name.substring (5).containsOnly ("0123456789abcdef")
            || bytes != ringSectionBytes())
            fuzzFailure ("a ring not of the companion's making was passed on:", name + " " + juce::String ((juce::int64) bytes));
    }
    void ringRefused() override {}
    void processListReceived (std::vector<CaptureProcessEntry> processes) override
    {
        // A list of exactly maxTreeChildren entries still passes.
        if (processes.size() > (size_t) maxTreeChildren)
            fuzzFailure ("a process list longer than a message may hold");
    }
    void processIconReceived (const juce::String& identifier, const juce::Image& icon) override
    {
        if (identifier.isEmpty())
            fuzzFailure ("an icon for no identifier");
        // An invalid image is allowed and stands for an icon without a picture. A valid one may be
        // as large as maxIconEdge on either side, but must be ARGB.
        if (icon.isValid() && (icon.getWidth() > maxIconEdge || icon.getHeight() > maxIconEdge || icon.getFormat() != juce::Image::ARGB))
            fuzzFailure ("an icon outside the limits:", juce::String (icon.getWidth()) + "x" + juce::String (icon.getHeight()));
    }
    void captureStateReceived (const juce::String&, double rate, int) override
    {
        // Exactly 0 means that no rate is known. Otherwise 1 and 768000 are both still accepted,
        // while 0.5, negative rates, infinity and NaN fail.
        if (! (rate == 0.0 || (std::isfinite (rate) && rate >= 1.0 && rate <= 768000.0)))
            fuzzFailure ("an unusable sample rate was passed on:", juce::String (rate));
    }
    void errorReported (int, const juce::String&) override {}
    void targetProcessReceived (const juce::String&, const juce::String& name, int pid) override
    {
        // A pid of 0 passes, only a negative one fails. The identifier is not checked here.
        if (pid < 0 || name.isEmpty())
            fuzzFailure ("news of a target process without a process or a name:", name + " " + juce::String (pid));
    }
};

// Builds well-formed messages as starting inputs, so that mutation begins from data that gets past
// the first checks of each message kind. The values must keep to the limits in CheckingSink, or a
// seed would itself be reported as a failure.
korvo::test::FuzzSeeds makeSeeds()
{
    using korvo::test::captureMessage;
    namespace ids = KorvoCaptureIpc::ids;
    const auto list = korvo::test::captureProcessList (2);
    const auto hello = captureMessage (ids::helloOk, { { ids::sessionId, "0123456789abcdef0123456789abcdef" }, { ids::captureAuthorization, 4 } });
    // The name has 24 hex digits after the prefix and the size comes from ringSectionBytes(), so
    // this announcement meets the conditions in ringAnnounced.
    const auto ring = captureMessage (ids::sharedMemoryReady, { { ids::sharedMemoryRole, 0 },
                                                                { ids::sharedMemoryName, "/kvb.0123456789abcdef01234567" },
                                                                { ids::sharedMemoryBytes, (juce::int64) ringSectionBytes() } });
    // The pixel block fits the announced size: 2 x 2 pixels at 4 bytes each are 16 bytes.
    const auto icon = captureMessage (ids::processIcon, { { ids::processIdentifier, "app-1" },
                                                          { ids::processIconWidth, 2 },
                                                          { ids::processIconHeight, 2 },
                                                          { ids::processIconPixels, juce::var (juce::MemoryBlock (16, true)) } });
    const auto state = captureMessage (ids::captureState, { { ids::isTargetSelected, true },
                                                            { ids::processIdentifier, "app-1" },
                                                            { ids::targetSampleRate, 48000.0 },
                                                            { ids::targetChannelCount, 2 },
                                                            { ids::captureAuthorization, 4 } });
    const auto error = captureMessage (ids::errorReport, { { ids::errorCode, 13 }, { ids::errorMessage, "the tap did not start" } });
    const auto target = captureMessage (ids::targetProcess, { { ids::processIdentifier, "app-1" },
                                                              { ids::processDisplayName, "App One" },
                                                              { ids::processPid, 4321 } });

    korvo::test::FuzzSeeds seeds;
    // All seven kinds in one input, with the hello first, so that later messages reach a handler
    // that has already seen the earlier ones.
    seeds["session"] = korvo::test::captureMessagesInput ({ hello, ring, list, icon, state, target, error });
    // Inputs of a single message keep mutations on that message's own fields instead of spreading
    // them over a whole session.
    seeds["icon"] = korvo::test::captureMessagesInput ({ icon });
    seeds["state"] = korvo::test::captureMessagesInput ({ state });
    return seeds;
}
} // namespace

KORVO_FUZZ_SEEDS (makeSeeds)

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // Sink and handler are new for each input, so neither carries anything over from the input
    // before, and a failure can be repeated from its own data. Within one input the same handler
    // takes every message in turn. The handler is built on the sink, which is therefore declared
    // first and destroyed last.
    CheckingSink sink;
    CaptureReplyHandler handler (sink);
    return korvo::test::forEachCaptureMessage (data, size, [&handler] (const juce::ValueTree& message) { handler.handle (message); });
}
