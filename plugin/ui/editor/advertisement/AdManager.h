#pragma once

#include "plugin/core/SettingsManager.h"
#include "plugin/ui/editor/advertisement/AdService.h"
#include "plugin/ui/editor/web/WebFetchThread.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// Asks the advertisement service for one advertisement, loads its picture and reports the view
// back when the card is closed. A component only so that its callbacks can hold a safe pointer
// to it; it is never shown. Message thread only, except the requests themselves.
class AdManager : public juce::Component
{
public:
    // How long a stopped request may take to end before its owner stops waiting for it.
    static constexpr int stopLimitMs = 5000;

    AdManager();
    ~AdManager() override;

    void fetchAdvertisement();
    void fetchImageFromUrl();
    void registerAdView();
    void handleAdvertisementResponse (const juce::String& responseText);

    // The service as the settings file names it (or its default).
    AdService readService() const;

    std::function<void (juce::String)> onAdResponse;
    std::function<void (juce::Image)> onImageLoaded;
    std::function<void (juce::String)> onViewRegistered;
    std::function<void()> onAdReady;

    juce::String ad_public_id, ad_copy, ad_copy_highlighted, image_url;
    juce::Image picture;
    juce::String link_url, link_button_text;

    bool hasLink() const { return link_url.isNotEmpty() && link_button_text.isNotEmpty(); }
    bool isAdvertisementRequestRunning() const;

private:
    SettingsManager settings;
    std::unique_ptr<WebFetchThread> advertisementRequest, pictureRequest, viewRequest;
    AdService service;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AdManager)
};
