/*
 * Answers the companion's questions about the platform: support is tested by connecting to the
 * sound server, while permission, gating, audibility and icons have fixed answers.
 */
#include "capture-companion/PlatformQueries.h"
#include "capture-companion/PulseConnection.h"

namespace KorvoCapture
{
bool isProcessLoopbackSupported()
{
    PulseConnection pulse;
    return pulse.connect ("Korvo Audio Capture", 1000);
}

// Tests the server again, so the text is empty if the server has come up since an earlier check.
juce::String captureUnsupportedReason()
{
    return isProcessLoopbackSupported() ? juce::String()
                                        : juce::String ("Audio capture requires a running PulseAudio or PipeWire sound server.");
}

AudioCaptureAuthorization queryCaptureAuthorization() { return AudioCaptureAuthorization::NotApplicable; }

// False keeps the session's silence count at 0, so a silent tap is not reported as denied.
bool platformGatesCapture() { return false; }

bool isTargetAudible (const juce::String&) { return false; }

bool fetchProcessIcon (const juce::String&, int, std::vector<juce::uint8>& pixels)
{
    pixels.clear();
    return false;
}

juce::String authorizationName (AudioCaptureAuthorization value)
{
    switch (value)
    {
        case AudioCaptureAuthorization::NotApplicable: return "Not Applicable";
        case AudioCaptureAuthorization::Unavailable: return "Unavailable";
        case AudioCaptureAuthorization::NotDetermined: return "Not Determined";
        case AudioCaptureAuthorization::Granted: return "Granted";
        case AudioCaptureAuthorization::Denied: return "Denied";
    }
    return "Unknown";
}

// Wire values are one above the enumerators: 0 becomes 1 and 4 becomes 5. A value outside that
// range is sent as 2.
int captureAuthorizationWireValue (AudioCaptureAuthorization value)
{
    const int v = (int) value;
    return v >= 0 && v <= 4 ? v + 1 : 2;
}
} // namespace KorvoCapture
