/*
 * Draws one effect's tile and sorts mouse input into clicks, dot clicks and drags. mouseDown
 * records where the press began, mouseDrag decides whether it has become a drag, and mouseUp ends
 * the drag or reports a click. The slot changes no rack data itself: the section does so and sets
 * the enabled and selected flags on its next refresh.
 */
#include "plugin/ui/effects/rack/EffectSlotComponent.h"

#include "plugin/ui/effects/rack/EffectsRackSection.h"

namespace
{
const juce::Colour accent (0xFFF8CA96);
const juce::Colour tileFill (0xFF48423A);
const juce::Colour tileHover (0xFF555048);
} // namespace

EffectSlotComponent::EffectSlotComponent (EffectsRackSection& owner, EffectType effectType) : section (owner), type (effectType)
{
    setComponentID ("rackSlot" + juce::String (type));
}

bool EffectSlotComponent::setSlotEnabled (bool shouldBeEnabled)
{
    if (enabled == shouldBeEnabled)
        return false;
    enabled = shouldBeEnabled;
    repaint();
    return true;
}

bool EffectSlotComponent::setSelected (bool shouldBeSelected)
{
    if (selected == shouldBeSelected)
        return false;
    selected = shouldBeSelected;
    repaint();
    return true;
}

void EffectSlotComponent::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    g.setColour (hovered ? tileHover : tileFill);
    g.fillRoundedRectangle (1.0f, 1.0f, juce::jmax (w - 2.0f, 0.0f), juce::jmax (h - 2.0f, 0.0f), 3.0f);

    g.setColour (enabled ? accent : accent.withAlpha ((juce::uint8) 0x80));
    g.setFont (juce::Font (11.0f, juce::Font::bold));
    g.drawText (effectTypeTable[(size_t) type].shortName, juce::Rectangle<float> (11.0f, 0.0f, w - 36.0f, h),
                juce::Justification::centredLeft, true);

    // On an 80 wide slot the dot spans x 57 to 67, inside the press zone that starts at 56.
    const juce::Rectangle<float> dot (w - 23.0f, h / 2.0f - 5.0f, 10.0f, 10.0f);
    g.setColour (enabled ? accent : juce::Colour (0xFF2A2723));
    g.fillEllipse (dot);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x59));
    g.drawEllipse (dot, 1.0f);

    if (selected)
    {
        g.setColour (accent);
        g.fillRect (1.0f, h - 2.0f, w - 2.0f, 1.0f);
    }
}

void EffectSlotComponent::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
    repaint();
    section.showInfo (effectDisplayName (type) + ": click to edit, click the dot to toggle, drag to reorder");
}

void EffectSlotComponent::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    repaint();
    section.clearInfo();
}

void EffectSlotComponent::mouseDown (const juce::MouseEvent& e)
{
    pressPoint = e.position;
    // The zone is the slot's last 24 pixels over its full height, a larger target than the drawn
    // dot.
    pressedOnDot = e.position.x >= (float) (getWidth() - dotZoneWidth) && e.position.x < (float) getWidth()
                   && e.position.y >= 0.0f && e.position.y < (float) getHeight();
    dragging = false;
}

void EffectSlotComponent::mouseDrag (const juce::MouseEvent& e)
{
    // A press that began on the dot can only end as a click, however far it moves.
    if (pressedOnDot)
        return;
    // Small jitter of up to 6 pixels still counts as a click. Once passed, the threshold is not
    // tested again during this press.
    if (! dragging && e.position.getDistanceFrom (pressPoint) > dragThreshold)
    {
        dragging = true;
        section.beginSlotDrag (type);
    }
    // The section works in its own coordinates. If it has cancelled the drag meanwhile, it ignores
    // these calls.
    if (dragging)
        section.moveSlotDrag (e.getEventRelativeTo (&section).position.x);
}

void EffectSlotComponent::mouseUp (const juce::MouseEvent& e)
{
    if (dragging)
    {
        dragging = false;
        const auto y = e.getEventRelativeTo (&section).position.y;
        // The drop counts within about one slot height above or below the row; farther away it
        // cancels the reorder.
        section.endSlotDrag (y > -30.75f && y < 61.5f);
        // Without this return, a drop over the slot itself would also select the effect.
        return;
    }
    if (getLocalBounds().toFloat().contains (e.position))
        section.slotClicked (type, pressedOnDot);
}
