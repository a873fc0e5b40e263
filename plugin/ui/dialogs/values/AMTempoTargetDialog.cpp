/*
 * Collects a target tempo and the way to reach it, and passes both to onSave. The field's callback
 * stores each edit in chosenTarget, whereas the mode is read from its list only when the user
 * saves. Cancelling calls onCancel and passes no values.
 */
#include "plugin/ui/dialogs/values/AMTempoTargetDialog.h"

#include "plugin/ui/dialogs/look/DialogNumber.h"

AMTempoTargetDialog::AMTempoTargetDialog (juce::Component* associated)
    : DialogFrame ("Target Tempo", "Specify the desired tempo, the speed will be modified automatically.", associated, "Cancel",
                   "Save", true)
{
    onPrimaryClicked = [this] {
        // Id 1 is the redo-speed entry; any other selection, or a list not yet built, counts as
        // tempo only.
        if (onSave)
            onSave (chosenTarget, modeBox != nullptr && modeBox->getSelectedId() == 1 ? redoSpeedMode : tempoOnlyMode);
    };
    onCancelClicked = [this] {
        if (onCancel)
            onCancel();
    };
}

AMTempoTargetDialog::~AMTempoTargetDialog()
{
    // The list must let go of comboLookAndFeel, and the body of both inputs, before this class's
    // members are destroyed.
    if (modeBox != nullptr)
        modeBox->setLookAndFeel (nullptr);
    releaseBody();
}

void AMTempoTargetDialog::createBody()
{
    addSpacer();
    field = std::make_unique<DialogTextInput> (juce::String (initialTarget, 2), 430.0f, 30.0f, 0, 0,
                                               [this] (const juce::String& typed) {
                                                   const auto number = parseDialogNumber (typed);
                                                   // Each edit is judged alone: with an initial 120,
                                                   // typing 140 and then "abc" gives 120, not 140.
                                                   // "9500" gives 9000.
                                                   chosenTarget = number.ok && number.value >= 1.0 ? (float) juce::jmin (number.value, 9000.0)
                                                                                                   : initialTarget;
                                               },
                                               "Target Tempo (BPM)");
    field->setOnSubmit ([this] { triggerPrimary(); });
    addCustomComponent (field.get());

    modeBox = std::make_unique<juce::ComboBox> ("Adjustment Mode");
    modeBox->addItem ("Redo Speed (Tempo and Pitch)", 1);
    modeBox->addItem ("Adjust Tempo Only (Keep Pitch the Same)", 2);
    // Each opening starts on redo speed; the last choice is not remembered.
    modeBox->setSelectedId (1, juce::dontSendNotification);
    modeBox->setSize (430, 30);
    modeBox->setLookAndFeel (&comboLookAndFeel);
    addCustomComponent (modeBox.get());
}

void AMTempoTargetDialog::layOutBody (int h)
{
    // The list sits 55 above the field, although createBody adds the field first.
    if (modeBox != nullptr)
        modeBox->setBounds (inputX, h - 170, 430, 30);
    if (field != nullptr)
        field->setTopLeftPosition (inputX, h - 115);
}
