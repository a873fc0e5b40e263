/*
 * Turns font data compiled into the plug-in into typefaces on first request and returns the same
 * object on later ones. Each accessor passes its own slot number along with its data to one shared
 * cache, so no two faces may use the same number.
 */
#include "plugin/ui/screen/widgets/EmbeddedFonts.h"
#include <array>

#include "KorvoAssets.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
// Dropped with the framework's other shut-down objects, so no typeface outlives the font engine
// when the plug-in is unloaded.
class TypefaceCache : private juce::DeletedAtShutdown
{
public:
    // Resets the singleton pointer, which would otherwise dangle once the framework has deleted
    // this object.
    ~TypefaceCache() override { clearSingletonInstance(); }

    juce::Typeface::Ptr get (int index, const char* data, int size)
    {
        auto& slot = typefaces[static_cast<size_t> (index)];
        // Once the slot is filled, data and size are ignored; a slot still null is tried again on
        // the next call.
        if (slot == nullptr)
            slot = juce::Typeface::createSystemTypefaceFor (data, static_cast<size_t> (size));
        return slot;
    }

    // This variant creates the instance without a lock, so getInstance() must stay on one thread.
    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (TypefaceCache)

private:
    std::array<juce::Typeface::Ptr, 4> typefaces;
};

JUCE_IMPLEMENT_SINGLETON (TypefaceCache)
} // namespace

juce::Typeface::Ptr EmbeddedFonts::fredokaLight()
{
    return TypefaceCache::getInstance()->get (0, KorvoAssets::Fredoka_ttf, KorvoAssets::Fredoka_ttfSize);
}

juce::Typeface::Ptr EmbeddedFonts::sofiaSansLight()
{
    return TypefaceCache::getInstance()->get (1, KorvoAssets::SofiaSansLight_ttf, KorvoAssets::SofiaSansLight_ttfSize);
}

juce::Typeface::Ptr EmbeddedFonts::sofiaSansRegular()
{
    return TypefaceCache::getInstance()->get (2, KorvoAssets::SofiaSansRegular_ttf, KorvoAssets::SofiaSansRegular_ttfSize);
}

juce::Typeface::Ptr EmbeddedFonts::sofiaSansBold()
{
    return TypefaceCache::getInstance()->get (3, KorvoAssets::SofiaSansBold_ttf, KorvoAssets::SofiaSansBold_ttfSize);
}

juce::Font EmbeddedFonts::font (juce::Typeface::Ptr typeface, float height)
{
    return juce::Font (typeface).withHeight (height);
}

void EmbeddedFonts::installAsDefault()
{
    juce::LookAndFeel::getDefaultLookAndFeel().setDefaultSansSerifTypeface (sofiaSansRegular());
}
