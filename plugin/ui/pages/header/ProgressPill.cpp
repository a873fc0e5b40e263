/*
 * Draws a rounded progress bar with centred text and reports clicks and hovering through optional
 * callbacks. The setters store state and ask for a repaint; paint works everything out from that
 * state and the current size.
 */
#include "plugin/ui/pages/header/ProgressPill.h"

ProgressPill::ProgressPill() : font (juce::Font::getDefaultSansSerifFontName(), 11.0f, juce::Font::bold) {}

void ProgressPill::setPercent (int value)
{
    // Limited before the comparison, so 120 after 100 counts as no change and does not repaint.
    value = juce::jlimit (0, 100, value);
    if (value == percent)
        return;
    percent = value;
    repaint();
}

void ProgressPill::setText (const juce::String& value)
{
    if (value == text)
        return;
    text = value;
    repaint();
}

void ProgressPill::setColours (juce::Colour background, juce::Colour fill, juce::Colour textColourToUse, juce::Colour textOnFill)
{
    backgroundColour = background;
    fillColour = fill;
    textColour = textColourToUse;
    textOnFillColour = textOnFill;
    repaint();
}

void ProgressPill::paint (juce::Graphics& g)
{
    const auto w = (float) juce::jmax (0, getWidth() - 2), h = (float) juce::jmax (0, getHeight() - 2);
    // The radius is held to half the shorter side, so a very small pill still gets a valid shape.
    const auto corner = juce::jmin (cornerRadius, w * 0.5f, h * 0.5f);
    juce::Path outline;
    outline.addRoundedRectangle (1.0f, 1.0f, w, h, corner);
    g.setColour (backgroundColour);
    g.fillPath (outline);

    const auto fillWidth = juce::jmax (0.0f, (float) percent * w / 100.0f);
    {
        juce::Graphics::ScopedSaveState saved (g);
        // Clipping to the outline gives the square fill the pill's rounded ends.
        g.reduceClipRegion (outline);
        g.setColour (fillColour);
        g.fillRect (1.0f, 1.0f, fillWidth, h);
    }

    g.setFont (font);
    // The text is drawn twice in the same place, each time clipped to one side of the fill's edge,
    // so a letter on the edge changes colour partway. At 102 px wide and 50 percent, the fill is
    // 50 px, starts at 1, and the split is at 51.
    const auto split = juce::roundToInt (fillWidth + 1.0f);
    const juce::Rectangle<int> textArea (4, 2, juce::jmax (0, getWidth() - 8), juce::jmax (0, getHeight() - 4));
    for (const auto onFill : { true, false })
    {
        juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (onFill ? juce::Rectangle<int> (0, 0, split, getHeight())
                                   : juce::Rectangle<int> (split, 0, getWidth() - split, getHeight()));
        g.setColour (onFill ? textOnFillColour : textColour);
        g.drawText (text, textArea, juce::Justification::centred, false);
    }
}

void ProgressPill::mouseEnter (const juce::MouseEvent&)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    if (onHoverChanged)
        onHoverChanged (true);
}

void ProgressPill::mouseExit (const juce::MouseEvent&)
{
    setMouseCursor (juce::MouseCursor::NormalCursor);
    if (onHoverChanged)
        onHoverChanged (false);
}

void ProgressPill::mouseUp (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
        return;
    // JUCE sends the release to the component that was pressed, even when the mouse has left it,
    // so letting go outside cancels the click.
    const auto p = e.getPosition();
    if (p.x >= 0 && p.x < getWidth() && p.y >= 0 && p.y < getHeight() && onClick)
        onClick();
}
