/*
 * Hands single messages to the reply handler and compares the sink calls they cause, written out
 * as text, with the expected text. No socket, ring or message loop takes part, so a row fails only
 * through the handler's reading of the message. An empty expected text means that the sink was not
 * called at all, which is a different result from a call that reports a refusal. The last checks
 * call the icon decoding directly, to look at the pixels.
 */
#include "plugin/capture/CaptureReplyHandler.h"
#include "shared/capture-protocol/CaptureRingHeader.h"
#include "support/CaptureFuzzMessages.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
namespace ids = KorvoCaptureIpc::ids;
using korvo::test::captureMessage;

// Every sink call, written out.
struct RecordingSink final : CaptureReplyHandler::Sink
{
    // The process id is written only when above 0, so a hello without one and a hello with an
    // unusable one read the same.
    void helloAccepted (const juce::String& id, int authorization, int companionPid) override
    {
        add ("hello " + id + " " + juce::String (authorization) + (companionPid > 0 ? " pid " + juce::String (companionPid) : juce::String()));
    }
    void helloOfAnotherVersion() override { add ("other version"); }
    // The size is left out of the text; rows with a wrong size show up as "ring refused" instead.
    void ringAnnounced (const juce::String& name, std::uint64_t) override { add ("ring " + name); }
    void ringRefused() override { add ("ring refused"); }
    void processListReceived (std::vector<CaptureProcessEntry> list) override
    {
        juce::String text ("list");
        for (const auto& p : list)
            text << " " << p.identifier << ":" << p.pid;
        add (text);
    }
    // An unusable picture still makes a call, written as "none"; the receiver learns that the
    // answer came.
    void processIconReceived (const juce::String& identifier, const juce::Image& icon) override
    {
        add ("icon " + identifier + " " + (icon.isValid() ? juce::String (icon.getWidth()) + "x" + juce::String (icon.getHeight()) : "none"));
    }
    void captureStateReceived (const juce::String& identifier, double rate, int authorization) override
    {
        add ("state " + identifier + " " + juce::String (rate) + " " + juce::String (authorization));
    }
    // Without a detail the text ends in a space, as in "error 13 ".
    void errorReported (int code, const juce::String& detail) override { add ("error " + juce::String (code) + " " + detail); }
    void targetProcessReceived (const juce::String& identifier, const juce::String& name, int pid) override
    {
        add ("target " + identifier + " " + name + " " + juce::String (pid));
    }

    void add (const juce::String& event) { events.add (event); }
    juce::StringArray events;
};

// A new sink and handler for each message, so no row depends on the one before. Several calls
// would be joined by a bar, in order, and so would not match a row that expects one.
juce::String replyTo (const juce::ValueTree& message)
{
    RecordingSink sink;
    CaptureReplyHandler (sink).handle (message);
    return sink.events.joinIntoString ("|");
}

const auto nan = std::numeric_limits<double>::quiet_NaN();
const auto infinity = std::numeric_limits<double>::infinity();

// The rate is a var so that a row can choose its type as well as its value. The authorization is
// always 4, which shows that a bad rate does not take the other fields with it.
juce::ValueTree stateAt (const juce::var& rate)
{
    return captureMessage (ids::captureState, { { ids::isTargetSelected, true }, { ids::processIdentifier, "app" }, { ids::targetSampleRate, rate },
                                                { ids::captureAuthorization, 4 } });
}

juce::ValueTree targetAt (const juce::var& pid)
{
    return captureMessage (ids::targetProcess, { { ids::processIdentifier, "app" }, { ids::processDisplayName, "Player" }, { ids::processPid, pid } });
}

// The block is zeroed and its length is given apart from the size, so that the two can disagree.
juce::ValueTree iconOf (const juce::var& width, int height, int bytes)
{
    return captureMessage (ids::processIcon, { { ids::processIdentifier, "app" }, { ids::processIconWidth, width },
                                               { ids::processIconHeight, height },
                                               { ids::processIconPixels, juce::var (juce::MemoryBlock ((size_t) bytes, true)) } });
}

// Numbers that are not numbers, or do not fit, read as nothing: the framework's own conversion
// of a NaN or an out-of-range double to an int is undefined, and a rate of almost 0 made the
// panel's recorded time infinite. News of the target's process without its process or name says
// nothing.
TEST (CaptureReplyHandler, NumbersThatAreNotUsableReadAsNothing)
{
    // Some rows hold values that would pass if cut to 32 bits: 2^32 + 3 has 3, the accepted
    // version, in its low half, and 2^32 has 0, a process id that is accepted. A whole number held
    // as a double, such as 3.0, does count, while a number sent as text does not. A process id of
    // 0 is news, but a missing one is not. With no target selected, the identifier and rate in the
    // message are dropped.
    const std::vector<std::pair<juce::ValueTree, juce::String>> cases {
        { stateAt (48000.0), "state app 48000 4" },
        { stateAt (44100), "state app 44100 4" },
        { stateAt (nan), "state app 0 4" },
        { stateAt (infinity), "state app 0 4" },
        { stateAt (1.0e-300), "state app 0 4" },
        { stateAt (-48000.0), "state app 0 4" },
        { stateAt ("48000"), "state app 0 4" },
        { captureMessage (ids::captureState, { { ids::isTargetSelected, false }, { ids::processIdentifier, "app" }, { ids::targetSampleRate, 48000.0 } }),
          "state  0 0" },
        { captureMessage (ids::helloOk, { { ids::sessionId, "s" }, { ids::protocolVersion, nan } }), "other version" },
        { captureMessage (ids::helloOk, { { ids::sessionId, "s" }, { ids::protocolVersion, 1.0e300 } }), "other version" },
        { captureMessage (ids::helloOk, { { ids::sessionId, "s" }, { ids::protocolVersion, 3.0 }, { ids::captureAuthorization, nan } }), "hello s 0" },
        { captureMessage (ids::helloOk, { { ids::sessionId, "s" }, { ids::protocolVersion, (juce::int64) 1 << 32 | 3 } }), "other version" },
        { captureMessage (ids::helloOk, { { ids::sessionId, "s" }, { ids::protocolVersion, 3 }, { ids::companionProcessId, 4321 } }), "hello s 0 pid 4321" },
        { captureMessage (ids::helloOk, { { ids::sessionId, "s" }, { ids::protocolVersion, 3 }, { ids::companionProcessId, nan } }), "hello s 0" },
        { captureMessage (ids::errorReport, { { ids::errorCode, -1.0e19 }, { ids::errorMessage, "x" } }), "error 0 x" },
        { captureMessage (ids::errorReport, { { ids::errorCode, 13 } }), "error 13 " },
        { targetAt (4321), "target app Player 4321" },
        { targetAt (0), "target app Player 0" },
        { targetAt (-5), "" },
        { targetAt (nan), "" },
        { targetAt ((juce::int64) 1 << 32), "" },
        { targetAt ("4321"), "" },
        { captureMessage (ids::targetProcess, { { ids::processIdentifier, "app" }, { ids::processDisplayName, "Player" } }), "" },
        { captureMessage (ids::targetProcess, { { ids::processIdentifier, "app" }, { ids::processPid, 0 } }), "" },
    };
    // The message is printed with a failure, since the rows have no names.
    for (const auto& [message, expected] : cases)
        EXPECT_EQ (replyTo (message), expected) << message.toXmlString();
}

TEST (CaptureReplyHandler, OnlyIconsWhosePixelsCoverTheirSizeAndRingsOfTheCompanionsForm)
{
    const auto ring = [] (const juce::var& name, const juce::var& bytes, const juce::var& role) {
        return captureMessage (ids::sharedMemoryReady, { { ids::sharedMemoryName, name }, { ids::sharedMemoryBytes, bytes }, { ids::sharedMemoryRole, role } });
    };
    // The one size accepted: a single byte more is refused.
    const auto size = (juce::int64) KorvoCaptureIpc::ringSectionBytes();
    // A 2 x 2 icon needs 2 x 2 x 4 = 16 bytes, so 15 are too few. The 257-wide one has all its
    // bytes and fails on its width alone. For rings, a readable but wrong name or size is refused
    // aloud, whereas a size or role that is no number makes the handler pass over the message.
    const std::vector<std::pair<juce::ValueTree, juce::String>> cases {
        { iconOf (2, 2, 16), "icon app 2x2" },
        { iconOf (2, 2, 15), "icon app none" },
        { iconOf (257, 1, 257 * 4), "icon app none" },
        { iconOf (nan, 2, 16), "icon app none" },
        { iconOf ((juce::int64) 1 << 32 | 2, 2, 16), "icon app none" },
        { captureMessage (ids::processIcon, { { ids::processIconWidth, 2 } }), "" },
        { ring ("/kvb.0123456789abcdef01234567", size, 0), "ring /kvb.0123456789abcdef01234567" },
        { ring ("/kvb.0123456789abcdef01234567", (double) size, 0), "ring /kvb.0123456789abcdef01234567" },
        { ring ("/kvb.0123456789abcdef0123456X", size, 0), "ring refused" },
        { ring ("/kvb.0123456789abcdef01234567", size + 1, 0), "ring refused" },
        { ring ("/kvb.0123456789abcdef01234567", nan, 0), "" },
        { ring ("/kvb.0123456789abcdef01234567", size, nan), "" },
    };
    for (const auto& [message, expected] : cases)
        EXPECT_EQ (replyTo (message), expected) << message.toXmlString();

    auto pixels = juce::MemoryBlock (16, true);
    // Pixel 3 of a 2 x 2 image is the one at (1, 1), and byte 3 of a pixel is its alpha, so this
    // sets byte 15, the very last. A decoder that lost or shifted a row would not show it there.
    static_cast<juce::uint8*> (pixels.getData())[4 * 3 + 3] = 0xff;
    auto message = iconOf (2, 2, 16);
    message.setProperty (ids::processIconPixels, juce::var (pixels), nullptr);
    const auto image = CaptureReplyHandler::iconOf (message);
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getPixelAt (1, 1).getAlpha(), 0xff) << "the last row's pixels are where they were sent";
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);
}
} // namespace
