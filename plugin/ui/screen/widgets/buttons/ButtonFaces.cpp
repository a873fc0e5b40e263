#include "plugin/ui/screen/widgets/buttons/ButtonFaces.h"

std::unique_ptr<juce::DrawableComposite> makeCloseGlyph (float w, float h, float r, juce::Colour fill, juce::Colour border,
                                                         float b, const juce::Drawable* icon, float anchorY, float targetY)
{
    auto face = std::make_unique<juce::DrawableComposite>();

    auto background = std::make_unique<juce::DrawablePath>();
    juce::Path shape;
    shape.addRoundedRectangle (0.0f, 0.0f, w, h, r);
    background->setPath (shape);
    background->setFill (fill);
    background->setStrokeFill (juce::FillType (juce::Colours::transparentBlack));
    background->setStrokeThickness (0.0f);
    face->addAndMakeVisible (background.release());

    if (b > 0.0f)
    {
        auto frame = std::make_unique<juce::DrawablePath>();
        juce::Path outline;
        outline.addRoundedRectangle (b * 0.5f, b * 0.5f, w - b, h - b, juce::jmax (0.0f, r - b * 0.5f));
        frame->setPath (outline);
        frame->setFill (juce::FillType (juce::Colours::transparentBlack));
        frame->setStrokeFill (border);
        frame->setStrokeThickness (b);
        face->addAndMakeVisible (frame.release());
    }

    if (icon != nullptr)
    {
        const auto bounds = icon->getDrawableBounds();
        if (bounds.getWidth() > 0.0f && bounds.getHeight() > 0.0f)
        {
            const auto x = (w - bounds.getWidth()) * 0.5f;
            const auto y = targetY > 0.0f ? targetY - (anchorY - bounds.getY()) : (h - bounds.getHeight()) * 0.5f;
            auto copy = icon->createCopy();
            copy->setTransformToFit ({ x, y, bounds.getWidth(), bounds.getHeight() }, juce::RectanglePlacement::centred);
            face->addAndMakeVisible (copy.release());
        }
    }

    const juce::Rectangle<float> area (0.0f, 0.0f, w, h);
    face->setContentArea (area);
    face->setBoundingBox (area);
    return face;
}

std::unique_ptr<juce::DrawableComposite> makeAlertCloseGlyph()
{
    return makeCloseGlyph (211.0f, 26.0f, 2.0f, juce::Colour (0xFF000000), juce::Colours::transparentBlack, 0.0f, nullptr, 0.0f, 0.0f);
}

std::unique_ptr<juce::DrawableComposite> makeAlertCloseGlyphOver()
{
    return makeCloseGlyph (211.0f, 26.0f, 2.0f, hoverTint (juce::Colour (0xFF000000)), juce::Colours::transparentBlack, 0.0f,
                           nullptr, 0.0f, 0.0f);
}

juce::Colour hoverTint (juce::Colour c)
{
    const auto brightness = static_cast<float> (juce::jmax (c.getRed(), c.getGreen(), c.getBlue())) / 255.0f;
    const auto shade = [brightness] (juce::uint8 v) {
        const auto shaded = brightness > 0.9f ? v * 5.0 / 6.0 : 255.0 - (255.0 - v) * 5.0 / 6.0;
        return static_cast<juce::uint8> (shaded);
    };
    return juce::Colour (shade (c.getRed()), shade (c.getGreen()), shade (c.getBlue()), c.getAlpha());
}
