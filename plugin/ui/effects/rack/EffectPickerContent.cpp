/*
 * Builds one button per listed effect type and lays them out in a grid under category headers.
 * Clicks and hovers go to the section, whose refresh then calls refreshButtons with the new shown
 * flags. Headers are not components: layoutButtons stores their rectangles and paint draws the
 * text from them.
 */
#include "plugin/ui/effects/rack/EffectPickerContent.h"

#include "plugin/ui/effects/rack/EffectsRackSection.h"
#include "plugin/ui/screen/widgets/buttons/KorvoControlButton.h"

namespace
{
const juce::Colour accent (0xFFF8CA96);
const juce::Colour dark (0xFF48423A);
} // namespace

EffectPickerContent::EffectPickerContent (EffectsRackSection& owner)
{
    // The button callbacks copy this pointer, which turns null once the section is deleted, so a
    // late callback does nothing.
    juce::Component::SafePointer<EffectsRackSection> safeSection (&owner);
    for (EffectType type = 0; type < numEffectTypes; ++type)
    {
        if (isHiddenEffectType (type))
            continue;
        auto button = std::make_unique<KorvoControlButton> (effectDisplayName (type), accent);
        button->setCustomColours (dark, accent, accent, dark);
        button->setComponentID ("rackPicker" + juce::String (effectKey (type)));
        button->onClick = [safeSection, type] {
            if (safeSection != nullptr)
                safeSection->toggleEffectShown (type);
        };
        const auto hoverText = effectDisplayName (type) + ": " + effectTypeTable[(size_t) type].description + " (click to add or remove)";
        button->onHoverChanged = [safeSection, hoverText] (bool over) {
            if (safeSection != nullptr)
                over ? safeSection->showInfo (hoverText) : safeSection->clearInfo();
        };
        addAndMakeVisible (*button);
        buttons[(size_t) type] = std::move (button);
    }
}

EffectPickerContent::~EffectPickerContent() = default;

// Both modes walk the same steps, so the measured height matches the applied layout. Without
// apply, neither the headers nor the button bounds change.
int EffectPickerContent::layoutButtons (int width, bool apply)
{
    const auto rowWidth = juce::jmax (width - 24, 116);
    // The 6 is the gap between buttons, added because the last column needs none after it. A width
    // of 640 gives a row of 616 and 622 / 122 = 5 columns; a very narrow width still gives one.
    const auto columns = juce::jmax (1, (rowWidth + 6) / columnPitch);
    auto y = 8;
    if (apply)
        headers.clear();

    for (int category = 0; category < numEffectCategories; ++category)
    {
        std::vector<EffectType> members;
        for (EffectType type = 0; type < numEffectTypes; ++type)
            if (! isHiddenEffectType (type) && effectTypeTable[(size_t) type].category == category)
                members.push_back (type);
        if (members.empty())
            continue;

        if (apply)
            headers.push_back ({ category, 12, y, rowWidth, 20 });
        y += 20;

        auto column = 0;
        for (const auto type : members)
        {
            if (apply)
                buttons[(size_t) type]->setBounds (12 + column * columnPitch, y, buttonWidth, buttonHeight);
            if (++column == columns)
            {
                y += rowPitch;
                column = 0;
            }
        }
        // A full last row has already advanced y by 30, so only the gap of 6 is added; a partly
        // filled one still needs its 30 as well. With 5 columns, 5 buttons take 30 + 6 and 7
        // buttons take 30 + 36.
        y += column != 0 ? 36 : 6;
    }
    return y + 4;
}

void EffectPickerContent::refreshButtons (const std::array<bool, numEffectTypes>& shown, int shownCount, int maximumShown)
{
    for (EffectType type = 0; type < numEffectTypes; ++type)
        if (auto* button = buttons[(size_t) type].get())
        {
            const auto isShown = shown[(size_t) type];
            button->setActive (isShown);
            // At the limit only the shown types stay clickable, so one can be removed to make
            // room.
            button->setEnabled (isShown || shownCount < maximumShown);
        }
    repaint();
}

void EffectPickerContent::paint (juce::Graphics& g)
{
    g.setFont (font.withHeight (13.0f));
    g.setColour (juce::Colour (0xFFEADFD2));
    for (const auto& h : headers)
        g.drawText (effectCategoryTitle (h.category).toUpperCase(), h.x, h.y, h.width, h.height, juce::Justification::centredLeft, true);
}

void EffectPickerContent::resized() { layoutButtons (getWidth(), true); }
