#pragma once

#include "capture-companion/CaptureRequestHandler.h"
#include "capture-companion/CaptureSource.h"
#include "capture-companion/ProcessLoopbackTap.h"
#include "shared/capture-protocol/CaptureConnection.h"
#include "shared/capture-protocol/CaptureRingHeader.h"
#include "shared/ipc/SharedMemoryRegion.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>
#include <optional>
#include <thread>

namespace KorvoCapture
{
// One plug-in instance's session: its connection, its ring and its capture. Everything but the
// connection's reader, the tap's start and the tap's capture thread runs on the message thread.
class CaptureSession : private juce::Timer, private CaptureRequestHandler::Sink
{
public:
    CaptureSession (const juce::String& token, std::function<void (CaptureSession*)> retire);
    ~CaptureSession() override;

    void adoptSocket (int fd);

    void messageReceived (const juce::ValueTree& message);
    void connectionLost();
    void closeFromServer();

    bool isEstablished() const noexcept { return requests.isEstablished(); }
    bool isStartingCapture() const noexcept { return starter.joinable(); }
    const juce::String& getSessionId() const noexcept { return sessionId; }
    const std::string& getRingName() const noexcept { return ring.getName(); }

    // A connection that has not said a valid hello within this time is closed.
    static constexpr int helloDeadlineMs = 5000;

private:
    void timerCallback() override;

    void helloAccepted (int hostProcessId, bool first) override;
    void helloRefused (bool versionMismatch) override;
    void processListRequested() override { sendProcessList(); }
    void processIconRequested (const juce::String& identifier) override;
    void processSelected (const juce::String& identifier) override;
    void processDeselected() override { stopCapture(); }
    void ringMapped() override { ring.closeMappingHandle(); }
    void shutdownRequested() override;

    void sendProcessList();
    void startTap (const CaptureSource& source);
    void tapStarted (bool ok);
    void stopCapture (bool announce = true);
    void endTap();
    bool createSharedRing();
    void sendCaptureState();
    void reportTargetProcess();
    void sendErrorReport (int code, const juce::String& text = {});
    void send (const juce::ValueTree& message);

    CaptureRequestHandler requests;
    juce::String sessionId;
    std::function<void (CaptureSession*)> retireCallback;
    bool retired = false;
    CaptureConnection connection;
    SharedMemoryRegion ring;
    KorvoCaptureIpc::CaptureRingHeader* header = nullptr;
    std::unique_ptr<ProcessLoopbackTap> tap;
    std::unique_ptr<ProcessLoopbackTap> startingTap;
    std::thread starter;
    CaptureSource startingSource;
    std::optional<CaptureSource> queuedSelection;
    juce::String selectedIdentifier;
    CaptureSource target;
    int authorization = 1;
    int silentMs = 0;
    bool watchdogFired = false;
    // What the plug-in was last told of the target's process: the moves to a next process of the
    // application, and whether it has ended.
    int reportedFollows = 0;
    bool reportedEnded = false;
    std::vector<CaptureSource> sources;
    int hostProcessId = 0;
    juce::uint32 connectedAt = 0;
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>> (true);

    JUCE_DECLARE_NON_COPYABLE (CaptureSession)
};
} // namespace KorvoCapture
