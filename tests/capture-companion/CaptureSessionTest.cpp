#include "CompanionHarness.h"
#include "capture-companion/CaptureSession.h"
#include "capture-companion/ProcessLoopbackTap.h"

#include <gtest/gtest.h>

#include <sys/socket.h>

namespace
{
using namespace korvo::test;
namespace ids = KorvoCaptureIpc::ids;

// The session runs in this process with its peer on a socket pair, so the test can watch the
// message thread while a capture starts.
TEST (CaptureSessionInProcess, StartingACaptureLeavesTheMessageThreadServing)
{
    if (! PulseTestServer::shared().isRunning())
        GTEST_SKIP() << "no PulseAudio server: " << PulseTestServer::shared().failure();
    const auto wav = PulseTestServer::shared().folder().getChildFile ("session.wav");
    ASSERT_TRUE (writeFloatWav (wav, makeTestSignal (6.0, 9)));
    TonePlayer player;
    ASSERT_TRUE (player.start (wav, "Korvo Test Tone"));

    int fds[2];
    ASSERT_EQ (::socketpair (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    bool retired = false;
    auto session = std::make_unique<KorvoCapture::CaptureSession> ("0123456789abcdef0123456789abcdef",
                                                                  [&retired] (KorvoCapture::CaptureSession*) { retired = true; });
    session->adoptSocket (fds[0]);
    ProtocolPeer peer;
    peer.connection.adopt (fds[1]);
    peer.hello ("0123456789abcdef0123456789abcdef", 0);
    ASSERT_TRUE (peer.waitFor (ids::processList).isValid());

    auto select = KorvoCaptureIpc::makeCaptureMessage (ids::selectProcess);
    select.setProperty (ids::processIdentifier, "pacat", nullptr);
    peer.send (select);
    bool sawStarting = false;
    pumpUntil ([&] {
        sawStarting = sawStarting || session->isStartingCapture();
        return peer.count (ids::captureState) > 0;
    }, 8000);
    EXPECT_TRUE (sawStarting) << "the start ran inside the message thread's handler";
    ASSERT_EQ (peer.count (ids::captureState), 1);

    // Selecting it again restarts the capture and publishes the format once more.
    peer.send (select);
    pumpUntil ([&] { return peer.count (ids::captureState) > 1; }, 8000);
    EXPECT_EQ (peer.count (ids::captureState), 2);

    // Closing while a start runs waits for it and leaves nothing behind.
    peer.send (select);
    pumpUntil ([&] { return session->isStartingCapture(); }, 2000);
    peer.connection.disconnect();
    pumpUntil ([&] { return retired; }, 8000);
    EXPECT_TRUE (retired);
    session.reset();
}

// The plug-in's list named a process that has ended since, as a player run pass after pass does:
// between two passes the capture starts on made-up silence and follows the next pass once it
// plays; started while a pass plays, it captures that one at once.
TEST (ProcessLoopbackTapInProcess, StartsForAProgramWhoseListedProcessEndedAndFollowsItsNextPass)
{
    if (! PulseTestServer::shared().isRunning())
        GTEST_SKIP() << "no PulseAudio server: " << PulseTestServer::shared().failure();
    const auto wav = PulseTestServer::shared().folder().getChildFile ("next-pass.wav");
    ASSERT_TRUE (writeFloatWav (wav, makeTestSignal (6.0, 5)));

    const auto endedPass = spawnProgram ({ "true" });
    int exitCode = -1;
    ASSERT_TRUE (waitForProcess (endedPass, 5000, exitCode));
    KorvoCapture::CaptureSource listed;
    listed.identifier = "pacat";
    listed.displayName = "Korvo Test Tone";
    listed.pid = endedPass;
    listed.isProducingAudio = true;
    const auto ignore = [] (const float*, const float* const*, std::uint32_t, std::uint32_t, std::int64_t) {};

    KorvoCapture::ProcessLoopbackTap betweenPasses;
    ASSERT_TRUE (betweenPasses.start (listed, ignore)) << KorvoCapture::describeTapFailure (betweenPasses.failedStep(), betweenPasses.errorStatus());
    pumpUntil ([&] { return betweenPasses.synthesisedFrames() > 0; }, 5000);
    EXPECT_GT (betweenPasses.synthesisedFrames(), 0u) << "the stream goes on as silence";
    EXPECT_FALSE (betweenPasses.heardSound());

    TonePlayer nextPass;
    ASSERT_TRUE (nextPass.start (wav, "Korvo Test Tone"));
    ASSERT_TRUE (waitForPlaybackStream (nextPass.pid(), 5000));
    pumpUntil ([&] { return betweenPasses.heardSound(); }, 5000);
    EXPECT_TRUE (betweenPasses.heardSound()) << "the next pass is followed";

    KorvoCapture::ProcessLoopbackTap duringAPass;
    ASSERT_TRUE (duringAPass.start (listed, ignore)) << KorvoCapture::describeTapFailure (duringAPass.failedStep(), duringAPass.errorStatus());
    pumpUntil ([&] { return duringAPass.heardSound(); }, 5000);
    EXPECT_TRUE (duringAPass.heardSound()) << "the pass playing is captured";
}
} // namespace
