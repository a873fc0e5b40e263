#pragma once

#include "plugin/ui/dialogs/DialogFrame.h"

#include <functional>

// A question before an operation that cannot be undone or that deletes files: Cancel and a main
// button that names the operation. No key answers it; only the two buttons do.
class AMConfirmDialog : public DialogFrame
{
public:
    AMConfirmDialog (const juce::String& title, const juce::String& message, const juce::String& confirmLabel,
                     juce::Component* associated, const juce::String& cancelLabel = "Cancel");

    // Called with true by the main button.
    std::function<void (bool confirmed)> onConfirm;
    std::function<void()> onCancel;
};

// Names a track by its letter, 'A' + its index; below 0 reads A and above 8 reads I.
juce::String trackLetter (int track);
