/*
 * Carries framed messages over a TCP socket, with one thread reading and callers writing under a
 * lock. adopt starts readerMain on a socket; it checks and decodes each frame and hands the result
 * to post, which runs the callbacks on the message thread. adopt and disconnect raise generation,
 * and a call posted under an older number is dropped, so a replaced socket no longer reports
 * anything. The two static functions return bare descriptors that the caller owns until a
 * connected one is given to adopt.
 */
#include "shared/capture-protocol/CaptureConnection.h"
#include "shared/capture-protocol/CaptureProtocol.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace
{
// Loops because recv may return fewer bytes than asked for. False means that the peer closed, even
// halfway through the buffer, or that the socket failed; a signal only repeats the call.
bool readFully (int fd, void* buffer, size_t size)
{
    auto* p = static_cast<char*> (buffer);
    while (size > 0)
    {
        const auto n = ::recv (fd, p, size, 0);
        if (n == 0)
            return false;
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        size -= (size_t) n;
    }
    return true;
}

std::uint32_t littleEndian (const std::uint8_t* b) noexcept
{
    return (std::uint32_t) b[0] | ((std::uint32_t) b[1] << 8) | ((std::uint32_t) b[2] << 16) | ((std::uint32_t) b[3] << 24);
}
} // namespace

CaptureConnection::CaptureConnection() = default;

CaptureConnection::~CaptureConnection()
{
    // Queued calls hold their own share of this flag, so they can still read it after the object
    // is gone.
    alive->store (false);
    disconnect();
}

int CaptureConnection::connectToLoopback (int port, int timeoutMs)
{
    if (port <= 0 || port > 65535)
        return -1;
    // Non-blocking so that connect returns at once and poll can apply the timeout. The flag is
    // removed after connecting, because readFully treats a would-block error as a lost connection.
    const int s = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (s < 0)
        return -1;

    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons ((std::uint16_t) port);
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);

    int result = ::connect (s, reinterpret_cast<sockaddr*> (&address), sizeof (address));
    if (result != 0 && errno == EINPROGRESS)
    {
        pollfd p { s, POLLOUT, 0 };
        if (::poll (&p, 1, timeoutMs) == 1)
        {
            // Becoming writable only says that the attempt has ended; SO_ERROR tells whether it
            // succeeded.
            int error = 0;
            socklen_t length = sizeof (error);
            result = (::getsockopt (s, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0) ? 0 : -1;
        }
        else
        {
            result = -1;
        }
    }
    if (result != 0)
    {
        ::close (s);
        return -1;
    }

    ::fcntl (s, F_SETFL, ::fcntl (s, F_GETFL) & ~O_NONBLOCK);
    int one = 1;
    ::setsockopt (s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof (one));
    return s;
}

int CaptureConnection::listenOnLoopback (int& port)
{
    const int s = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0)
        return -1;
    // The port stays 0, which asks the system for a free one, so getsockname has to follow bind to
    // learn the number.
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    socklen_t length = sizeof (address);
    if (::bind (s, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0 || ::listen (s, 16) != 0
        || ::getsockname (s, reinterpret_cast<sockaddr*> (&address), &length) != 0)
    {
        ::close (s);
        return -1;
    }
    port = ntohs (address.sin_port);
    return s;
}

void CaptureConnection::adopt (int socket)
{
    disconnect();
    fd = socket;
    const int g = ++generation;
    open.store (true);
    // The thread gets its own copies of the socket and the number and never reads fd, which
    // disconnect changes.
    reader = std::thread ([this, socket, g] { readerMain (socket, g); });
}

void CaptureConnection::disconnect()
{
    // The order matters: the new generation silences the loss report, shutdown wakes a reader
    // blocked in recv, and the descriptor is closed only after the join, so that its number cannot
    // be reused while the thread still reads from it.
    ++generation;
    open.store (false);
    if (fd >= 0)
        ::shutdown (fd, SHUT_RDWR);
    if (reader.joinable())
        reader.join();
    if (fd >= 0)
    {
        // sendRaw uses fd under the same lock, so the descriptor is not closed in the middle of a
        // frame.
        const std::lock_guard<std::mutex> lock (sendLock);
        ::close (fd);
        fd = -1;
    }
}

void CaptureConnection::post (int forGeneration, std::function<void()> call)
{
    juce::MessageManager::callAsync ([this, flag = alive, forGeneration, call = std::move (call)] {
        // Tested when the call runs, not when it is queued, since a disconnect may come in
        // between.
        if (flag->load() && generation.load() == forGeneration)
            call();
    });
}

void CaptureConnection::readerMain (int socket, int forGeneration)
{
    std::vector<std::uint8_t> payload;
    for (;;)
    {
        std::uint8_t head[8];
        if (! readFully (socket, head, sizeof (head)))
            break;
        const auto magic = littleEndian (head);
        const auto length = littleEndian (head + 4);
        // After a bad header the start of the next frame is unknown, so the connection ends here.
        if (magic != KorvoCaptureIpc::frameMagic || length == 0 || length > KorvoCaptureIpc::maxFrameBytes)
            break;
        payload.resize (length);
        if (! readFully (socket, payload.data(), length))
            break;
        auto message = KorvoCaptureIpc::decodeCaptureMessage (payload.data(), payload.size());
        // The whole frame has been taken off the socket, so the stream is still in step and only
        // this message is dropped.
        if (! message.isValid())
            continue;
        post (forGeneration, [this, message] {
            if (onMessage)
                onMessage (message);
        });
    }

    // When disconnect has already raised the number, the end was asked for and is not a loss.
    if (generation.load() == forGeneration)
    {
        open.store (false);
        post (forGeneration, [this] {
            if (onLost)
                onLost();
        });
    }
}

bool CaptureConnection::send (const juce::ValueTree& message)
{
    const auto bytes = KorvoCaptureIpc::encodeCaptureMessage (message);
    return sendRaw (bytes.getData(), bytes.getSize());
}

bool CaptureConnection::sendRaw (const void* bytes, size_t size)
{
    if (size > KorvoCaptureIpc::maxFrameBytes)
        return false;
    const std::lock_guard<std::mutex> lock (sendLock);
    if (fd < 0 || ! open.load())
        return false;

    std::vector<std::uint8_t> frame (8 + size);
    const std::uint32_t words[2] = { KorvoCaptureIpc::frameMagic, (std::uint32_t) size };
    // Lowest byte first whatever the machine's own order: a size of 300 goes out as 44, 1, 0, 0.
    for (int w = 0; w < 2; ++w)
        for (int i = 0; i < 4; ++i)
            frame[(size_t) (w * 4 + i)] = (std::uint8_t) (words[w] >> (8 * i));
    std::memcpy (frame.data() + 8, bytes, size);

    size_t sent = 0;
    // One deadline covers the whole frame, not each partial send. The lock is held meanwhile, so
    // other senders wait as well.
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) sendTimeoutMs;
    while (sent < frame.size())
    {
        // The socket itself is blocking, so MSG_DONTWAIT is what lets the deadline work;
        // MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE.
        const auto n = ::send (fd, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0)
        {
            sent += (size_t) n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        const auto now = juce::Time::getMillisecondCounter();
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && now < deadline)
        {
            pollfd p { fd, POLLOUT, 0 };
            ::poll (&p, 1, (int) (deadline - now));
            continue;
        }
        // A peer that stops reading loses the connection; the reader reports it.
        ::shutdown (fd, SHUT_RDWR);
        return false;
    }
    return true;
}
