#pragma once

#include "plugin/ui/dialogs/DialogFrame.h"
#include "plugin/ui/dialogs/look/DialogTextInput.h"

#include <functional>
#include <memory>

// Asks for the name under which the session is saved as a user preset. The name goes to the
// editor as typed; cleaning it up is the editor's.
class AMSavePresetDialog : public DialogFrame
{
public:
    explicit AMSavePresetDialog (juce::Component* associated);
    ~AMSavePresetDialog() override;

    DialogTextInput* getField() const noexcept { return field.get(); }

    juce::String presetName;
    std::function<void (const juce::String& name)> onSave;
    std::function<void()> onCancel;

private:
    void createBody() override;
    void layOutBody (int h) override;

    std::unique_ptr<DialogTextInput> field;
};
