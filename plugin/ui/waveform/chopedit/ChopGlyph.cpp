/*
 * Draws small vector glyphs scaled to whatever box they are given. drawChopGlyph rejects an empty
 * box, sets the colour and hands over to one helper per glyph, so the helpers rely on a positive
 * size and on the colour already being set. Stroke widths are fixed in pixels while the shapes
 * scale, so a small box gets a relatively heavier line.
 */
#include "plugin/ui/waveform/chopedit/ChopGlyph.h"

#include "plugin/ui/screen/widgets/buttons/KorvoControlButton.h"

namespace
{
const juce::PathStrokeType glyphStroke (float width)
{
    return juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
}

void drawEnvelope (juce::Graphics& g, float x, float y, float w, float h)
{
    // Rises to full height at 22% of the width, falls to a level part from 42% to 72%, then
    // returns to the baseline: the attack, decay, sustain and release of an envelope.
    juce::Path p;
    p.startNewSubPath (x, y + h);
    p.lineTo (x + 0.22f * w, y);
    p.lineTo (x + 0.42f * w, y + 0.42f * h);
    p.lineTo (x + 0.72f * w, y + 0.42f * h);
    p.lineTo (x + w, y + h);
    g.strokePath (p, glyphStroke (1.6f));
}

void drawLoop (juce::Graphics& g, float x, float y, float w, float h)
{
    // Half the 1.5 px stroke on each side, so the outline's outer edge meets the box instead of
    // spilling over; the size is held at 0 for boxes thinner than the stroke.
    const auto x0 = x + 0.75f, y0 = y + 0.75f;
    const auto iw = juce::jmax (w - 1.5f, 0.0f), ih = juce::jmax (h - 1.5f, 0.0f);
    const auto f = ih / 2.0f, r = juce::jmin (iw / 2.0f, f);
    // Control points 0.45 of the radius from each corner.
    const auto cr = 0.45f * r, cf = 0.45f * f;
    const auto x1 = x0 + iw, y1 = y0 + ih;

    juce::Path p;
    p.startNewSubPath (x0 + r, y0);
    p.lineTo (x1 - r, y0);
    p.cubicTo (x1 - cr, y0, x1, y0 + cf, x1, y0 + f);
    p.cubicTo (x1, y1 - cf, x1 - cr, y1, x1 - r, y1);
    p.lineTo (x0 + r, y1);
    p.cubicTo (x0 + cr, y1, x0, y1 - cf, x0, y0 + f);
    p.cubicTo (x0, y0 + cf, x0 + cr, y0, x0 + r, y0);
    p.closeSubPath();
    g.strokePath (p, glyphStroke (1.5f));

    const auto half = 0.1275f * w;
    juce::Path head;
    head.addTriangle (x + 0.74f * w, y0, x + 0.44f * w, y0 - half, x + 0.44f * w, y0 + half);
    g.fillPath (head);
}

void drawHold (juce::Graphics& g, float x, float y, float w, float h)
{
    const auto cx = x + w / 2.0f;
    // The head is 0.34 w wide and 8/13 as tall, so w = 26 gives 8.84 by 5.44 px. The stem ends
    // where the head begins, which hides its rounded cap.
    const auto headTop = y + h - 0.34f * w * 8.0f / 13.0f;
    juce::Path stem;
    stem.startNewSubPath (cx, y);
    stem.lineTo (cx, headTop);
    g.strokePath (stem, glyphStroke (1.6f));

    juce::Path head;
    head.addTriangle (cx - 0.17f * w, headTop, cx + 0.17f * w, headTop, cx, y + h);
    g.fillPath (head);
}

void drawReverse (juce::Graphics& g, float x, float y, float w, float h)
{
    const auto cx = x + w / 2.0f;
    juce::Path p;
    p.addTriangle (cx + 0.35f * h, y, cx + 0.35f * h, y + h, cx - 0.35f * h, y + h / 2.0f);
    g.fillPath (p);
}

void drawOverlap (juce::Graphics& g, float x, float y, float w, float h, juce::Colour colour)
{
    // 0.62 + 0.38 and 0.42 + 0.58 both make 1, so the two bars reach opposite corners of the box.
    // The corner is half the bar height, which gives round ends.
    const auto bw = 0.62f * w, bh = 0.42f * h, corner = 0.21f * h;
    g.setColour (colour.withMultipliedAlpha (0.45f));
    g.fillRoundedRectangle (x, y, bw, bh, corner);
    g.setColour (colour);
    g.fillRoundedRectangle (x + 0.38f * w, y + 0.58f * h, bw, bh, corner);
}

void drawSettings (juce::Graphics& g, juce::Rectangle<float> area)
{
    const auto radius = juce::jmin (area.getWidth(), area.getHeight()) / 2.0f;
    const auto centre = area.getCentre();
    // Teeth reach in from the rim to about 0.49 of the radius, well under the 0.68 disc, so no gap
    // shows between tooth and body.
    const auto toothWidth = 0.3f * radius, toothHeight = radius - 0.68f * 0.72f * radius;

    juce::Path gear;
    gear.setUsingNonZeroWinding (true);
    for (int k = 0; k < 8; ++k)
    {
        juce::Path tooth;
        tooth.addRoundedRectangle (centre.x - toothWidth / 2.0f, centre.y - radius, toothWidth, toothHeight, 0.075f * radius);
        tooth.applyTransform (juce::AffineTransform::rotation (juce::MathConstants<float>::pi * 0.25f * (float) k, centre.x, centre.y));
        gear.addPath (tooth);
    }
    gear.addEllipse (centre.x - 0.68f * radius, centre.y - 0.68f * radius, 1.36f * radius, 1.36f * radius);

    juce::Graphics::ScopedSaveState saved (g);
    juce::Path outsideHole;
    // With the even-odd rule the ellipse inside the rectangle counts as outside, so the clip
    // leaves the middle unpainted and whatever lies behind shows through. The saved state lifts
    // the clip again on return.
    outsideHole.setUsingNonZeroWinding (false);
    outsideHole.addRectangle (area.expanded (2.0f));
    outsideHole.addEllipse (centre.x - 0.32f * radius, centre.y - 0.32f * radius, 0.64f * radius, 0.64f * radius);
    g.reduceClipRegion (outsideHole);
    g.fillPath (gear);
}
} // namespace

void drawChopGlyph (juce::Graphics& g, int glyph, juce::Rectangle<float> area, juce::Colour colour)
{
    const auto x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    if (w <= 0.0f || h <= 0.0f)
        return;
    g.setColour (colour);
    switch (glyph)
    {
        case envelopeGlyph: drawEnvelope (g, x, y, w, h); break;
        case loopGlyph: drawLoop (g, x, y, w, h); break;
        case holdGlyph: drawHold (g, x, y, w, h); break;
        case reverseGlyph: drawReverse (g, x, y, w, h); break;
        case overlapGlyph: drawOverlap (g, x, y, w, h, colour); break;
        case settingsGlyph: drawSettings (g, area); break;
        default: break;
    }
}

juce::Colour brightenForHover (juce::Colour colour) { return KorvoControlButton::brighten (colour); }
