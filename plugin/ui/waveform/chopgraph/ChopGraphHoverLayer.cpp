/*
 * Draws one marker with an optional value label on a transparent layer that lets mouse clicks
 * through, and redraws as little as possible when they change. setHoverState compares the new
 * state with the stored one, asks dirtyArea for the rectangle of each and sends their union to
 * repaintArea. dirtyArea and paint both place the label through labelBox, so what is invalidated
 * matches what is drawn. A marker size changed in paint must also be changed in markerRadius, or
 * traces of the old marker stay on screen.
 */
#include "plugin/ui/waveform/chopgraph/ChopGraphHoverLayer.h"

#include "plugin/ui/screen/widgets/EmbeddedFonts.h"

#include <cmath>

ChopGraphHoverLayer::ChopGraphHoverLayer() : font (EmbeddedFonts::font (EmbeddedFonts::sofiaSansRegular(), labelFontHeight))
{
    setOpaque (false);
    setInterceptsMouseClicks (false, false);
}

ChopGraphHoverLayer::~ChopGraphHoverLayer() = default;

juce::Rectangle<float> ChopGraphHoverLayer::labelBox (const ChopGraphHoverState& s, float layerWidth, float layerHeight) const
{
    const auto r = markerRadius (s);
    const auto width = std::ceil (font.withHeight (labelFontHeight).getStringWidthFloat (s.label)) + 10.0f;
    // Leaves a gap of 4 pixels. An active marker at y = 20 gives 20 - 7 - 4 - 15 = -6, so the
    // label flips below, to 20 + 7 + 4 = 31.
    auto top = s.y - r - 4.0f - labelHeight;
    if (top < 0.0f)
        top = s.y + r + 4.0f;
    auto left = s.x - width / 2.0f;
    // The inner max keeps the limit from going negative when the label is wider than the layer; it
    // then starts at 0 and runs over the right edge.
    left = left < 0.0f ? 0.0f : std::min (left, std::max (0.0f, layerWidth - width));
    top = top < 0.0f ? 0.0f : std::min (top, std::max (0.0f, layerHeight - labelHeight));
    return { left, top, width, labelHeight };
}

juce::Rectangle<int> ChopGraphHoverLayer::dirtyArea (const ChopGraphHoverState& s) const
{
    if (! s.visible)
        return {};
    // The outline is stroked half outside its ellipse, so its width is added to the diameter: 14 +
    // 1.5 = 15.5 for an active marker.
    const auto side = markerRadius (s) * 2.0f + 1.5f;
    auto area = juce::Rectangle<float> (side, side).withCentre ({ s.x, s.y });
    if (s.label.isNotEmpty())
        area = area.getUnion (labelBox (s, (float) getWidth(), (float) getHeight()));
    const auto left = (int) std::floor (area.getX());
    const auto top = (int) std::floor (area.getY());
    const auto right = (int) std::ceil (area.getRight());
    const auto bottom = (int) std::ceil (area.getBottom());
    return juce::Rectangle<int> (left, top, right - left, bottom - top).expanded (2);
}

void ChopGraphHoverLayer::repaintArea (juce::Rectangle<int> area)
{
    repaint (area);
}

void ChopGraphHoverLayer::setHoverState (const ChopGraphHoverState& newState)
{
    if (newState == state)
        return;
    // Taken before the state is overwritten, because the old marker has to be erased too.
    const auto before = dirtyArea (state);
    state = newState;
    const auto after = dirtyArea (state);
    // Both are empty when one hidden state replaces another; the new one is stored without a
    // repaint.
    if (before.isEmpty() && after.isEmpty())
        return;
    repaintArea (before.isEmpty() ? after : after.isEmpty() ? before : before.getUnion (after));
}

void ChopGraphHoverLayer::paint (juce::Graphics& g)
{
    if (! state.visible)
        return;

    const juce::Point<float> centre { state.x, state.y };
    if (state.active)
    {
        g.setColour (juce::Colours::white);
        g.fillEllipse (juce::Rectangle<float> (10.0f, 10.0f).withCentre (centre));
        g.setColour (state.colour);
        g.drawEllipse (juce::Rectangle<float> (14.0f, 14.0f).withCentre (centre), 1.5f);
    }
    else
    {
        g.setColour (state.colour.withAlpha ((juce::uint8) 76));
        g.fillEllipse (juce::Rectangle<float> (8.0f, 8.0f).withCentre (centre));
        g.setColour (state.colour.withAlpha ((juce::uint8) 178));
        g.drawEllipse (juce::Rectangle<float> (8.0f, 8.0f).withCentre (centre), 1.0f);
    }

    if (state.label.isEmpty())
        return;
    const auto box = labelBox (state, (float) getWidth(), (float) getHeight());
    g.setColour (juce::Colour (0xFF0E0D0B));
    g.fillRoundedRectangle (box, 3.0f);
    g.setColour (state.colour.withAlpha ((juce::uint8) 140));
    g.drawRoundedRectangle (box, 3.0f, 1.0f);
    g.setColour (juce::Colours::white);
    g.setFont (font.withHeight (labelFontHeight));
    g.drawText (state.label, box, juce::Justification::centred, false);
}
