/*
 * Finds the user behind a connected IPv4 socket by reading the socket's two endpoints and
 * searching the kernel's TCP table for the row seen from the other side. That row's owner is then
 * compared with the effective user. When no row is found, for whatever reason, the answer is
 * false.
 */
#include "shared/platform/LoopbackPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace
{
bool endpoint (int fd, bool peer, sockaddr_in& address)
{
    socklen_t length = sizeof (address);
    auto* raw = reinterpret_cast<sockaddr*> (&address);
    const int result = peer ? ::getpeername (fd, raw, &length) : ::getsockname (fd, raw, &length);
    // An IPv6 socket fails here, even one carrying a mapped IPv4 address.
    return result == 0 && address.sin_family == AF_INET;
}
} // namespace

bool LoopbackPeer::peerOwner (int fd, uid_t& owner)
{
    sockaddr_in self {}, peer {};
    if (! endpoint (fd, false, self) || ! endpoint (fd, true, peer))
        return false;

    // /proc/net/tcp prints each address as the 32-bit value in host order, then the port.
    const unsigned selfAddress = self.sin_addr.s_addr, peerAddress = peer.sin_addr.s_addr;
    const unsigned selfPort = ntohs (self.sin_port), peerPort = ntohs (peer.sin_port);

    FILE* table = std::fopen ("/proc/net/tcp", "re");
    if (table == nullptr)
        return false;

    char line[512];
    bool found = false;
    if (std::fgets (line, sizeof (line), table) != nullptr) // heading
    {
        while (! found && std::fgets (line, sizeof (line), table) != nullptr)
        {
            unsigned localAddress = 0, localPort = 0, remoteAddress = 0, remotePort = 0, state = 0;
            unsigned long uid = 0;
            if (std::sscanf (line, " %*d: %8X:%4X %8X:%4X %2X %*X:%*X %*X:%*X %*X %lu",
                             &localAddress, &localPort, &remoteAddress, &remotePort, &state, &uid) != 6)
                continue;
            // Both ends of a loopback connection have a row. The peer's row has our remote
            // endpoint as its local one, hence the swapped comparison; unswapped it would find our
            // own socket and our own uid.
            if (localAddress == peerAddress && localPort == peerPort && remoteAddress == selfAddress
                && remotePort == selfPort)
            {
                owner = (uid_t) uid;
                found = true;
            }
        }
    }
    std::fclose (table);
    return found;
}

bool LoopbackPeer::isSameUser (int fd)
{
    uid_t owner = 0;
    return peerOwner (fd, owner) && owner == ::geteuid();
}
