#include "plugin/ui/editor/web/AsyncWebFetcher.h"

AsyncWebFetcher::AsyncWebFetcher (juce::URL address, Parameters pairs, std::function<void (juce::String)> callback, juce::String methodText)
    : WebFetchThread ("Background Web Fetcher Thread"),
      url (std::move (address)),
      parameters (std::move (pairs)),
      onResponse (std::move (callback)),
      method (std::move (methodText))
{
}

AsyncWebFetcher::~AsyncWebFetcher()
{
    requestStop();
    stopThread (-1);
}

void AsyncWebFetcher::run()
{
    auto body = performRequest (webStream, url, parameters, method);
    if (threadShouldExit() || ! onResponse)
        return;
    juce::MessageManager::callAsync ([callback = onResponse, body = std::move (body)] { callback (body); });
}

juce::String AsyncWebFetcher::performRequest (CancellableWebStream& cancellable, const juce::URL& address,
                                              const Parameters& pairs, const juce::String& methodText)
{
    if (! WebFetch::isHttps (address))
        return {};

    auto request = address;
    for (const auto& [name, value] : pairs)
        request = request.withParameter (name, value);

    const auto startedMs = juce::Time::getMillisecondCounter();
    auto* stream = cancellable.open (request, methodText == postMethod, limits.timeoutMs);
    if (stream == nullptr || ! stream->connect (nullptr))
        return {};
    if (juce::Thread::getCurrentThread() == nullptr || juce::Thread::currentThreadShouldExit())
        return {};
    if (stream->getStatusCode() != 200)
        return {};

    const auto body = WebFetch::readBody (*stream, limits, startedMs);
    if (! body.has_value())
        return {};
    return juce::String::fromUTF8 (static_cast<const char*> (body->getData()), (int) body->getSize());
}
