#include "plugin/ui/screen/widgets/buttons/CircleIconButton.h"

CircleIconButton::CircleIconButton (const void* data, size_t size, float width, float height)
    : juce::Button ({}), iconWidth (width), iconHeight (height), svgData (data), svgSize (size)
{
    if (svgData != nullptr && svgSize > 0)
        icon = juce::Drawable::createFromImageData (svgData, svgSize);
    setSize (40, 40);
}

CircleIconButton::~CircleIconButton() = default;

std::unique_ptr<CircleIconButton> CircleIconButton::make (const void* data, size_t size, float width, float height)
{
    return std::make_unique<CircleIconButton> (data, size, width, height);
}

void CircleIconButton::setCircleVisible (bool shouldShow)
{
    if (circleVisible == shouldShow)
        return;
    circleVisible = shouldShow;
    repaint();
}

void CircleIconButton::mouseEnter (const juce::MouseEvent& e)
{
    juce::Button::mouseEnter (e);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void CircleIconButton::mouseExit (const juce::MouseEvent& e)
{
    juce::Button::mouseExit (e);
    setMouseCursor (juce::MouseCursor::NormalCursor);
}

juce::Rectangle<float> CircleIconButton::iconBox() const
{
    if (icon == nullptr)
        return {};
    const auto drawing = icon->getDrawableBounds();
    const auto w = iconWidth > 0.0f ? iconWidth : drawing.getWidth();
    const auto h = iconHeight > 0.0f ? iconHeight : drawing.getHeight();
    const auto cx = static_cast<float> (getWidth() - 2) * 0.5f + 1.0f;
    const auto cy = static_cast<float> (getHeight() - 2) * 0.5f + 1.0f;
    return { cx - w * 0.5f, cy - h * 0.5f, w, h };
}

void CircleIconButton::paintButton (juce::Graphics& g, bool mouseOver, bool)
{
    if (mouseOver != lastPaintedOver)
    {
        lastPaintedOver = mouseOver;
        if (onHoverChanged)
            onHoverChanged (mouseOver);
    }

    if (circleVisible)
    {
        g.setColour (juce::Colour (0xFF7F7F7F).withAlpha (mouseOver ? 1.0f : 0.7f));
        g.drawEllipse (1.0f, 1.0f, static_cast<float> (juce::jmax (0, getWidth() - 2)),
                       static_cast<float> (juce::jmax (0, getHeight() - 2)), 1.5f);
    }

    if (icon != nullptr)
        icon->drawWithin (g, iconBox(), juce::RectanglePlacement::centred, 1.0f);
}
