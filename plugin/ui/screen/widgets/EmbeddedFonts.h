#pragma once

#include <juce_graphics/juce_graphics.h>

// The interface's typefaces, made once from the fonts compiled into the plug-in. No font is ever
// looked up on the system. Message thread only.
struct EmbeddedFonts
{
    static juce::Typeface::Ptr fredokaLight();
    static juce::Typeface::Ptr sofiaSansLight();
    static juce::Typeface::Ptr sofiaSansRegular();
    static juce::Typeface::Ptr sofiaSansBold();

    static juce::Font font (juce::Typeface::Ptr typeface, float height);

    // Makes the regular face the default of the framework's look-and-feel, so that menus and any
    // text drawn without an explicit font use it too.
    static void installAsDefault();
};
