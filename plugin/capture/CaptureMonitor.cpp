#include "plugin/capture/CaptureMonitor.h"
#include "plugin/core/RuntimeStatus.h"

#include <cmath>

CaptureMonitor::CaptureMonitor (RuntimeStatus& s) : status (s) {}

CaptureMonitor::~CaptureMonitor() { stop(); }

void CaptureMonitor::prepare (double sampleRate, int maxBlock)
{
    if (sampleRate <= 0.0 || maxBlock <= 0)
        return;

    const int n = 2 * maxBlock;
    const int inputFrames = n + static_cast<int> (std::ceil (192000.0 / sampleRate * n)) + 8;

    if (inputBuffer.getNumChannels() != 2 || inputBuffer.getNumSamples() != inputFrames)
        inputBuffer.setSize (2, inputFrames);
    if (outputBuffer.getNumChannels() != 2 || outputBuffer.getNumSamples() != n)
        outputBuffer.setSize (2, n);

    playbackPosition = 0;
}

void CaptureMonitor::renderInto (juce::AudioBuffer<float>&, double, float) noexcept
{
    // Audio is added only once a capture session has buffered 60 ms; no session source is
    // connected to the monitor in this build, so the output stays as the engine rendered it.
}

void CaptureMonitor::stop() { status.captureMonitorActive.exchange (false); }
