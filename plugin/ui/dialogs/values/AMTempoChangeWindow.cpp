/*
 * Collects a tempo and a key and hands both to onSave when the user confirms. The field's callback
 * and the key list's onChange keep chosenTempo and chosenKey up to date, so saving only reads
 * those two members. initialTempo and initialKey merely fill the controls in createBody.
 */
#include "plugin/ui/dialogs/values/AMTempoChangeWindow.h"

#include "plugin/ui/dialogs/look/DialogNumber.h"

const char* const AMTempoChangeWindow::keyNames[12] = { "C", "C#", "D", "Eb", "E", "F", "F#", "G", "G#", "A", "Bb", "B" };

AMTempoChangeWindow::AMTempoChangeWindow (juce::Component* associated)
    : DialogFrame ("Set Source BPM and Key", "Specify the original tempo of the audio, then pick its key below.", associated,
                   "Cancel", "Save", true)
{
    onPrimaryClicked = [this] {
        if (onSave)
            onSave (chosenTempo, chosenKey);
    };
    onCancelClicked = [this] {
        if (onCancel)
            onCancel();
    };
}

AMTempoChangeWindow::~AMTempoChangeWindow()
{
    // The look-and-feel link and the body go first, while the members they refer to exist. The tap
    // pad needs no step, since a juce::Component leaves its parent when destroyed.
    if (keyBox != nullptr)
        keyBox->setLookAndFeel (nullptr);
    releaseBody();
}

void AMTempoChangeWindow::createBody()
{
    addSpacer();
    field = std::make_unique<DialogTextInput> (juce::String (initialTempo, 2), 320.0f, 30.0f, 0, 0,
                                               [this] (const juce::String& typed) {
                                                   // After 140, typing "0.5" or "abc" leaves 140 in
                                                   // place, while "9500" stores 9000.
                                                   const auto number = parseDialogNumber (typed);
                                                   if (number.ok && number.value >= 1.0)
                                                       chosenTempo = (float) juce::jmin (number.value, (double) maxTempo);
                                               },
                                               "Original Tempo (BPM)");
    field->setOnSubmit ([this] { triggerPrimary(); });
    addCustomComponent (field.get());

    keyBox = std::make_unique<juce::ComboBox> ("Source Key");
    for (int i = 0; i < 12; ++i)
        keyBox->addItem (keyNames[i], i + 1);
    // The double remainder brings any key into 0..11, negative ones included: -1 becomes 11 and
    // selects id 12, "B". The silent selection does not run onChange, so chosenKey is untouched.
    keyBox->setSelectedId (((initialKey % 12) + 12) % 12 + 1, juce::dontSendNotification);
    keyBox->setSize (400, 30);
    keyBox->setLookAndFeel (&comboLookAndFeel);
    keyBox->onChange = [this] { chosenKey = keyBox->getSelectedId() - 1; };
    addCustomComponent (keyBox.get());

    // Nothing links the pad to the field: its tempo is only shown, and counts once the user types
    // it.
    tapPad = std::make_unique<TapTempoButton> (getButtonFont());
    addAndMakeVisible (*tapPad);
}

void AMTempoChangeWindow::layOutBody (int h)
{
    if (field != nullptr)
        field->setTopLeftPosition (inputX, h - 170);
    if (tapPad != nullptr)
        tapPad->setBounds (365, h - 155, 100, 30);
    if (keyBox != nullptr)
        keyBox->setBounds (inputX, h - 100, 430, 30);
}
