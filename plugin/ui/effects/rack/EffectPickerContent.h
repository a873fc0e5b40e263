#pragma once

#include "plugin/state/effects/EffectTypeTable.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>
#include <vector>

class EffectsRackSection;
class KorvoControlButton;

// The picker's scrolling content: one button per listed effect type, grouped under the headers
// of their categories; a click shows or hides the type in the rack.
class EffectPickerContent : public juce::Component
{
public:
    struct Header
    {
        int category, x, y, width, height;
    };

    static constexpr int buttonWidth = 116, buttonHeight = 24, columnPitch = 122, rowPitch = 30;

    explicit EffectPickerContent (EffectsRackSection&);
    ~EffectPickerContent() override;

    // Places the buttons for a content of this width (when apply) and returns the content height.
    int layoutButtons (int width, bool apply);
    // Active while the type is shown; enabled while shown or fewer than the most types are shown.
    void refreshButtons (const std::array<bool, numEffectTypes>& shown, int shownCount, int maximumShown);
    void setHeaderFont (const juce::Font& f) { font = f; }

    // Null for the hidden types.
    KorvoControlButton* getButton (EffectType type) const { return buttons[(size_t) type].get(); }
    const std::vector<Header>& getHeaders() const noexcept { return headers; }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    std::array<std::unique_ptr<KorvoControlButton>, numEffectTypes> buttons;
    std::vector<Header> headers;
    juce::Font font;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectPickerContent)
};
