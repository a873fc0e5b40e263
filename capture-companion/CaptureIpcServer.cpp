/*
 * Accepts loopback connections on a background thread and turns each into a session on the message
 * thread. Descriptors pass from acceptLoop to createConnectionObject through callAsync, and a
 * session's end comes back through retireSession, which defers the removal the same way. The
 * session list is shared between the threads under sessionsLock. Queued calls hold their own
 * reference to the alive flag, so they can tell that the server is gone before they touch it.
 */
#include "capture-companion/CaptureIpcServer.h"
#include "shared/platform/LoopbackPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace KorvoCapture
{
CaptureIpcServer::CaptureIpcServer() = default;

CaptureIpcServer::~CaptureIpcServer()
{
    // Cleared first, so calls still queued find it false: a pending accept closes its descriptor
    // and a pending retirement does nothing. This holds only if the server is destroyed on the
    // message thread.
    alive->store (false);
    stopping = true;
    if (listener >= 0)
        ::shutdown (listener, SHUT_RDWR);
    if (acceptThread.joinable())
        acceptThread.join();
    // Closed only after the join, so the accept thread never polls a descriptor number that has
    // been reused.
    if (listener >= 0)
        ::close (listener);

    std::vector<std::unique_ptr<CaptureSession>> remaining;
    {
        const std::lock_guard<std::mutex> lock (sessionsLock);
        remaining.swap (sessions);
    }
    remaining.clear();
    onAllSessionsClosed = nullptr;
}

bool CaptureIpcServer::beginWaitingForSocket()
{
    listener = CaptureConnection::listenOnLoopback (port);
    if (listener < 0)
        return false;
    acceptThread = std::thread ([this] { acceptLoop(); });
    return port > 0;
}

void CaptureIpcServer::acceptLoop()
{
    while (! stopping.load())
    {
        pollfd p { listener, POLLIN, 0 };
        // The timeout bounds shutdown: stopping is looked at again at least every 200 ms, even
        // when nobody connects.
        if (::poll (&p, 1, 200) <= 0)
            continue;
        const int fd = ::accept4 (listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;

        // The loopback port is open to every user of the machine: only this user's processes
        // get a session, and only up to the cap.
        if (! LoopbackPeer::isSameUser (fd) || sessionCount() >= maxSessions)
        {
            ::close (fd);
            continue;
        }
        int one = 1;
        ::setsockopt (fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof (one));
        juce::MessageManager::callAsync ([this, flag = alive, fd] {
            if (flag->load())
                createConnectionObject (fd);
            else
                ::close (fd);
        });
    }
}

void CaptureIpcServer::createConnectionObject (int fd)
{
    auto session = std::make_unique<CaptureSession> (token, [this, flag = alive] (CaptureSession* s) {
        if (flag->load())
            retireSession (s);
    });
    auto* raw = session.get();
    {
        const std::lock_guard<std::mutex> lock (sessionsLock);
        sessions.push_back (std::move (session));
    }
    raw->adoptSocket (fd);
}

void CaptureIpcServer::retireSession (CaptureSession* session)
{
    if (session != nullptr && session->isEstablished())
        everEstablished = true;

    // The pointer serves only as a search key here, so a second retirement of the same session
    // finds nothing to remove.
    juce::MessageManager::callAsync ([this, flag = alive, session] {
        if (! flag->load())
            return;
        // Declared outside the locked block so the session is destroyed after sessionsLock, which
        // is not recursive, has been released.
        std::unique_ptr<CaptureSession> removed;
        bool empty = false;
        {
            const std::lock_guard<std::mutex> lock (sessionsLock);
            auto found = std::find_if (sessions.begin(), sessions.end(), [session] (const auto& s) { return s.get() == session; });
            if (found != sessions.end())
            {
                removed = std::move (*found);
                sessions.erase (found);
            }
            empty = sessions.empty();
        }
        removed.reset();
        // A refused or silent connection never ends the program: only the end of the last
        // session after some plug-in had one.
        if (empty && everEstablished && onAllSessionsClosed)
            onAllSessionsClosed();
    });
}

int CaptureIpcServer::sessionCount() const
{
    const std::lock_guard<std::mutex> lock (sessionsLock);
    return (int) sessions.size();
}
} // namespace KorvoCapture
