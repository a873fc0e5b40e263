#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// One framed connection of the capture protocol over a loopback TCP socket: frames of the 32-bit
// magic number, a 32-bit byte count and one value tree, little-endian. A reader thread takes the
// frames off the socket, refusing a wrong magic number, a declared length above the limit or a
// tree that breaks the limits, and hands every good tree to the message thread. A send that the
// peer does not take within the send timeout ends the connection rather than stall the sender.
class CaptureConnection
{
public:
    CaptureConnection();
    ~CaptureConnection();

    // Run on the message thread, only for the socket they were reported for.
    std::function<void (const juce::ValueTree&)> onMessage;
    std::function<void()> onLost;

    // A connected socket to "127.0.0.1" on port, or -1. Waits at most timeoutMs.
    static int connectToLoopback (int port, int timeoutMs);

    // A socket listening on "127.0.0.1" on a port the system chooses, or -1; port is set.
    static int listenOnLoopback (int& port);

    // Takes over a connected socket and starts reading it. Closes any earlier one without
    // reporting its loss.
    void adopt (int fd);

    // Closes the socket and waits for the reader; the loss is not reported.
    void disconnect();

    bool isOpen() const noexcept { return open.load(); }
    int socketHandle() const noexcept { return fd; }

    // Writes one frame; false when the socket is closed, broken or the peer does not read.
    bool send (const juce::ValueTree& message);
    bool sendRaw (const void* bytes, size_t size);

    static constexpr int sendTimeoutMs = 2000;

private:
    void readerMain (int socket, int generation);
    void post (int generation, std::function<void()> call);

    int fd = -1;
    std::atomic<bool> open { false };
    std::atomic<int> generation { 0 };
    std::thread reader;
    std::mutex sendLock;
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>> (true);

    JUCE_DECLARE_NON_COPYABLE (CaptureConnection)
};
