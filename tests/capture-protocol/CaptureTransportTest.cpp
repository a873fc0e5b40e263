/*
 * Exercises CaptureConnection over real sockets: framing, reports of a lost peer, the send timeout
 * and loopback connections, and also LoopbackPeer's finding of the user behind a connection. In
 * the tests built on Pair, the connection holds one end of a socket pair and the test acts on the
 * other. What the connection reports is recorded while the test runs the message loop, so these
 * tests act first, then pump, then check.
 */
#include "shared/capture-protocol/CaptureConnection.h"
#include "shared/capture-protocol/CaptureProtocol.h"
#include "shared/platform/LoopbackPeer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

namespace
{
namespace ids = KorvoCaptureIpc::ids;

// Runs the message loop in slices of 5 ms until the condition holds. Running out of time is no
// failure here; the checks after the call have to show it.
void pumpUntil (const std::function<bool()>& done, int timeoutMs = 3000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! done() && juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
}

// A stream socket may take fewer bytes than offered, so each round goes on where the last write
// stopped.
void writeAll (int fd, const void* data, size_t size)
{
    const auto* p = static_cast<const char*> (data);
    while (size > 0)
    {
        const auto n = ::write (fd, p, size);
        ASSERT_GT (n, 0);
        p += n;
        size -= (size_t) n;
    }
}

// Eight bytes, the magic and then the length, each with its lowest byte first whatever the host's
// byte order: length 16 goes out as 10 00 00 00.
void writeFrameHead (int fd, std::uint32_t magic, std::uint32_t length)
{
    std::uint8_t head[8];
    for (int i = 0; i < 4; ++i)
    {
        head[i] = (std::uint8_t) (magic >> (8 * i));
        head[4 + i] = (std::uint8_t) (length >> (8 * i));
    }
    writeAll (fd, head, sizeof (head));
}

// A connection reading one end of a socket pair; the test plays the peer on the other end.
struct Pair
{
    Pair()
    {
        int fds[2];
        EXPECT_EQ (::socketpair (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        peer = fds[1];
        // The callbacks are set before adopt, so that nothing the connection reports can come too
        // early for them.
        connection.onMessage = [this] (const juce::ValueTree& m) { received.push_back (m); };
        connection.onLost = [this] { ++lost; };
        connection.adopt (fds[0]);
    }
    ~Pair()
    {
        // The callbacks use received and lost, which are destroyed before connection because they
        // are declared after it, so the connection is ended first.
        connection.disconnect();
        if (peer >= 0)
            ::close (peer);
    }

    void sendGood (const juce::Identifier& type)
    {
        const auto bytes = KorvoCaptureIpc::encodeCaptureMessage (KorvoCaptureIpc::makeCaptureMessage (type));
        writeFrameHead (peer, KorvoCaptureIpc::frameMagic, (std::uint32_t) bytes.getSize());
        writeAll (peer, bytes.getData(), bytes.getSize());
    }

    CaptureConnection connection;
    int peer = -1;
    std::vector<juce::ValueTree> received;
    int lost = 0;
};

TEST (CaptureTransport, FramesReachTheMessageThreadInOrder)
{
    Pair p;
    p.sendGood (ids::hello);
    p.sendGood (ids::listProcesses);
    pumpUntil ([&] { return p.received.size() == 2; });
    ASSERT_EQ (p.received.size(), 2u);
    EXPECT_EQ (p.received[0].getType(), ids::hello);
    EXPECT_EQ (p.received[1].getType(), ids::listProcesses);
    EXPECT_EQ (p.lost, 0);
}

TEST (CaptureTransport, BrokenFramingEndsTheConnection)
{
    struct Case
    {
        const char* what;
        std::uint32_t magic, length;
    };
    const Case cases[] = {
        { "wrong magic", 0xF2B49E2Du, 16 },
        { "empty frame", KorvoCaptureIpc::frameMagic, 0 },
        { "one byte over the limit", KorvoCaptureIpc::frameMagic, KorvoCaptureIpc::maxFrameBytes + 1 },
        { "absurd length", KorvoCaptureIpc::frameMagic, 0xFFFFFFF0u },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Pair p;
        // Only the head is sent and the peer's end stays open, so the loss must come from the head
        // itself and not from the end of the stream.
        writeFrameHead (p.peer, c.magic, c.length);
        pumpUntil ([&] { return p.lost > 0; });
        EXPECT_EQ (p.lost, 1);
        EXPECT_TRUE (p.received.empty());
        EXPECT_FALSE (p.connection.isOpen());
    }
}

TEST (CaptureTransport, APayloadThatIsNoTreeIsDroppedAndTheConnectionLives)
{
    Pair p;
    const char junk[] = "\x01\x02garbage";
    // The size includes the literal's closing zero, 10 bytes in all, and matches what is written
    // next. The reader therefore finds the following head right behind the junk.
    writeFrameHead (p.peer, KorvoCaptureIpc::frameMagic, sizeof (junk));
    writeAll (p.peer, junk, sizeof (junk));
    p.sendGood (ids::selectProcess);
    pumpUntil ([&] { return ! p.received.empty(); });
    ASSERT_EQ (p.received.size(), 1u);
    EXPECT_EQ (p.received[0].getType(), ids::selectProcess);
    EXPECT_EQ (p.lost, 0);
}

TEST (CaptureTransport, APeerThatClosesIsReportedOnceAndADisconnectNever)
{
    {
        Pair p;
        ::close (p.peer);
        // Keeps the destructor from closing the same descriptor number again.
        p.peer = -1;
        pumpUntil ([&] { return p.lost > 0; });
        // Goes on pumping after the first report, so that a second one would be counted.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        EXPECT_EQ (p.lost, 1);
    }
    {
        Pair p;
        p.connection.disconnect();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
        EXPECT_EQ (p.lost, 0);
        EXPECT_FALSE (p.connection.send (KorvoCaptureIpc::makeCaptureMessage (ids::hello)));
    }
}

TEST (CaptureTransport, APeerThatNeverReadsCannotStallTheSender)
{
    Pair p;
    auto big = KorvoCaptureIpc::makeCaptureMessage (ids::processIcon);
    // Up to 64 messages with 512 KiB of pixels each are offered while nobody reads the other end,
    // so the socket's buffer fills and a send has to give up.
    juce::MemoryBlock pixels (512 * 1024, true);
    big.setProperty (ids::processIconPixels, pixels, nullptr);

    const auto started = std::chrono::steady_clock::now();
    bool refused = false;
    for (int i = 0; i < 64 && ! refused; ++i)
        refused = ! p.connection.send (big);
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_TRUE (refused);
    // Three timeouts leave room for the sends that succeed before the refused one.
    EXPECT_LT (took, std::chrono::milliseconds (CaptureConnection::sendTimeoutMs * 3));
    pumpUntil ([&] { return p.lost > 0; });
    EXPECT_EQ (p.lost, 1);
}

TEST (CaptureTransport, ConnectingToAClosedPortFailsQuickly)
{
    const int s = ::socket (AF_INET, SOCK_STREAM, 0);
    sockaddr_in a {};
    // The port stays 0, which lets the system pick a free one; getsockname then tells which. The
    // socket never listens and is closed before the attempt, so nothing answers there.
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    socklen_t len = sizeof (a);
    ASSERT_EQ (::bind (s, reinterpret_cast<sockaddr*> (&a), sizeof (a)), 0);
    ASSERT_EQ (::getsockname (s, reinterpret_cast<sockaddr*> (&a), &len), 0);
    const int port = ntohs (a.sin_port);
    ::close (s);
    EXPECT_EQ (CaptureConnection::connectToLoopback (port, 1000), -1);
    EXPECT_EQ (CaptureConnection::connectToLoopback (0, 1000), -1);
}

// A listener on the loopback interface and the accepted end of one connection to it, made by a
// child process running as the given user (or by this process when uid is ours).
int acceptFrom (uid_t uid, pid_t& child)
{
    int port = 0;
    // Listening starts before the fork, so the child knows the port and can connect even before
    // the parent reaches accept.
    const int listener = CaptureConnection::listenOnLoopback (port);

    child = ::fork();
    if (child == 0)
    {
        // The user is changed before the socket is made, so that the connection belongs to the
        // given user. The child leaves through _exit, which skips the exit handlers it shares with
        // the test program.
        if (uid != ::geteuid() && ::setuid (uid) != 0)
            ::_exit (3);
        const int fd = CaptureConnection::connectToLoopback (port, 1000);
        char c;
        if (fd >= 0)
            (void) ::read (fd, &c, 1); // holds the connection until the parent closes it
        ::_exit (fd >= 0 ? 0 : 4);
    }
    const int accepted = ::accept (listener, nullptr, nullptr);
    ::close (listener);
    return accepted;
}

TEST (CaptureTransport, TheLoopbackPeerIsKnownByItsUser)
{
    pid_t child = 0;
    const int same = acceptFrom (::geteuid(), child);
    ASSERT_GE (same, 0);
    // A start value unlike the expected one, so an owner that was never filled in shows.
    uid_t owner = 12345;
    EXPECT_TRUE (LoopbackPeer::peerOwner (same, owner));
    EXPECT_EQ (owner, ::geteuid());
    // The child is still held in its read. The socket is closed before waitpid for that reason:
    // waiting first would never end.
    EXPECT_TRUE (LoopbackPeer::isSameUser (same));
    ::close (same);
    ::waitpid (child, nullptr, 0);

    // Only the superuser can switch the child to another user; the check for the same user has
    // already run by now.
    if (::geteuid() != 0)
        GTEST_SKIP() << "another user's connection needs the superuser to make";
    const int other = acceptFrom (65534, child);
    ASSERT_GE (other, 0);
    EXPECT_TRUE (LoopbackPeer::peerOwner (other, owner));
    EXPECT_EQ (owner, 65534u);
    EXPECT_FALSE (LoopbackPeer::isSameUser (other));
    ::close (other);
    ::waitpid (child, nullptr, 0);
}
} // namespace
