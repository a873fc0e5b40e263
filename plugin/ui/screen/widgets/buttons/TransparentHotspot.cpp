#include "plugin/ui/screen/widgets/buttons/TransparentHotspot.h"

TransparentHotspot::TransparentHotspot (bool outline) : showOutline (outline)
{
    setInterceptsMouseClicks (true, true);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

TransparentHotspot::~TransparentHotspot() = default;

void TransparentHotspot::mouseEnter (const juce::MouseEvent&)
{
    if (onMouseEnter)
        onMouseEnter();
}

void TransparentHotspot::mouseExit (const juce::MouseEvent&)
{
    if (onMouseExit)
        onMouseExit();
}

void TransparentHotspot::mouseUp (const juce::MouseEvent& e)
{
    if (! e.mouseWasDraggedSinceMouseDown() && onClick)
        onClick();
}

void TransparentHotspot::paint (juce::Graphics& g)
{
    if (! showOutline)
        return;
    g.setColour (juce::Colours::red.withAlpha (static_cast<juce::uint8> (0x40)));
    g.drawRect (getLocalBounds(), 1);
}

std::unique_ptr<TransparentHotspot> makeTransparentHotspot (bool showOutline)
{
    return std::make_unique<TransparentHotspot> (showOutline);
}
