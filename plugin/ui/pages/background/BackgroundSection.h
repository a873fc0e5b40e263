#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The backdrop of the main screen: a tiled dark noise texture, a darker gradient band over the
// top 107 pixels and a thin lit line at y 67 under the top bar. It only paints, and is buffered
// to an image so the texture is drawn again only when its size changes.
class BackgroundSection : public juce::Component
{
public:
    static constexpr int textureWidth = 742;
    static constexpr int textureHeight = 446;
    static constexpr int lineY = 67;
    static constexpr juce::uint32 flatColour = 0xFF12161A;

    // The noise is made in code, the same on every run.
    BackgroundSection();
    // A texture that is not valid leaves the flat colour under the banner.
    explicit BackgroundSection (juce::Image texture);

    void paint (juce::Graphics&) override;

    static juce::Image makeNoiseTexture();
    const juce::Image& getTexture() const noexcept { return texture; }

private:
    void fillTexture (juce::Graphics&);

    std::unique_ptr<juce::Drawable> banner;
    juce::Image texture;
    // The texture at the last physical scale painted, so that the tiles are copied, not resampled.
    juce::Image scaledTexture;
    float scaledTextureScale = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BackgroundSection)
};
