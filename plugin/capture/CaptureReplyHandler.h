#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <vector>

struct CaptureProcessEntry
{
    juce::String identifier;
    juce::String displayName;
    int pid = 0;
    bool isProducingAudio = false;
};

// What the companion tells the plug-in, read from each message it sends: numbers are read only
// when they are numbers that fit, a ring is passed on only in the form the companion makes, and
// an icon only when its pixels cover its size. The client acts on the results through the sink.
class CaptureReplyHandler
{
public:
    struct Sink
    {
        virtual ~Sink() = default;
        // companionPid: the companion's process as it names itself, 0 when it does not.
        virtual void helloAccepted (const juce::String& sessionId, int authorization, int companionPid) = 0;
        virtual void helloOfAnotherVersion() = 0;
        // A ring named "/kvb." and 24 hex digits, of the ring section's size.
        virtual void ringAnnounced (const juce::String& name, std::uint64_t bytes) = 0;
        virtual void ringRefused() = 0;
        virtual void processListReceived (std::vector<CaptureProcessEntry> processes) = 0;
        // An invalid image: the companion has no icon for the identifier, which is never empty.
        virtual void processIconReceived (const juce::String& identifier, const juce::Image& icon) = 0;
        // A sample rate of 0 when none is selected or the companion's is unusable.
        virtual void captureStateReceived (const juce::String& selectedIdentifier, double sampleRate, int authorization) = 0;
        virtual void errorReported (int code, const juce::String& detail) = 0;
        // The running capture now follows the application's process pid, a next one of the same
        // application; pid 0: the application has ended. The name is never empty.
        virtual void targetProcessReceived (const juce::String& identifier, const juce::String& displayName, int pid) = 0;
    };

    explicit CaptureReplyHandler (Sink& s) : sink (s) {}

    void handle (const juce::ValueTree& message);

    // The icon in a processIcon message, or an invalid image.
    static juce::Image iconOf (const juce::ValueTree& message);

private:
    void handleRingReady (const juce::ValueTree& message);

    Sink& sink;

    JUCE_DECLARE_NON_COPYABLE (CaptureReplyHandler)
};
