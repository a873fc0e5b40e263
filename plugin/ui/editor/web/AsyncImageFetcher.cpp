#include "plugin/ui/editor/web/AsyncImageFetcher.h"

AsyncImageFetcher::AsyncImageFetcher (juce::URL address, std::function<void (juce::Image)> callback)
    : WebFetchThread ("Async Image Fetcher Thread"), url (std::move (address)), onImage (std::move (callback))
{
}

AsyncImageFetcher::~AsyncImageFetcher()
{
    requestStop();
    stopThread (-1);
}

void AsyncImageFetcher::run()
{
    auto image = fetchImage (webStream, url);
    if (threadShouldExit() || ! onImage)
        return;
    juce::MessageManager::callAsync ([callback = onImage, image] { callback (image); });
}

juce::Image AsyncImageFetcher::fetchImage (CancellableWebStream& cancellable, const juce::URL& address)
{
    // Each failure has its text; none is shown, the card just goes without a picture.
    juce::String failure;
    if (! WebFetch::isHttps (address))
        return {};

    const auto startedMs = juce::Time::getMillisecondCounter();
    auto* stream = cancellable.open (address, false, limits.timeoutMs);
    if (stream == nullptr || ! stream->connect (nullptr))
    {
        failure = "Failed to connect to URL.";
        return {};
    }
    if (stream->getStatusCode() != 200)
    {
        failure = "HTTP Request failed with status code: " + juce::String (stream->getStatusCode());
        return {};
    }
    const auto body = WebFetch::readBody (*stream, limits, startedMs);
    if (! body.has_value())
    {
        failure = "Failed to read data from stream.";
        return {};
    }
    return WebFetch::decodePicture (*body, failure);
}
