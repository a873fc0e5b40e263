#pragma once

#include "plugin/ui/dialogs/DialogFrame.h"
#include "plugin/ui/dialogs/look/CustomComboBoxLookAndFeel.h"
#include "plugin/ui/dialogs/look/DialogTextInput.h"

#include <functional>
#include <memory>

// Asks for the tempo the active track should play at, reached by redoing its speed or by its
// tempo adjustment alone. A target below 1, or text that is not a number, falls back to the
// tempo the track had when the dialog opened.
class AMTempoTargetDialog : public DialogFrame
{
public:
    static constexpr const char* redoSpeedMode = "redoSpeed";
    static constexpr const char* tempoOnlyMode = "tempoOnly";

    explicit AMTempoTargetDialog (juce::Component* associated);
    ~AMTempoTargetDialog() override;

    DialogTextInput* getField() const noexcept { return field.get(); }
    juce::ComboBox* getModeBox() const noexcept { return modeBox.get(); }

    float initialTarget = 120.0f, chosenTarget = 120.0f;
    std::function<void (float target, const juce::String& mode)> onSave;
    std::function<void()> onCancel;

private:
    void createBody() override;
    void layOutBody (int h) override;

    CustomComboBoxLookAndFeel comboLookAndFeel;
    std::unique_ptr<DialogTextInput> field;
    std::unique_ptr<juce::ComboBox> modeBox;
};
