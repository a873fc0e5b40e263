/*
 * Turns a typed tempo and a chosen length into one onPlaceFrame call. createBody makes the two
 * inputs, whose callbacks write targetTempo and lengthBeats while the user edits; the primary
 * button or the field's submit then sends them on. makeMessage is static and works out the
 * starting tempo and its explanation without a window.
 */
#include "plugin/ui/dialogs/values/AMFixChopLengthWindow.h"

#include "plugin/ui/waveform/MusicalLength.h"

#include <cmath>

AMFixChopLengthWindow::AMFixChopLengthWindow (const juce::String& message, juce::Component* associated)
    : DialogFrame ("Fixed Length Frame", message, associated, "Cancel", "Place Frame", true)
{
    // The owner's callback is tested at the click, so it can be set after construction; lengthBox
    // is null until createBody has run.
    onPrimaryClicked = [this] {
        if (onPlaceFrame && lengthBox != nullptr)
            onPlaceFrame (targetTempo, lengthBeats, lengthBox->getSelectedId() - 1);
    };
    onCancelClicked = [this] {
        if (onCancel)
            onCancel();
    };
}

AMFixChopLengthWindow::~AMFixChopLengthWindow()
{
    // The box points at comboLookAndFeel and the body was given raw pointers to both inputs, so
    // both links are cut while the members still exist.
    if (lengthBox != nullptr)
        lengthBox->setLookAndFeel (nullptr);
    releaseBody();
}

juce::String AMFixChopLengthWindow::makeMessage (int track, float original, float adjustment, float speed, float& tempo)
{
    const auto known = track >= 0 && track <= 8;
    // Twelve semitones double the factor: 100 bpm at speed 12 with adjustment -5 gives 2 * 100 - 5
    // = 195.
    const auto factor = known ? std::pow (2.0f, speed / 12.0f) : 1.0f;
    tempo = known ? factor * original + adjustment : 120.0f;
    auto breakdown = known;
    // The negated range test also catches NaN. 160 bpm at speed 12 gives 320, so the tempo becomes
    // 120 and the breakdown is dropped.
    if (! (tempo >= minTempo && tempo <= maxTempo))
    {
        tempo = 120.0f;
        breakdown = false;
    }
    auto message = "The frame size will be calculated relative to the current track\ntempo " + juce::String (tempo, 2);
    if (breakdown)
        message += " (" + juce::String (original, 2) + " bpm * " + juce::String (factor, 3) + " speed" + (adjustment < 0.0f ? " - " : " + ")
                   + juce::String (std::abs (adjustment), 2) + " bpm adj)";
    return message + ".";
}

void AMFixChopLengthWindow::createBody()
{
    addSpacer();
    field = std::make_unique<DialogTextInput> (juce::String (initialTempo, 2), 430.0f, 30.0f, 0, 0,
                                               [this] (const juce::String& typed) {
                                                   // "999" gives 300; "abc" reads as 0 and gives 20.
                                                   targetTempo = juce::jlimit (minTempo, maxTempo, typed.getFloatValue());
                                               },
                                               "Target Tempo (BPM)");
    field->setOnSubmit ([this] { triggerPrimary(); });
    addCustomComponent (field.get());

    lengthBox = std::make_unique<juce::ComboBox> ("Chop Length");
    auto selected = 6;
    auto found = false;
    for (const auto& row : MusicalLength::table())
    {
        // A ComboBox reserves id 0 for no selection, so table ids are shifted up by one here and
        // back down wherever the selection is read.
        lengthBox->addItem (row.menuLabel, row.id + 1);
        if (! found && juce::approximatelyEqual ((float) row.beats, lengthBeats))
        {
            selected = row.id + 1;
            found = true;
        }
    }
    lengthBox->setSelectedId (selected, juce::dontSendNotification);
    lengthBox->setSize (430, 30);
    lengthBox->setLookAndFeel (&comboLookAndFeel);
    lengthBox->onChange = [this] { lengthBeats = (float) findMusicalLength (lengthBox->getSelectedId() - 1).beats; };
    addCustomComponent (lengthBox.get());
}

void AMFixChopLengthWindow::layOutBody (int h)
{
    if (lengthBox != nullptr)
        lengthBox->setBounds (inputX, h - 100, 430, 30);
    if (field != nullptr)
        field->setTopLeftPosition (inputX, h - 170);
}
