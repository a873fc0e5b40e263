#include "plugin/capture/CaptureCompanionClient.h"

CaptureCompanionClient::CaptureCompanionClient (RuntimeStatus& s, CaptureManager& m) : status (s), manager (m) {}

CaptureCompanionClient::~CaptureCompanionClient() { disconnectSession(); }

void CaptureCompanionClient::disconnectSession()
{
    connected = false;
    const juce::ScopedLock lock (errorLock);
    errorDetail.clear();
    juce::ignoreUnused (status, manager);
}

juce::String CaptureCompanionClient::getErrorDetail() const
{
    const juce::ScopedLock lock (errorLock);
    return errorDetail;
}
