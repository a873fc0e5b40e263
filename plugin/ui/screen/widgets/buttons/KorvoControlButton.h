#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// A painted pill with a bold label, an accent colour and an active look; segments join pills
// into one bar.
class KorvoControlButton : public juce::Button
{
public:
    enum class Segment { single = 0, left = 1, middle = 2, right = 3 };

    KorvoControlButton (const juce::String& text, juce::Colour accent);
    ~KorvoControlButton() override;

    void setActive (bool);
    void setSegmentPosition (Segment);
    void setCornerRadius (float);
    void setText (const juce::String&);
    // Extra spacing between the letters of the text, as a fraction of the font height.
    void setTextKerning (float);
    float getTextKerning() const noexcept { return textKerning; }
    void setCustomColours (juce::Colour background, juce::Colour activeBackground, juce::Colour text, juce::Colour activeText);
    void disablePressedHighlight();
    void setTextColour (juce::Colour colour) { textColour = colour; }
    void setHoverColour (juce::Colour);
    void setIcon (std::unique_ptr<juce::Drawable> newIcon) { icon = std::move (newIcon); }

    bool isActive() const noexcept { return active; }
    const juce::String& getText() const noexcept { return text; }

    // The face and corner size for a button of this size, segment and radius.
    static juce::Rectangle<float> faceBounds (int width, int height, Segment);
    static float cornerSize (juce::Rectangle<float> face, float radius);
    // Each of red, green and blue moved 2/27 of the way to white; alpha kept.
    static juce::Colour brighten (juce::Colour);

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    std::function<void (bool)> onHoverChanged;
    juce::ModifierKeys lastMouseModifiers;

private:
    juce::String text;
    juce::Colour accent;
    juce::Colour textColour { 0xFFFFFFFF };
    bool active = false;
    bool lastPaintedOver = false;
    std::unique_ptr<juce::Drawable> icon;
    bool customColours = false;
    juce::Colour customBackground { 0xFF000000 }, customActiveBackground { 0xFFFFFFFF };
    juce::Colour customText { 0xFFFFFFFF }, customActiveText { 0xFF000000 };
    Segment segment = Segment::single;
    bool pressedHighlight = true;
    float cornerRadius = 3.0f;
    float textKerning = 0.0f;
    bool customHover = false;
    juce::Colour hoverColour { 0xFFFFFFFF };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KorvoControlButton)
};
