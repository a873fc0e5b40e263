#include "plugin/capture/CaptureManager.h"
#include "plugin/core/RuntimeStatus.h"

CaptureManager::CaptureManager (RuntimeStatus& s, CaptureMonitor& m) : status (s), monitor (m) {}

CaptureManager::~CaptureManager() { shutdown(); }

void CaptureManager::unmapRing()
{
    ringMapped.store (false);
    deferredRelease.store (false);
}

void CaptureManager::shutdown()
{
    stopRequested.store (true);
    takeState.store (0);
    status.captureRecording.exchange (false);
    status.captureTakeRendering.exchange (false);
    juce::ignoreUnused (monitor);
}
