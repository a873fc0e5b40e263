/*
 * Draws a piano keyboard from stored state and tells which key lies under a point. Horizontal
 * geometry is worked out in white-key units: semitonePosition gives the offset inside an octave,
 * whitePosition adds the octaves, and keyBounds scales the result to pixels. Painting, hit testing
 * and repaint areas go through keyBounds, so they agree on where a key is. The setters only store,
 * so a caller writes the new state first and then asks for repaintKey or repaintAll.
 */
#include "plugin/ui/pages/keyboard/PianoRoll.h"

#include <cmath>

namespace
{
const juce::Colour keyBed (0xFF141414);
const juce::Colour whiteTop (0xFFBEBCB8), whiteBottom (0xFFDAD8D4);
const juce::Colour blackTop (0xFF060606), blackBottom (0xFF262626);
const juce::Colour peach = juce::Colour::fromString ("FFE8C185");
const juce::Colour red = juce::Colour::fromString ("FFFC5656");
const juce::Colour accentRed = juce::Colour::fromString ("FFFA3E2D");
const juce::Colour labelOrange = juce::Colour::fromString ("FFFEC67D");
const juce::Colour outOfRangeGrey (0xFF808080);
const juce::Colour labelGrey (0xFF7F7F7F);

// The gloss of a tinted white key: where each stop sits and how far its colour moves toward
// black (negative) or white (positive).
struct GlossStop
{
    // The size of toward is the blend fraction: -0.35 goes 35 percent of the way to black, 0.17
    // goes 17 percent of the way to white.
    float position, toward;
};
// The stops run from 0 to 1, so the gradient covers the whole key height. The lightest point sits
// at 0.38, and the jump to 0.12 at 0.975 makes a thin bright line just above the dark lower edge.
constexpr GlossStop glossStops[] = { { 0.0f, -0.35f }, { 0.012f, 0.07f }, { 0.028f, -0.16f }, { 0.08f, -0.04f },
                                     { 0.16f, 0.03f },  { 0.27f, 0.13f },  { 0.38f, 0.17f },   { 0.46f, 0.16f },
                                     { 0.57f, 0.10f },  { 0.69f, -0.05f }, { 0.80f, -0.10f },  { 0.90f, -0.15f },
                                     { 0.955f, -0.20f }, { 0.975f, 0.12f }, { 1.0f, -0.40f } };

double semitonePosition (int semitone) noexcept
{
    constexpr double r = PianoRoll::blackKeyWidthRatio;
    static const double positions[12] = { 0.0, 1.0 - 0.6 * r, 1.0, 2.0 - 0.4 * r, 2.0, 3.0, 4.0 - 0.7 * r, 4.0, 5.0 - 0.5 * r, 5.0, 6.0 - 0.3 * r, 6.0 };
    return positions[semitone];
}

struct Tint
{
    juce::Colour colour;
    float alpha;
};
} // namespace

// The upper limit is clamped against the already clamped lowestNote, which works because
// lowestNote is declared first. The drawn range therefore holds at least one note and stays inside
// the 128-entry arrays.
PianoRoll::PianoRoll (int height, int lowest, int highest)
    : keyHeight (height), lowestNote (juce::jlimit (0, 127, lowest)), highestNote (juce::jlimit (lowestNote, 127, highest))
{
    setOpaque (false);
    setInterceptsMouseClicks (false, false);
    // The picture is cached, so a changed field shows only after a repaint request.
    setBufferedToImage (true);
}

bool PianoRoll::isBlackKey (int note) noexcept
{
    // The second modulo brings negative notes into 0 to 11: -1 gives 11, a white key.
    const auto s = ((note % 12) + 12) % 12;
    return s == 1 || s == 3 || s == 6 || s == 8 || s == 10;
}

// Note 60 gives 60 / 12 - 2 = 3, so it is labelled C3.
juce::String PianoRoll::octaveLabelForNote (int note) { return "C" + juce::String (note / 12 - 2); }

float PianoRoll::labelHeightFor (const juce::String& label) noexcept
{
    return label.length() <= 2 ? shortLabelHeight : longLabelHeight;
}

bool PianoRoll::isOutOfRange (int note) const noexcept
{
    // The bounds tests come before the array lookup, so a note outside 0 to 127 never indexes
    // rangeKeys. The flags start at zero, so every key counts as out of range until setRangeKeys
    // is called.
    return note < rangeLow || note > rangeHigh || note < 0 || note >= numNotes || rangeKeys[(size_t) note] == 0;
}

bool PianoRoll::isAccented (int note) const noexcept { return labelsAccented && keyLabels[(size_t) note].isNotEmpty(); }

// Note 61 gives 7 * 5 + 0.628 = 35.628 white keys from note 0.
double PianoRoll::whitePosition (int note) const noexcept { return 7.0 * (note / 12) + semitonePosition (note % 12); }

double PianoRoll::whiteKeyWidth() const noexcept
{
    int whites = 0;
    for (int n = lowestNote; n <= highestNote; ++n)
        whites += isBlackKey (n) ? 0 : 1;
    // A range made of one black key has no white keys; the fallback of 1.0 avoids a division by
    // zero.
    return whites > 0 ? (double) getWidth() / whites : 1.0;
}

juce::Rectangle<float> PianoRoll::keyboardArea() const
{
    // When the component is shorter than the keys, the top stays at 0 and the lower part of the
    // keys runs past the bottom edge.
    return { 0.0f, (float) juce::jmax (0, getHeight() - keyHeight), (float) getWidth(), (float) keyHeight };
}

juce::Rectangle<float> PianoRoll::keyBounds (int note) const
{
    const auto k = keyboardArea();
    const auto w = whiteKeyWidth();
    const auto units = isBlackKey (note) ? (double) blackKeyWidthRatio : 1.0;
    // Both edges from the same arithmetic, so that neighbouring white keys meet exactly.
    const auto left = k.getX() + w * (whitePosition (note) - whitePosition (lowestNote));
    const auto right = k.getX() + w * (whitePosition (note) + units - whitePosition (lowestNote));
    const auto height = isBlackKey (note) ? (float) keyHeight * blackKeyHeightRatio : (float) keyHeight;
    return juce::Rectangle<float>::leftTopRightBottom ((float) left, k.getY(), (float) right, k.getY() + height);
}

juce::Rectangle<int> PianoRoll::keyRepaintArea (int note) const
{
    // The margin of 8 pixels takes in the black key's shadow, which reaches 5 pixels of blur plus
    // 2 of offset.
    return keyBounds (note).expanded ((float) keyMargin).getSmallestIntegerContainer();
}

void PianoRoll::repaintKey (int note)
{
    if (note < lowestNote || note > highestNote)
        return;
    // Counted after the range check, so ignored notes do not show up in the count.
    ++keyRepaints;
    repaint (keyRepaintArea (note));
}

void PianoRoll::repaintAll()
{
    ++fullRepaints;
    repaint();
}

int PianoRoll::noteAtPosition (juce::Point<float> p) const
{
    if (p.x < 0.0f || ! keyboardArea().contains (p))
        return -1;
    // Black keys overlap the white ones, so they are searched first. A point on the joint of two
    // white keys belongs to the right one, since a rectangle excludes its right edge.
    for (int n = lowestNote; n <= highestNote; ++n)
        if (isBlackKey (n) && keyBounds (n).contains (p))
            return n;
    for (int n = lowestNote; n <= highestNote; ++n)
        if (! isBlackKey (n) && keyBounds (n).contains (p))
            return n;
    return -1;
}

// Square at the top, rounded at the bottom. Half a pixel is left free on either side, so the key
// bed shows as a thin line between neighbours.
juce::Path PianoRoll::keyOutline (juce::Rectangle<float> b, float c) const
{
    const auto left = b.getX() + keyInset;
    const auto w = juce::jmax (b.getWidth() - 1.0f, 0.0f);
    const auto right = left + w;
    const auto top = b.getY(), bottom = b.getBottom();
    // The radius is capped at half the key's height and width, so the two corners cannot cross on
    // a very narrow key.
    const auto rv = juce::jmin (b.getHeight() / 2.0f, c);
    const auto rh = juce::jmin (w / 2.0f, c);

    juce::Path path;
    path.startNewSubPath (left, top);
    path.lineTo (right, top);
    path.lineTo (right, bottom - rv);
    path.cubicTo (right, bottom - 0.45f * rv, right - 0.45f * rh, bottom, right - rh, bottom);
    path.lineTo (left + rh, bottom);
    path.cubicTo (left + 0.45f * rh, bottom, left, bottom - 0.45f * rv, left, bottom - rv);
    path.closeSubPath();
    return path;
}

void PianoRoll::paint (juce::Graphics& g)
{
    const auto k = keyboardArea();
    const auto clip = g.getClipBounds();

    if ((float) clip.getY() < k.getY() && stripImage.isValid() && stripImage.getWidth() > 0)
    {
        // The strip keeps its proportions at the component's width, with its lower edge on the top
        // of the keys: an 800 by 100 image at width 400 is drawn 50 high.
        const auto h = (int) std::lrint (stripImage.getHeight() * ((double) getWidth() / stripImage.getWidth()));
        g.drawImage (stripImage, 0, (int) k.getY() - h, getWidth(), h, 0, 0, stripImage.getWidth(), stripImage.getHeight());
    }

    if (getWidth() < 1 || keyHeight < 1)
        return;

    g.setColour (keyBed);
    g.fillRect (k);
    // Uses the same margin as keyRepaintArea, so a neighbour whose shadow reaches into the clip is
    // redrawn as well.
    const auto visible = [&] (int n) { return keyBounds (n).expanded ((float) keyMargin).intersects (clip.toFloat()); };
    for (int n = lowestNote; n <= highestNote; ++n)
        if (! isBlackKey (n) && visible (n))
            paintWhiteKey (g, n);
    // Black keys need their own pass after the white ones, or the next white key would paint over
    // them.
    for (int n = lowestNote; n <= highestNote; ++n)
        if (isBlackKey (n) && visible (n))
            paintBlackKey (g, n);

    g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha ((juce::uint8) 0x59), 0.0f, k.getY(),
                                             juce::Colours::transparentBlack, 0.0f, k.getY() + (float) topShadowHeight, false));
    g.fillRect (k.withHeight ((float) topShadowHeight));
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x66));
    g.drawRect (k, 1.0f);
}

void PianoRoll::paintWhiteKey (juce::Graphics& g, int note) const
{
    const auto b = keyBounds (note);
    const auto outline = keyOutline (b, whiteCornerRadius);
    g.setGradientFill (juce::ColourGradient (whiteTop, 0.0f, b.getY(), whiteBottom, 0.0f, b.getBottom(), false));
    g.fillPath (outline);
    {
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (outline);
        g.setColour (juce::Colours::black.withAlpha (0.1f));
        g.fillRect (b.withTop (b.getBottom() - 2.0f));
    }

    // Lays a translucent glossy tint over the key. Calls stack, so the order of the calls below
    // decides which tint ends up on top.
    const auto overlay = [&] (Tint t) {
        {
            juce::Graphics::ScopedSaveState state (g);
            g.reduceClipRegion (outline);
            juce::ColourGradient gradient;
            gradient.point1 = { 0.0f, b.getY() };
            gradient.point2 = { 0.0f, b.getBottom() };
            gradient.isRadial = false;
            for (const auto& stop : glossStops)
            {
                const auto target = stop.toward < 0.0f ? juce::Colours::black : juce::Colours::white;
                gradient.addColour (stop.position, t.colour.interpolatedWith (target, std::abs (stop.toward)).withAlpha (t.alpha));
            }
            g.setGradientFill (gradient);
            g.fillPath (outline);
            g.setColour (juce::Colours::white.withAlpha (0.16f * t.alpha));
            g.fillRect (b.getX(), b.getBottom() - 2.0f, b.getWidth(), 1.0f);
        }
        // Stroked after the clip has been restored; inside it the outer half of the line would be
        // cut off.
        g.setColour (t.colour.darker (0.35f).withAlpha (0.6f * t.alpha));
        g.strokePath (outline, juce::PathStrokeType (1.0f));
    };

    const auto lit = litKeys[(size_t) note] != 0;
    const auto accented = isAccented (note);
    // Being out of range outranks the accent and explore tints: such a key is red when lit and
    // grey otherwise.
    if (isOutOfRange (note))
        overlay (lit ? Tint { red, 0.85f } : Tint { outOfRangeGrey, 0.35f });
    else
    {
        // The explore wash goes under the accent, so an unlit accented key gets both layers.
        if (exploreMode && ! lit)
            overlay ({ peach, 0.15f });
        if (accented)
            overlay ({ accentRed, lit ? 0.85f : 0.55f });
        else if (lit)
            overlay ({ peach, 0.85f });
    }
    // A lit key shows no hover tint, so its lit colour stays unchanged under the mouse.
    if (note == hoveredNote && ! lit)
        overlay (accented ? Tint { accentRed, 0.7f } : Tint { peach, 0.35f });

    paintLabel (g, note, b, false);
}

void PianoRoll::paintBlackKey (juce::Graphics& g, int note) const
{
    const auto b = keyBounds (note);
    const auto outline = keyOutline (b, blackCornerRadius);
    {
        juce::Graphics::ScopedSaveState state (g);
        // Limits the shadow to a band 8 pixels high that starts 1 pixel above the key's lower end,
        // so none falls beside its upper part.
        g.reduceClipRegion (juce::Rectangle<float> (b.getX() + keyInset - (float) blackShadowRadius, b.getBottom() - 1.0f,
                                                    b.getWidth() - 1.0f + 2.0f * (float) blackShadowRadius, 8.0f)
                                .toNearestInt());
        juce::DropShadow (juce::Colours::black.withAlpha ((juce::uint8) 0x80), blackShadowRadius, { 0, blackShadowOffsetY })
            .drawForPath (g, outline);
    }
    g.setGradientFill (juce::ColourGradient (blackTop, 0.0f, b.getY(), blackBottom, 0.0f, b.getBottom(), false));
    g.fillPath (outline);

    const auto lit = litKeys[(size_t) note] != 0;
    if (! lit)
    {
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (outline);
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x1A));
        g.fillRect (b.withTop (b.getBottom() - 2.0f));
    }

    // Unlike on the white keys, the outline here is opaque whatever the tint's alpha.
    const auto overlay = [&] (Tint t) {
        g.setGradientFill (juce::ColourGradient (t.colour.darker (0.15f).withAlpha (t.alpha), 0.0f, b.getY(),
                                                 t.colour.brighter (0.15f).withAlpha (t.alpha), 0.0f, b.getBottom(), false));
        g.fillPath (outline);
        g.setColour (t.colour.darker (0.35f));
        g.strokePath (outline, juce::PathStrokeType (1.0f));
    };

    const auto accented = isAccented (note);
    if (isOutOfRange (note))
        overlay (lit ? Tint { red, 0.9f } : Tint { outOfRangeGrey, 0.25f });
    else
    {
        if (exploreMode && ! lit)
        {
            // A flat fill instead of the overlay, so explore mode adds no outline to black keys.
            g.setColour (peach.withAlpha (0.2f));
            g.fillPath (outline);
        }
        if (accented)
            overlay ({ accentRed, lit ? 0.9f : 0.55f });
        else if (lit)
            overlay ({ peach, 0.9f });
    }
    if (note == hoveredNote && ! lit)
        overlay (accented ? Tint { accentRed, 0.7f } : Tint { peach, 0.3f });

    paintLabel (g, note, b, true);
}

void PianoRoll::paintLabel (juce::Graphics& g, int note, juce::Rectangle<float> b, bool black) const
{
    const auto& label = keyLabels[(size_t) note];
    // A key label takes the place of the octave label, so a labelled C does not show its octave.
    if (label.isNotEmpty())
    {
        const auto height = labelHeightFor (label);
        g.setFont (juce::Font (height));
        g.setColour (black || labelsAccented ? labelOrange : labelGrey);
        const auto area = juce::Rectangle<float> (b.getX(), b.getBottom() - labelBottomGap - height, b.getWidth(), height)
                              .getSmallestIntegerContainer();
        g.drawFittedText (label, area, juce::Justification::centred, 1, labelMinHorizontalScale);
        return;
    }
    if (black || note % 12 != 0)
        return;
    g.setFont (labelFont.withHeight (octaveLabelHeight));
    g.setColour (labelGrey);
    // The offset of 15 is the 10 pixel text height plus the same 5 pixel gap that key labels keep.
    g.drawText (octaveLabelForNote (note), juce::Rectangle<float> (b.getX(), b.getBottom() - 15.0f, b.getWidth(), octaveLabelHeight),
                juce::Justification::centred, false);
}
