#pragma once

#include <sys/types.h>

// Who holds the other end of a TCP connection on the loopback interface. Loopback ports are not
// private to a user, so both ends of a local protocol check that the other end runs as this
// user, by the owner the kernel lists for the peer's socket.
class LoopbackPeer
{
public:
    // The owner of the socket at the far end of the connected socket fd.
    static bool peerOwner (int fd, uid_t& owner);

    // True when the far end belongs to the effective user of this process.
    static bool isSameUser (int fd);
};
