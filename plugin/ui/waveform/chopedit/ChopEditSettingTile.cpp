/*
 * Lays out and paints one on/off tile from its current size and state. The glyph box and text
 * lines come from two static functions that depend on nothing but size and line numbers, and
 * paintButton draws the face, then the glyph, then the text over it. isOn is a plain field, so a
 * change to it shows at the next paint, while setDimmed asks for a repaint itself.
 */
#include "plugin/ui/waveform/chopedit/ChopEditSettingTile.h"

#include "plugin/ui/screen/widgets/WidgetColours.h"
#include "plugin/ui/waveform/chopedit/ChopGlyph.h"

ChopEditPanel::ChopEditSettingTile::ChopEditSettingTile (int glyphIndex, const juce::String& caption, juce::Colour idle,
                                                         juce::Colour activeFace, juce::Colour idleGlyph, juce::Colour activeGlyph)
    : juce::Button ("settingTile"),
      glyph (glyphIndex),
      textLines (juce::StringArray::fromLines (caption)),
      idleColour (idle),
      activeColour (activeFace),
      idleGlyphColour (idleGlyph),
      activeGlyphColour (activeGlyph)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

ChopEditPanel::ChopEditSettingTile::~ChopEditSettingTile() { onHoverChanged = nullptr; }

void ChopEditPanel::ChopEditSettingTile::setDimmed (bool shouldDim)
{
    if (shouldDim == isDimmed)
        return;
    isDimmed = shouldDim;
    setMouseCursor (shouldDim ? juce::MouseCursor::NormalCursor : juce::MouseCursor::PointingHandCursor);
    repaint();
}

juce::Rectangle<float> ChopEditPanel::ChopEditSettingTile::glyphArea (int width, int height)
{
    const auto face = chopButtonFace (width, height);
    const auto gw = 0.5f * face.getWidth(), gh = 0.748f * gw;
    // The glyph, a 14 px gap and a 16 px text line are centred together.
    const auto top = (face.getHeight() - (14.0f + gh + 16.0f)) / 2.0f + 1.0f;
    return { 1.0f + 0.25f * face.getWidth(), top, gw, gh };
}

juce::Rectangle<float> ChopEditPanel::ChopEditSettingTile::lineArea (int width, int height, int line, int lineCount)
{
    const auto face = chopButtonFace (width, height);
    const auto glyphBox = glyphArea (width, height);
    // Lines sit 12 px apart in 16 px boxes, and the block keeps its centre 26 px below the glyph
    // whatever the count. One line starts at 18; two start at 12 and 24, so their boxes overlap by
    // 4 px.
    const auto y = glyphBox.getY() + glyphBox.getHeight() + 18.0f - 6.0f * (float) (lineCount - 1) + 12.0f * (float) line;
    return { 1.0f, y, face.getWidth(), 16.0f };
}

void ChopEditPanel::ChopEditSettingTile::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    reportHoverChange (highlighted, lastHighlighted, onHoverChanged);

    const auto opacity = isDimmed ? dimmedOpacity : 1.0f;
    // On wins over hover, and a dimmed tile never brightens, so the pointer gives it no sign of
    // being live.
    const auto face = isOn ? activeColour : ((highlighted && ! isDimmed) ? brightenForHover (idleColour) : idleColour);
    g.setColour (withScaledAlpha (face, opacity));
    g.fillRoundedRectangle (chopButtonFace (getWidth(), getHeight()), 3.0f);

    const auto ink = withScaledAlpha (isOn ? activeGlyphColour : idleGlyphColour, opacity);
    drawChopGlyph (g, glyph, glyphArea (getWidth(), getHeight()), ink);

    g.setColour (ink);
    g.setFont (juce::Font (juce::Font::getDefaultSansSerifFontName(), 11.0f, juce::Font::bold));
    for (int i = 0; i < textLines.size(); ++i)
        g.drawText (textLines[i], lineArea (getWidth(), getHeight(), i, textLines.size()), juce::Justification::centred, false);
}
