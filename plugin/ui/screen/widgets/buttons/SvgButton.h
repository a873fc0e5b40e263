#pragma once

#include "plugin/ui/screen/widgets/buttons/SvgButtonSpinner.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// An image button that shows an SVG drawing, with an optional label, a hover image and a busy
// spinner. Its size is the drawing's size plus the extra size. The drawing is painted three times
// oversampled; the oversampled image is made once per button size and image and reused by every
// later paint.
class SvgButton : public juce::Button
{
public:
    SvgButton (const juce::String& name, const juce::String& labelText, const juce::Drawable* drawable,
               const juce::Font& font, float fontHeight, juce::Colour textColour, int x, int y,
               bool disabled, std::function<void()> clickCallback, float extraSize);
    ~SvgButton() override;

    void setLabelText (const juce::String&);
    void setOverDrawable (const juce::Drawable*);
    // With no over drawable and an opaque-enough hover colour, the hover image is the normal one
    // with its white turned into the hover colour.
    void setDrawables (const juce::Drawable* normal, const juce::Drawable* over);
    void setHoverColour (juce::Colour colour) { hoverColour = colour; }
    void setOversampled (bool);
    void setCentred (bool);
    void setTopLeft (int x, int y);
    void setDisabled (bool);
    void setBusy (bool);
    void setOnMouseEnter (std::function<void()> callback) { onMouseEnter = std::move (callback); }
    void setOnMouseExit (std::function<void()> callback) { onMouseExit = std::move (callback); }
    void updateMouseCursor();

    bool isBusy() const noexcept { return busy; }
    bool isDisabled() const noexcept { return disabled; }
    const juce::Drawable* getOverDrawable() const noexcept { return overDrawable.get(); }
    const juce::Drawable* getNormalDrawable() const noexcept { return normalDrawable.get(); }
    const SvgButtonSpinner& getSpinner() const noexcept { return spinner; }
    // How many oversampled images have been rendered: a repaint of an unchanged button adds none.
    int getOversampledRenderCount() const noexcept { return oversampledRenders; }

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void resized() override;
    using juce::Button::clicked;
    void clicked() override;
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    std::function<void()> clickCallback;
    std::function<void()> onMouseEnter;
    std::function<void()> onMouseExit;

private:
    struct CachedImage
    {
        juce::Image image;
        const juce::Drawable* source = nullptr;
    };

    juce::Rectangle<int> sizeForDrawing (int x, int y) const;
    const juce::Image& oversampledImageFor (const juce::Drawable&);
    void dropCachedImages();

    std::unique_ptr<juce::Drawable> normalDrawable;
    std::unique_ptr<juce::Drawable> overDrawable;
    SvgButtonSpinner spinner;
    juce::Font font;
    juce::String labelText;
    juce::Colour textColour;
    juce::Colour hoverColour { 0x00000000 };
    bool busy = false;
    bool disabled = false;
    bool oversampled = true;
    bool centred = false;
    float extraSize = 0.0f;

    CachedImage normalImage, overImage;
    int oversampledRenders = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SvgButton)
};
