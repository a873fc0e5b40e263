#pragma once

#include <juce_graphics/juce_graphics.h>

#include <memory>
#include <optional>

// The open web stream of a fetcher's current request, kept where its owner can cancel it. The lock
// is held only while the stream is replaced or cancelled, never during connect or read, so a
// cancel from the message thread never waits for the network.
struct CancellableWebStream
{
    juce::CriticalSection lock;
    std::unique_ptr<juce::WebInputStream> stream;

    // Replaces the stream with a new one for the address, unless the calling thread has been asked
    // to exit (then nullptr). Redirects are never followed: a redirect could lead off HTTPS or
    // off the allowed host after the address was checked.
    juce::WebInputStream* open (const juce::URL& address, bool post, int timeoutMs);
    // Makes a blocked connect or read of the current stream return at once.
    void cancel();
};

// The limits of one fetch: the largest body accepted and the longest the whole fetch may take.
struct WebFetchLimits
{
    juce::int64 maxBytes = 0;
    int timeoutMs = 0;
};

namespace WebFetch
{
// Only HTTPS addresses are fetched: the answers are untrusted, and the requests carry the stored
// identifier.
bool isHttps (const juce::URL&);

// Reads the whole body in blocks of 8192 bytes. Nothing when the body exceeds the limit, the
// time runs out, the stream was cancelled or the calling thread was asked to exit.
std::optional<juce::MemoryBlock> readBody (juce::WebInputStream&, const WebFetchLimits&, juce::uint32 startedMs);

// The decoded picture, or an invalid image (bodies under 5 bytes are never decoded); the text says
// why it failed.
juce::Image decodePicture (const juce::MemoryBlock&, juce::String& failure);
} // namespace WebFetch
