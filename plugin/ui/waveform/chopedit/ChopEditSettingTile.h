#pragma once

#include "plugin/ui/waveform/chopedit/ChopEditPanel.h"

#include <functional>

// A play-setting tile of the chop edit panel: a glyph over one or two lines of text, filled when
// on and faded when the track's mode leaves the setting without effect.
class ChopEditPanel::ChopEditSettingTile : public juce::Button
{
public:
    static constexpr float dimmedOpacity = 0.35f;

    ChopEditSettingTile (int glyph, const juce::String& text, juce::Colour idleColour, juce::Colour activeColour,
                         juce::Colour idleGlyphColour, juce::Colour activeGlyphColour);
    ~ChopEditSettingTile() override;

    // A dimmed tile still hears clicks: the panel decides what they do.
    void setDimmed (bool);
    bool getDimmed() const noexcept { return isDimmed; }

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    // The glyph's place, and where line i of n text lines goes, in a tile of this size.
    static juce::Rectangle<float> glyphArea (int width, int height);
    static juce::Rectangle<float> lineArea (int width, int height, int line, int lineCount);

    const int glyph;
    const juce::StringArray textLines;
    const juce::Colour idleColour, activeColour, idleGlyphColour, activeGlyphColour;
    bool isOn = false;
    std::function<void (bool)> onHoverChanged;

private:
    bool isDimmed = false;
    bool lastHighlighted = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChopEditSettingTile)
};
