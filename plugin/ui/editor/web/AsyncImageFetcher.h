#pragma once

#include "plugin/ui/editor/web/WebFetchThread.h"

#include <juce_graphics/juce_graphics.h>

#include <functional>

// Downloads one picture over HTTPS on its own thread ("Async Image Fetcher Thread") and posts it,
// decoded, to the message thread: an invalid image after any failure, nothing after a stop.
class AsyncImageFetcher : public WebFetchThread
{
public:
    static constexpr WebFetchLimits limits { 2 * 1024 * 1024, 10000 };

    AsyncImageFetcher (juce::URL url, std::function<void (juce::Image)> onImage);
    ~AsyncImageFetcher() override;

    void run() override;

    // The decoded picture, invalid on any failure (not HTTPS, no connection, a status other than
    // 200, a body over the size limit or slower than the time limit, data no format decodes).
    static juce::Image fetchImage (CancellableWebStream&, const juce::URL&);

private:
    const juce::URL url;
    const std::function<void (juce::Image)> onImage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AsyncImageFetcher)
};
