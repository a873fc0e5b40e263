#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The full-canvas picture shown while the instance starts up. The drawing is rendered once per
// pixel size and display scale into an image that painting only copies; a hidden splash keeps no
// image.
class SplashComponent : public juce::Component
{
public:
    SplashComponent();
    ~SplashComponent() override;

    void paint (juce::Graphics&) override;
    void visibilityChanged() override;

    bool hasCachedImage() const noexcept { return cache.isValid(); }
    float getCachedScale() const noexcept { return cachedScale; }
    int getRenderCount() const noexcept { return renders; }

private:
    std::unique_ptr<juce::Drawable> picture;
    juce::Image cache;
    float cachedScale = 0.0f;
    int renders = 0;
};
