/*
 * Trims input of two or more characters, then passes it to the length restriction.
 */
#include "plugin/ui/screen/widgets/text/TextInputRepeatPasteFilter.h"

TextInputRepeatPasteFilter::TextInputRepeatPasteFilter (int maximumLength) : restriction (maximumLength, {}) {}

juce::String TextInputRepeatPasteFilter::filterNewText (juce::TextEditor& editor, const juce::String& newInput)
{
    const auto trimmed = newInput.trim();
    // A selection lets the repeat through, since it replaces text; single characters stay typable.
    if (trimmed.length() > 1 && editor.getHighlightedRegion().isEmpty() && trimmed == editor.getText().trim())
        return {};

    return restriction.filterNewText (editor, newInput.length() < 2 ? newInput : trimmed);
}
