#pragma once

#include "plugin/ui/dialogs/DialogFrame.h"
#include "plugin/ui/dialogs/look/CustomComboBoxLookAndFeel.h"
#include "plugin/ui/dialogs/look/DialogTextInput.h"
#include "plugin/ui/dialogs/values/TapTempoButton.h"

#include <functional>
#include <memory>

// Asks for the active track's original tempo and key, with a tap pad to measure a tempo. A typed
// tempo below 1, or text that is not a number, keeps the tempo accepted before; above 9000 is 9000.
class AMTempoChangeWindow : public DialogFrame
{
public:
    static constexpr float maxTempo = 9000.0f;
    static const char* const keyNames[12];

    explicit AMTempoChangeWindow (juce::Component* associated);
    ~AMTempoChangeWindow() override;

    DialogTextInput* getField() const noexcept { return field.get(); }
    juce::ComboBox* getKeyBox() const noexcept { return keyBox.get(); }
    TapTempoButton* getTapPad() const noexcept { return tapPad.get(); }

    float initialTempo = 120.0f, chosenTempo = 120.0f;
    int initialKey = 0, chosenKey = 0;
    std::function<void (float tempo, int key)> onSave;
    std::function<void()> onCancel;

private:
    void createBody() override;
    void layOutBody (int h) override;

    CustomComboBoxLookAndFeel comboLookAndFeel;
    std::unique_ptr<DialogTextInput> field;
    std::unique_ptr<juce::ComboBox> keyBox;
    std::unique_ptr<TapTempoButton> tapPad;
};
