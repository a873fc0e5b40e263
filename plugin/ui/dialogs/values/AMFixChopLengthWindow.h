#pragma once

#include "plugin/ui/dialogs/DialogFrame.h"
#include "plugin/ui/dialogs/look/CustomComboBoxLookAndFeel.h"
#include "plugin/ui/dialogs/look/DialogTextInput.h"

#include <functional>
#include <memory>

// Asks for a tempo and a musical length and has the editor frame that length on the track. Any
// text gives a tempo in 20..300: its leading number, clamped.
class AMFixChopLengthWindow : public DialogFrame
{
public:
    static constexpr float minTempo = 20.0f, maxTempo = 300.0f;

    AMFixChopLengthWindow (const juce::String& message, juce::Component* associated);
    ~AMFixChopLengthWindow() override;

    // The tempo of the current track as the message explains it: 120 for a track outside 0..8 or
    // a tempo outside 20..300, without the breakdown then.
    static juce::String makeMessage (int track, float originalTempo, float tempoAdjustment, float speedSemitones, float& tempo);

    DialogTextInput* getField() const noexcept { return field.get(); }
    juce::ComboBox* getLengthBox() const noexcept { return lengthBox.get(); }

    float initialTempo = 120.0f, targetTempo = 120.0f, lengthBeats = 4.0f;
    std::function<void (float bpm, float beats, int lengthIndex)> onPlaceFrame;
    std::function<void()> onCancel;

private:
    void createBody() override;
    void layOutBody (int h) override;

    CustomComboBoxLookAndFeel comboLookAndFeel;
    std::unique_ptr<DialogTextInput> field;
    std::unique_ptr<juce::ComboBox> lengthBox;
};
