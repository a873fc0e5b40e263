#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <cstdint>

// The vocabulary that the plug-in and Korvo Audio Capture share: message and property names, the
// protocol version, the error codes and the permission values.
namespace KorvoCaptureIpc
{
constexpr int protocolVersionNumber = 3;
constexpr std::uint32_t frameMagic = 0xF2B49E2Cu;

// Neither side sends more than a process list or a 32x32 icon; anything larger is refused
// before a byte of it is stored.
constexpr std::uint32_t maxFrameBytes = 1u << 20;
constexpr int maxTreeDepth = 4;
constexpr int maxTreeChildren = 4096;
constexpr int maxTreeProperties = 64;
constexpr int maxIconEdge = 256;

enum class CaptureError : int
{
    none = 0,
    companionMissing = 1,
    companionTimeout = 3,
    protocolMismatch = 4,
    sharedMemoryFailed = 5,
    connectionLost = 6,
    companionNotAnswering = 7,
    writeFailed = 8,
    formatChanged = 9,
    captureDenied = 12,
    tapStartFailed = 13,
    targetNotFound = 14,
    noSources = 15,
    emptyTake = 16
};

// "captureAuthorization" on the wire.
enum class CaptureAuthorizationWire : int
{
    notApplicable = 1,
    unavailable = 2,
    notDetermined = 3,
    granted = 4,
    denied = 5
};

namespace ids
{
#define KORVO_CAPTURE_ID(name) inline const juce::Identifier name { #name };
KORVO_CAPTURE_ID (hello)
KORVO_CAPTURE_ID (helloOk)
KORVO_CAPTURE_ID (listProcesses)
KORVO_CAPTURE_ID (processList)
KORVO_CAPTURE_ID (requestProcessIcon)
KORVO_CAPTURE_ID (processIcon)
KORVO_CAPTURE_ID (selectProcess)
KORVO_CAPTURE_ID (deselectProcess)
KORVO_CAPTURE_ID (captureState)
KORVO_CAPTURE_ID (errorReport)
KORVO_CAPTURE_ID (sharedMemoryReady)
KORVO_CAPTURE_ID (sharedMemoryMapped)
KORVO_CAPTURE_ID (shutdownSession)
KORVO_CAPTURE_ID (protocolVersion)
KORVO_CAPTURE_ID (sessionId)
KORVO_CAPTURE_ID (sharedMemoryRole)
KORVO_CAPTURE_ID (sharedMemoryName)
KORVO_CAPTURE_ID (sharedMemoryBytes)
KORVO_CAPTURE_ID (errorCode)
KORVO_CAPTURE_ID (errorMessage)
KORVO_CAPTURE_ID (authToken)
KORVO_CAPTURE_ID (hostProcessId)
KORVO_CAPTURE_ID (processIdentifier)
KORVO_CAPTURE_ID (processDisplayName)
KORVO_CAPTURE_ID (processPid)
KORVO_CAPTURE_ID (processIsProducingAudio)
KORVO_CAPTURE_ID (processIconWidth)
KORVO_CAPTURE_ID (processIconHeight)
KORVO_CAPTURE_ID (processIconPixels)
KORVO_CAPTURE_ID (isTargetSelected)
KORVO_CAPTURE_ID (targetSampleRate)
KORVO_CAPTURE_ID (targetChannelCount)
KORVO_CAPTURE_ID (captureAuthorization)
KORVO_CAPTURE_ID (companionProcessId)
// Companion to plug-in while a capture runs: "processIdentifier", "processDisplayName" and
// "processPid", the application's next process that the capture now follows, or 0 once the
// application has ended and the capture records silence. A peer that does not know it ignores it.
KORVO_CAPTURE_ID (targetProcess)
KORVO_CAPTURE_ID (process)
#undef KORVO_CAPTURE_ID
} // namespace ids

// A tree of the given message type carrying "protocolVersion" 3.
juce::ValueTree makeCaptureMessage (const juce::Identifier& type);

// The tree as the bytes of one frame's payload.
juce::MemoryBlock encodeCaptureMessage (const juce::ValueTree& message);

// The tree in one frame's payload, or an invalid tree when the bytes are not a well-formed tree
// within the limits above (counts and lengths are checked against the bytes that are left before
// anything is allocated).
juce::ValueTree decodeCaptureMessage (const void* data, size_t size);

// Compares two tokens in time that depends only on their lengths. An empty token never matches.
bool tokensMatch (const juce::String& expected, const juce::String& offered) noexcept;

// 32 lowercase hexadecimal digits from the operating system's random source; empty when the
// source fails.
juce::String makeRandomHexToken (int hexDigits = 32);

// Numbers from the peer: a value that is not a number, or does not fit, reads as the fallback
// (the framework's own conversion of a NaN or an out-of-range double is undefined).
juce::int64 readWireInt64 (const juce::var& value, juce::int64 fallback) noexcept;
int readWireInt (const juce::var& value, int fallback) noexcept;
// A sample rate from the peer: finite and within 1 Hz to 768 kHz, otherwise 0.
double readWireSampleRate (const juce::var& value) noexcept;

// Icon sizes from the peer, checked in 64 bits: true when width x height fits the limit and the
// pixel block holds width x height x 4 bytes.
bool iconPayloadUsable (int width, int height, size_t pixelBytes) noexcept;
} // namespace KorvoCaptureIpc
