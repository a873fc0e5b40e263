#pragma once

#include <juce_core/juce_core.h>

// A number as the dialogs read it from typed text.
struct DialogNumber
{
    double value = 0.0;
    bool ok = false;
};

// One rule for every number field: white space trimmed, a comma read as the decimal point, an
// optional sign, digits and an optional fraction of at least one digit, nothing else. Texts that
// are not written that way, and numbers too large to hold, are not numbers.
DialogNumber parseDialogNumber (const juce::String& text);
