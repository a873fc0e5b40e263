/*
 * Keeps the typed name in presetName through the field's callback, so Save hands over the member
 * and does not read the field. An empty name is passed on too.
 */
#include "plugin/ui/dialogs/confirm/AMSavePresetDialog.h"

AMSavePresetDialog::AMSavePresetDialog (juce::Component* associated)
    : DialogFrame ("Save Preset", "Specify the name of the preset.", associated, "Cancel", "Save", true)
{
    onPrimaryClicked = [this] {
        if (onSave)
            onSave (presetName);
    };
    onCancelClicked = [this] {
        if (onCancel)
            onCancel();
    };
}

AMSavePresetDialog::~AMSavePresetDialog() { releaseBody(); }

void AMSavePresetDialog::createBody()
{
    addSpacer();
    field = std::make_unique<DialogTextInput> (presetName, 430.0f, 30.0f, 0, 0, [this] (const juce::String& typed) { presetName = typed; },
                                               "Preset Name");
    // Submitting from the field takes the same path as the Save button.
    field->setOnSubmit ([this] { triggerPrimary(); });
    addCustomComponent (field.get());
}

void AMSavePresetDialog::layOutBody (int h)
{
    // The field exists only once createBody has run.
    if (field != nullptr)
        field->setTopLeftPosition (inputX, h - 115);
}
