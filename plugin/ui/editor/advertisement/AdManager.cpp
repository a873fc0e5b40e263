/*
 * Fetches an advertisement in two steps, first its fields and then its picture, and calls
 * onAdReady once the picture step has ended. Each kind of request has its own slot, and results
 * are handed to the message thread before they touch the manager. fetchAdvertisement has to come
 * first: it stores the service that the link check, the picture check and registerAdView rely on.
 */
#include "plugin/ui/editor/advertisement/AdManager.h"

#include "plugin/ui/editor/web/AsyncImageFetcher.h"
#include "plugin/ui/editor/web/AsyncWebFetcher.h"

namespace
{
// A finished request's thread is stopped before its result is used.
void stopFinished (std::unique_ptr<WebFetchThread>& slot)
{
    if (slot != nullptr && slot->isThreadRunning())
        slot->stopThread (AdManager::stopLimitMs);
}

// Replaces the request in the slot with a POST of the parameters to the address, and starts it.
void startPost (std::unique_ptr<WebFetchThread>& slot, const juce::String& address, AsyncWebFetcher::Parameters parameters,
                std::function<void (juce::String)> callback)
{
    // The old request is stopped before the assignment below, which would otherwise destroy a
    // thread that may still be running.
    WebFetchThread::stopAndDispose (slot, AdManager::stopLimitMs);
    slot = std::make_unique<AsyncWebFetcher> (juce::URL (address), std::move (parameters), std::move (callback),
                                              AsyncWebFetcher::postMethod);
    slot->startThread();
}
} // namespace

AdManager::AdManager() = default;

AdManager::~AdManager()
{
    // Every request is told to stop first, so that their cancels run side by side.
    for (auto* slot : { &advertisementRequest, &viewRequest, &pictureRequest })
        if (*slot != nullptr)
            (*slot)->requestStop();
    for (auto* slot : { &advertisementRequest, &viewRequest, &pictureRequest })
        WebFetchThread::stopAndDispose (*slot, stopLimitMs);
}

AdService AdManager::readService() const
{
    auto address = settings.getValue (AdService::addressKey);
    if (address.isEmpty())
        address = AdService::defaultAddress;
    // The result can carry an empty serviceAddress; fetchAdvertisement and registerAdView then
    // send nothing.
    return AdService::fromAddress (address);
}

bool AdManager::isAdvertisementRequestRunning() const
{
    return advertisementRequest != nullptr && advertisementRequest->isThreadRunning();
}

void AdManager::fetchAdvertisement()
{
    // A call made while a request is under way is dropped, not queued.
    if (isAdvertisementRequestRunning())
        return;

    const auto identifier = settings.getValue (AdService::storedIdentifierKey);
    const juce::String fixedValue (AdService::productValue);
    if (identifier.isEmpty() || fixedValue.isEmpty())
        return;
    // The identifier leaves the machine only over HTTPS, to the configured service.
    service = readService();
    if (service.serviceAddress.isEmpty())
        return;

    // The pointer is tested inside the posted message, not when the response arrives, because the
    // manager may be destroyed before that message runs.
    onAdResponse = [safe = juce::Component::SafePointer<AdManager> (this)] (juce::String text) {
        juce::MessageManager::callAsync ([safe, text] {
            if (safe != nullptr)
                safe->handleAdvertisementResponse (text);
        });
    };

    startPost (advertisementRequest, service.advertisementAddress(),
               { { AdService::productParameter, fixedValue }, { AdService::identifierParameter, identifier } }, onAdResponse);
}

void AdManager::handleAdvertisementResponse (const juce::String& responseText)
{
    stopFinished (advertisementRequest);

    const auto parsed = juce::JSON::parse (responseText);
    auto* object = parsed.getDynamicObject();
    // Text that is not a JSON object, or an object without properties, ends here: the earlier
    // fields stay as they were and onAdReady is not called.
    if (object == nullptr || object->getProperties().isEmpty())
        return;

    // A property that is absent reads as an empty string, so a partial response clears the
    // matching field of the previous advertisement.
    const auto field = [object] (const char* name) { return object->getProperty (name).toString(); };
    ad_public_id = field ("ad_public_id");
    ad_copy = field ("ad_copy");
    ad_copy_highlighted = field ("ad_copy_highlighted");
    image_url = field ("image_url");
    link_url = field ("link_url");
    link_button_text = field ("link_button_text");

    // A link the panel would not open is no link: the card shows without its button.
    if (! service.isLinkAllowed (link_url))
        link_url.clear();
    fetchImageFromUrl();
}

// Ends in onAdReady whether the picture is requested or refused. The text fields are already
// stored by then, so the card reads a complete set.
void AdManager::fetchImageFromUrl()
{
    onImageLoaded = [safe = juce::Component::SafePointer<AdManager> (this)] (juce::Image image) {
        juce::MessageManager::callAsync ([safe, image] {
            if (safe == nullptr)
                return;
            stopFinished (safe->pictureRequest);
            // Overwritten even by an empty image, so that the previous advertisement's picture
            // does not stay on the card.
            safe->picture = image;
            if (safe->onAdReady)
                safe->onAdReady();
        });
    };

    WebFetchThread::stopAndDispose (pictureRequest, stopLimitMs);
    // A picture from anywhere but the service is not fetched; the card shows without one.
    if (! service.isPictureAllowed (image_url))
    {
        // The refusal takes the same route as a loaded picture, with an empty image. The callback
        // is captured by copy, so the message does not depend on the manager still existing.
        juce::MessageManager::callAsync ([callback = onImageLoaded] { callback ({}); });
        return;
    }
    pictureRequest = std::make_unique<AsyncImageFetcher> (juce::URL (image_url), onImageLoaded);
    pictureRequest->startThread();
}

// Uses the service stored by the last fetch rather than reading the setting again, so the view
// goes to the service that was asked for the advertisement. Without an identifier or an
// advertisement id nothing is sent.
void AdManager::registerAdView()
{
    const auto identifier = settings.getValue (AdService::storedIdentifierKey);
    if (identifier.isEmpty() || ad_public_id.isEmpty() || service.serviceAddress.isEmpty())
        return;

    // The reply's text is ignored; its arrival just lets the request's thread be stopped.
    onViewRegistered = [safe = juce::Component::SafePointer<AdManager> (this)] (juce::String) {
        juce::MessageManager::callAsync ([safe] {
            if (safe != nullptr)
                stopFinished (safe->viewRequest);
        });
    };

    startPost (viewRequest, service.viewAddress(),
               { { AdService::adIdParameter, ad_public_id }, { AdService::identifierParameter, identifier } }, onViewRegistered);
}
