#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace KorvoCapture
{
enum class AudioCaptureAuthorization : int
{
    NotApplicable = 0,
    Unavailable = 1,
    NotDetermined = 2,
    Granted = 3,
    Denied = 4
};

// A PulseAudio protocol server (PulseAudio or PipeWire's pulse server) answers and serves
// monitor streams.
bool isProcessLoopbackSupported();
juce::String captureUnsupportedReason();

// The audio server asks no permission for capture.
AudioCaptureAuthorization queryCaptureAuthorization();
bool platformGatesCapture();
bool isTargetAudible (const juce::String& identifier);

// No icon source: false and no bytes.
bool fetchProcessIcon (const juce::String& identifier, int edge, std::vector<juce::uint8>& pixels);

juce::String authorizationName (AudioCaptureAuthorization value);
int captureAuthorizationWireValue (AudioCaptureAuthorization value);
} // namespace KorvoCapture
