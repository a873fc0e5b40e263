#include "CompanionHarness.h"
#include "capture-companion/CaptureSession.h"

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
} // namespace
