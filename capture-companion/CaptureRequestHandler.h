#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace KorvoCapture
{
// What a plug-in asks of its session, read from each message it sends. Nothing is acted on
// before a hello with the session's token and this protocol's version, and nothing once a hello
// has been refused. The session carries the requests out through the sink; a sink call may end
// the session, so the handler touches nothing of its own after one.
class CaptureRequestHandler
{
public:
    struct Sink
    {
        virtual ~Sink() = default;
        // A hello with the token and version; first is false for a repeated one.
        virtual void helloAccepted (int hostProcessId, bool first) = 0;
        // A hello with another token, or (versionMismatch) another protocol version.
        virtual void helloRefused (bool versionMismatch) = 0;
        virtual void processListRequested() = 0;
        virtual void processIconRequested (const juce::String& identifier) = 0;
        virtual void processSelected (const juce::String& identifier) = 0;
        virtual void processDeselected() = 0;
        virtual void ringMapped() = 0;
        virtual void shutdownRequested() = 0;
    };

    CaptureRequestHandler (const juce::String& token, Sink& sink);

    void handle (const juce::ValueTree& message);

    bool isEstablished() const noexcept { return established; }
    bool isRefused() const noexcept { return refused; }

private:
    void handleHello (const juce::ValueTree& message);

    juce::String token;
    Sink& sink;
    bool established = false;
    bool refused = false;

    JUCE_DECLARE_NON_COPYABLE (CaptureRequestHandler)
};
} // namespace KorvoCapture
