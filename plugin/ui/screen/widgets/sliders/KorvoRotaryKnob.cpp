#include "plugin/ui/screen/widgets/sliders/KorvoRotaryKnob.h"

#include <cmath>
#include <limits>

KorvoRotaryKnob::KorvoRotaryKnob (const juce::String& label, const juce::Font& knobFont)
    : slider (std::make_unique<KorvoSlider> (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox)),
      labelText (label),
      font (knobFont)
{
    slider->setColour (juce::Slider::rotarySliderOutlineColourId, juce::Colour (0xFF39352E));
    slider->setColour (juce::Slider::rotarySliderFillColourId, juce::Colour (0xFFEADFD2));
    slider->setLookAndFeel (&lookAndFeel);

    slider->onValueChange = [this] {
        repaint();
        if (onValueChange)
            onValueChange (slider->getValue());
    };
    slider->onDragStart = [this] {
        if (onDragStart)
            onDragStart();
    };
    slider->onDragEnd = [this] {
        if (onDragEnd)
            onDragEnd();
    };
    slider->onMouseEnter = [this] {
        lookAndFeel.hovered = true;
        repaint();
        if (onMouseEnter)
            onMouseEnter();
    };
    slider->onMouseExit = [this] {
        lookAndFeel.hovered = false;
        repaint();
        if (onMouseExit)
            onMouseExit();
    };
    addAndMakeVisible (*slider);
}

KorvoRotaryKnob::~KorvoRotaryKnob() { slider->setLookAndFeel (nullptr); }

void KorvoRotaryKnob::setRange (double minimum, double maximum, double interval) { slider->setRange (minimum, maximum, interval); }

void KorvoRotaryKnob::setDoubleClickReturnValue (double value) { slider->setDoubleClickReturnValue (true, value); }

void KorvoRotaryKnob::setSkewFactorFromMidPoint (double mid) { slider->setSkewFactorFromMidPoint (mid); }

void KorvoRotaryKnob::setBipolar()
{
    lookAndFeel.bipolar = true;
    repaint();
}

void KorvoRotaryKnob::setValue (double value)
{
    const auto current = slider->getValue();
    const auto tolerance = std::numeric_limits<double>::epsilon() * juce::jmax (std::abs (current), std::abs (value));
    if (std::abs (current - value) <= tolerance)
        return;
    slider->setValue (value, juce::dontSendNotification);
    repaint();
}

void KorvoRotaryKnob::setDimmed (bool shouldDim)
{
    if (dimmedTexts == shouldDim)
        return;
    dimmedTexts = shouldDim;
    lookAndFeel.dimmed = shouldDim;
    slider->setInterceptsMouseClicks (! shouldDim, ! shouldDim);
    repaint();
}

void KorvoRotaryKnob::setHoverHighlight (bool shouldHighlight)
{
    lookAndFeel.hovered = shouldHighlight;
    repaint();
}

juce::String KorvoRotaryKnob::valueText() const
{
    const auto value = slider->getValue();
    return valueFormatter ? valueFormatter (value) : juce::String (value, 2);
}

juce::Rectangle<int> KorvoRotaryKnob::labelBounds() const { return { 0, juce::jmax (0, getHeight() - 30), getWidth(), 14 }; }

juce::Rectangle<int> KorvoRotaryKnob::valueBounds() const
{
    return { 0, getHeight() > 30 ? getHeight() - 16 : 14, getWidth(), 14 };
}

void KorvoRotaryKnob::resized() { slider->setBounds (0, 0, getWidth(), juce::jmax (0, getHeight() - 30)); }

void KorvoRotaryKnob::paint (juce::Graphics& g)
{
    const auto alpha = static_cast<juce::uint8> (dimmedTexts ? juce::roundToInt (0.4 * 255) : 255);
    g.setFont (font.withHeight (13.0f));
    g.setColour (juce::Colour (0xFFCEC5B6).withAlpha (alpha));
    g.drawText (labelText, labelBounds(), juce::Justification::centred, true);
    g.setColour (juce::Colour (0xFFEADFD2).withAlpha (alpha));
    g.drawText (valueText(), valueBounds(), juce::Justification::centred, true);
}

std::unique_ptr<KorvoRotaryKnob> makeKorvoRotaryKnob (const juce::String& labelText, const juce::Font& font)
{
    return std::make_unique<KorvoRotaryKnob> (labelText, font);
}
