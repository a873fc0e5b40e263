#pragma once

#include "plugin/core/clock/PolledTimer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

class ChopPoolStrip;
class EditorCommands;

// The picture of a reel, portrait: the product wordmark, the reel title, a caption crediting the
// product and the producer, and one labelled row of saved-chop pads per track that has saved
// chops, stacked to fit. The pads are the pool strips in their reel form, so they show playback
// as it happens. Watches the model on a 100 ms timer and lays out again only when what it shows
// changed.
class ReelCanvas : public juce::Component, private PolledTimer
{
public:
    static constexpr int numTracks = 9;
    static constexpr int intervalMs = 100;
    static constexpr juce::uint32 accent = 0xFFFEC67D;

    struct Layout
    {
        juce::Rectangle<float> bannerArea;
        juce::Rectangle<int> titleArea, captionArea, stripsArea;
        juce::GlyphArrangement titleGlyphs;
        float rowHeight = 0.0f, rowGap = 0.0f;
    };

    explicit ReelCanvas (EditorCommands& commands);
    ~ReelCanvas() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    Layout computeLayout() const;
    int countTracksWithSavedChops() const noexcept;
    // One poll, as the timer runs it; true when something shown changed.
    bool tick();

    // Paints the whole picture, pads included, scaled into a frame. What the canvas paints itself
    // (texture, wordmark, title, caption, labels) comes from a picture cached at the frame's size,
    // made again only when the layout or the frame size changed; only the pads are painted anew.
    void paintInto (juce::Image& frame);

    ChopPoolStrip& getStrip (int track) const { return *strips[(size_t) track]; }
    const Layout& getLayout() const noexcept { return layout; }

    static juce::String captionFor (const juce::String& producerTag);
    // The texture tiled behind the picture, made once.
    static const juce::Image& backgroundTexture();

private:
    void timerCallback() override { tick(); }
    int rowPitch() const noexcept { return (int) layout.rowHeight + (int) layout.rowGap; }

    EditorCommands& commands;
    std::array<std::unique_ptr<ChopPoolStrip>, numTracks> strips;
    Layout layout;
    juce::Font font;
    std::array<int, numTracks> cachedSavedChopCounts;
    std::array<int, numTracks> cachedPoolRevisions {};
    struct NameSource
    {
        juce::String displayName, path;
        bool valid = false;
    };
    std::array<NameSource, numTracks> cachedNameSources;
    juce::String cachedTitle, cachedProducerTag;
    std::array<juce::String, numTracks> cachedTrackNames;
    juce::Image backgroundCache;
    bool backgroundDirty = true;
};
