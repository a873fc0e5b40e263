/*
 * Draws text inside a box and can give the same text as a path. Painting and outlining share the
 * fitted font, the whole-pixel layout area and the justification, so a change to one must be made
 * to the other.
 */
#include "plugin/ui/editor/TextLineDrawable.h"

TextLineDrawable::TextLineDrawable (const juce::String& t, const juce::Font& f, juce::Colour c, juce::Justification j,
                                    juce::Rectangle<float> area)
    : text (t), font (f), colour (c), justification (j), box (area)
{
    // Needs the box already set, since getDrawableBounds returns it.
    setBoundsToEnclose (getDrawableBounds());
}

std::unique_ptr<juce::Drawable> TextLineDrawable::createCopy() const
{
    auto copy = std::make_unique<TextLineDrawable> (text, font, colour, justification, box);
    copy->setTransform (getTransform());
    return copy;
}

// The font's height and stretch are held within the box, as the framework's drawable holds them.
juce::Font TextLineDrawable::fittedFont() const
{
    auto fitted = font;
    // A 30-high font in a 20-high box becomes 20. The inner jmax keeps the upper limit from
    // falling below 0.01 when the box is empty.
    fitted.setHeight (juce::jlimit (0.01f, juce::jmax (0.01f, box.getHeight()), font.getHeight()));
    fitted.setHorizontalScale (juce::jlimit (0.01f, juce::jmax (0.01f, box.getWidth()), font.getHorizontalScale()));
    return fitted;
}

void TextLineDrawable::paint (juce::Graphics& g)
{
    transformContextToCorrectOrigin (g);
    g.addTransform (juce::AffineTransform::translation (box.getX(), box.getY()));
    g.setFont (fittedFont());
    g.setColour (colour);
    g.drawFittedText (text, juce::Rectangle<float> (box.getWidth(), box.getHeight()).getSmallestIntegerContainer(), justification,
                      0x100000);
}

juce::Path TextLineDrawable::getOutlineAsPath() const
{
    // The area is rounded up as in paint: a 100.5 x 20.2 box gives 101 x 21.
    const auto area = juce::Rectangle<float> (box.getWidth(), box.getHeight()).getSmallestIntegerContainer().toFloat();
    juce::GlyphArrangement glyphs;
    glyphs.addFittedText (fittedFont(), text, area.getX(), area.getY(), area.getWidth(), area.getHeight(), justification, 0x100000);
    juce::Path outline;
    glyphs.createPath (outline);
    // The layout starts at zero, so the box's offset is added first and the drawable's own
    // transform after it.
    outline.applyTransform (juce::AffineTransform::translation (box.getX(), box.getY()).followedBy (getTransform()));
    return outline;
}
