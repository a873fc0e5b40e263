#include "plugin/ui/screen/widgets/buttons/SvgButton.h"

namespace
{
constexpr int oversampling = 3;

std::unique_ptr<juce::Drawable> copyOf (const juce::Drawable* drawable)
{
    return drawable != nullptr ? drawable->createCopy() : nullptr;
}
} // namespace

SvgButton::SvgButton (const juce::String& name, const juce::String& label, const juce::Drawable* drawable,
                      const juce::Font& buttonFont, float fontHeight, juce::Colour colour, int x, int y,
                      bool startDisabled, std::function<void()> callback, float extra)
    : juce::Button (name),
      clickCallback (std::move (callback)),
      normalDrawable (copyOf (drawable)),
      font (buttonFont.withHeight (fontHeight)),
      labelText (label),
      textColour (colour),
      disabled (startDisabled),
      extraSize (extra)
{
    setBounds (sizeForDrawing (x, y));
    setEnabled (! disabled);
    spinner.setVisible (false);
    addChildComponent (spinner);
    updateMouseCursor();
}

SvgButton::~SvgButton() = default;

juce::Rectangle<int> SvgButton::sizeForDrawing (int x, int y) const
{
    const auto drawing = normalDrawable != nullptr ? normalDrawable->getDrawableBounds() : juce::Rectangle<float>();
    return { x, y, juce::roundToInt (drawing.getWidth() + extraSize), juce::roundToInt (drawing.getHeight() + extraSize) };
}

void SvgButton::setLabelText (const juce::String& newText)
{
    labelText = newText;
    repaint();
}

void SvgButton::setOverDrawable (const juce::Drawable* drawable)
{
    overDrawable = copyOf (drawable);
    dropCachedImages();
    repaint();
}

void SvgButton::setDrawables (const juce::Drawable* normal, const juce::Drawable* over)
{
    normalDrawable = copyOf (normal);
    overDrawable = copyOf (over);
    if (overDrawable == nullptr && normalDrawable != nullptr && hoverColour.getAlpha() > 0)
    {
        overDrawable = normalDrawable->createCopy();
        overDrawable->replaceColour (juce::Colour (0xFFFFFFFF), hoverColour);
    }
    dropCachedImages();
    repaint();
}

void SvgButton::setOversampled (bool shouldOversample)
{
    oversampled = shouldOversample;
    dropCachedImages();
}

void SvgButton::setCentred (bool shouldCentre)
{
    centred = shouldCentre;
    dropCachedImages();
}

void SvgButton::setTopLeft (int x, int y) { setBounds (sizeForDrawing (x, y)); }

void SvgButton::setDisabled (bool shouldBeDisabled)
{
    disabled = shouldBeDisabled;
    setEnabled (! disabled);
    updateMouseCursor();
    repaint();
}

void SvgButton::setBusy (bool shouldBeBusy)
{
    busy = shouldBeBusy;
    spinner.setVisible (busy);
    updateMouseCursor();
    repaint();
}

void SvgButton::updateMouseCursor()
{
    setMouseCursor (disabled || busy ? juce::MouseCursor::NormalCursor : juce::MouseCursor::PointingHandCursor);
}

void SvgButton::mouseEnter (const juce::MouseEvent& e)
{
    juce::Button::mouseEnter (e);
    if (! busy && onMouseEnter)
        onMouseEnter();
}

void SvgButton::mouseExit (const juce::MouseEvent& e)
{
    juce::Button::mouseExit (e);
    if (! busy && onMouseExit)
        onMouseExit();
}

void SvgButton::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
        return;
    juce::Button::mouseDown (e);
}

void SvgButton::resized()
{
    const auto side = juce::jmin (getWidth(), getHeight()) / 2;
    spinner.setBounds ((getWidth() - side) / 2, (getHeight() - side) / 2, side, side);
    dropCachedImages();
}

void SvgButton::clicked()
{
    if (disabled || busy)
        return;

    const juce::Component::SafePointer<SvgButton> alive (this);
    if (clickCallback)
        clickCallback();

    // The callback may have deleted this button, or changed what its hover text should say.
    if (alive == nullptr || disabled || busy || ! onMouseEnter || ! isMouseOver (true))
        return;
    onMouseEnter();
}

void SvgButton::dropCachedImages()
{
    normalImage = {};
    overImage = {};
}

const juce::Image& SvgButton::oversampledImageFor (const juce::Drawable& drawable)
{
    auto& cache = &drawable == overDrawable.get() ? overImage : normalImage;
    const auto width = getWidth() * oversampling;
    const auto height = getHeight() * oversampling;
    if (cache.image.isValid() && cache.source == &drawable && cache.image.getWidth() == width
        && cache.image.getHeight() == height)
        return cache.image;

    cache.source = &drawable;
    cache.image = juce::Image (juce::Image::ARGB, width, height, true);
    ++oversampledRenders;

    const auto bounds = drawable.getDrawableBounds();
    if (bounds.getWidth() <= 0.0f || bounds.getHeight() <= 0.0f)
        return cache.image;

    const auto scale = juce::jmin (static_cast<float> (width) / bounds.getWidth(),
                                   static_cast<float> (height) / bounds.getHeight());
    auto offsetX = 0.0f, offsetY = 0.0f;
    if (centred)
    {
        offsetX = (static_cast<float> (width) - bounds.getWidth() * scale) * 0.5f;
        offsetY = (static_cast<float> (height) - bounds.getHeight() * scale) * 0.5f;
    }

    juce::Graphics g (cache.image);
    drawable.draw (g, 1.0f,
                   juce::AffineTransform::translation (-bounds.getX(), -bounds.getY())
                       .scaled (scale)
                       .translated (offsetX, offsetY));
    return cache.image;
}

void SvgButton::paintButton (juce::Graphics& g, bool mouseOver, bool)
{
    const juce::Drawable* image = nullptr;
    if (mouseOver && ! busy && overDrawable != nullptr)
        image = overDrawable.get();
    else
        image = normalDrawable.get();

    if (image != nullptr && getWidth() > 0 && getHeight() > 0)
    {
        if (oversampled)
            g.drawImage (oversampledImageFor (*image), getLocalBounds().toFloat());
        else
            image->draw (g, 1.0f, getTransform());
    }

    if (! busy && labelText.isNotEmpty())
    {
        g.setColour (textColour.withAlpha (disabled ? 0.7f : 1.0f));
        g.setFont (font);
        g.drawText (labelText, getLocalBounds(), juce::Justification::centred, true);
    }
}
