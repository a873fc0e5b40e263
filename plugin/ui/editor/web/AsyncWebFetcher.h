#pragma once

#include "plugin/ui/editor/web/WebFetchThread.h"

#include <functional>
#include <utility>
#include <vector>

// Sends one HTTPS request with form parameters on its own thread ("Background Web Fetcher
// Thread") and posts the response body, as text, to the message thread. Every failure delivers
// the empty text; a fetcher asked to stop delivers nothing.
class AsyncWebFetcher : public WebFetchThread
{
public:
    using Parameters = std::vector<std::pair<juce::String, juce::String>>;

    // The request goes out as POST exactly when the method text equals this.
    static constexpr const char* postMethod = "POST";
    // Answers are small JSON objects; anything larger is refused unread.
    static constexpr WebFetchLimits limits { 256 * 1024, 10000 };

    AsyncWebFetcher (juce::URL url, Parameters parameters, std::function<void (juce::String)> onResponse, juce::String method);
    ~AsyncWebFetcher() override;

    void run() override;

    // The body of the answer, decoded as UTF-8; empty on any failure (not HTTPS, no connection,
    // a status other than 200, a body over the limit, a stop).
    static juce::String performRequest (CancellableWebStream&, const juce::URL&, const Parameters&, const juce::String& method);

private:
    const juce::URL url;
    const Parameters parameters;
    const std::function<void (juce::String)> onResponse;
    const juce::String method;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AsyncWebFetcher)
};
