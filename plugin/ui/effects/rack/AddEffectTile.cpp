/*
 * Draws the tile that ends the slot row and turns a click on it into a call to the section's
 * toggleAddTile. The section answers through refreshFromRack, which calls setActive with the
 * picker's open state, so a click does not change the tile's own flag directly.
 */
#include "plugin/ui/effects/rack/AddEffectTile.h"

#include "plugin/ui/effects/rack/EffectsRackSection.h"

namespace
{
const juce::Colour accent (0xFFF8CA96);
const juce::Colour tileFill (0xFF48423A);
} // namespace

AddEffectTile::AddEffectTile (EffectsRackSection& owner) : section (owner) { setComponentID ("rackAddTile"); }

bool AddEffectTile::setActive (bool shouldBeActive)
{
    // Each refresh of the section calls this, so an unchanged flag returns before the repaint.
    if (active == shouldBeActive)
        return false;
    active = shouldBeActive;
    repaint();
    return true;
}

void AddEffectTile::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    g.setColour (active ? accent : (hovered ? juce::Colour (0xFF555048) : tileFill));
    g.fillRoundedRectangle (1.0f, 1.0f, juce::jmax (w - 2.0f, 0.0f), juce::jmax (h - 2.0f, 0.0f), 3.0f);
    g.setColour (active ? tileFill : accent);
    g.setFont (juce::Font (13.0f, juce::Font::bold));
    g.drawText ("+ Add", getLocalBounds(), juce::Justification::centred, false);
}

void AddEffectTile::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
    repaint();
    section.showInfo ("Add or remove effects from this track's rack");
}

void AddEffectTile::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    repaint();
    section.clearInfo();
}

void AddEffectTile::mouseUp (const juce::MouseEvent& e)
{
    // JUCE sends the release to the pressed component wherever the pointer is, so letting go
    // outside cancels the click.
    if (getLocalBounds().toFloat().contains (e.position))
        section.toggleAddTile();
}
