/*
 * Checks the text character by character first and converts it only once the whole of it fits the
 * pattern, so trailing letters or an exponent are refused before the conversion.
 */
#include "plugin/ui/dialogs/look/DialogNumber.h"

#include <cmath>

DialogNumber parseDialogNumber (const juce::String& text)
{
    // "1,234.5" becomes "1.234.5" and fails at its second point.
    const auto trimmed = text.trim().replaceCharacter (',', '.');
    if (trimmed.isEmpty())
        return {};

    auto p = trimmed.getCharPointer();
    if (*p == '+' || *p == '-')
        ++p;
    auto intDigits = 0, fractionDigits = 0;
    while (juce::CharacterFunctions::isDigit (*p))
    {
        ++p;
        ++intDigits;
    }
    if (! p.isEmpty())
    {
        if (*p != '.')
            return {};
        ++p;
        while (juce::CharacterFunctions::isDigit (*p))
        {
            ++p;
            ++fractionDigits;
        }
        if (fractionDigits == 0 || ! p.isEmpty())
            return {};
    }
    // ".5" passes here with one fraction digit, while a lone sign has no digits and fails.
    if (intDigits + fractionDigits == 0)
        return {};

    const auto value = trimmed.getDoubleValue();
    if (! std::isfinite (value))
        return {};
    return { value, true };
}
