#pragma once

#include <juce_core/juce_core.h>

class RuntimeStatus;
class CaptureManager;

// Connection to the capture companion program.
class CaptureCompanionClient
{
public:
    CaptureCompanionClient (RuntimeStatus& status, CaptureManager& manager);
    ~CaptureCompanionClient();

    bool isConnected() const noexcept { return connected; }

    // Ends the session and clears the client's state. Safe when not connected.
    void disconnectSession();

    juce::String getErrorDetail() const;

private:
    RuntimeStatus& status;
    CaptureManager& manager;
    bool connected = false;
    mutable juce::CriticalSection errorLock;
    juce::String errorDetail;

    JUCE_DECLARE_NON_COPYABLE (CaptureCompanionClient)
};
