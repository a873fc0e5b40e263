/*
 * Forwards the frame's two button clicks to onConfirm and onCancel. Both are looked up at click
 * time, so they can be set after construction, and an unset one does nothing.
 */
#include "plugin/ui/dialogs/confirm/AMConfirmDialog.h"

AMConfirmDialog::AMConfirmDialog (const juce::String& title, const juce::String& message, const juce::String& confirmLabel,
                                  juce::Component* associated, const juce::String& cancelLabel)
    : DialogFrame (title, message, associated, cancelLabel, confirmLabel, false)
{
    onPrimaryClicked = [this] {
        if (onConfirm)
            onConfirm (true);
    };
    onCancelClicked = [this] {
        if (onCancel)
            onCancel();
    };
}

juce::String trackLetter (int track) { return juce::String::charToString ((juce::juce_wchar) ('A' + juce::jlimit (0, 8, track))); }
