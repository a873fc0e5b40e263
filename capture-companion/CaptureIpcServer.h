#pragma once

#include "capture-companion/CaptureSession.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace KorvoCapture
{
// Listens on 127.0.0.1 and makes one session per accepted connection of this user.
class CaptureIpcServer
{
public:
    CaptureIpcServer();
    ~CaptureIpcServer();

    juce::String token;
    std::function<void()> onAllSessionsClosed;

    // Binds 127.0.0.1 on a port the system chooses and starts accepting.
    bool beginWaitingForSocket();
    int getBoundPort() const noexcept { return port; }

    // Message thread; removes the session later, never at once.
    void retireSession (CaptureSession* session);

    int sessionCount() const;

    // Connections beyond this many are closed at once.
    static constexpr int maxSessions = 32;

private:
    void acceptLoop();
    void createConnectionObject (int fd);

    int listener = -1;
    int port = 0;
    std::atomic<bool> stopping { false };
    std::thread acceptThread;
    std::vector<std::unique_ptr<CaptureSession>> sessions;
    mutable std::mutex sessionsLock;
    bool everEstablished = false;
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>> (true);
};
} // namespace KorvoCapture
