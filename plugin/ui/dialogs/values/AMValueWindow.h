#pragma once

#include "plugin/ui/dialogs/DialogFrame.h"
#include "plugin/ui/dialogs/look/DialogTextInput.h"

#include <functional>
#include <memory>

// One line under the tempo adjustment's field that says what the track's automatic rounding will
// make of the typed value.
class TempoAdjustPreviewLabel : public juce::Component
{
public:
    explicit TempoAdjustPreviewLabel (const juce::Font& font);
    void paint (juce::Graphics&) override;

    juce::String text;
    juce::Font font;
};

// The six one-number windows: a saved chop's speed, pitch and tempo offsets and the track's speed,
// pitch and tempo adjustment. Typed numbers are clamped into the value's range; other text keeps
// the value accepted before.
class AMValueWindow : public DialogFrame
{
public:
    enum class Kind
    {
        chopSpeed,
        chopPitch,
        chopTempoAdjust,
        trackSpeed,
        trackPitch,
        trackTempoAdjust
    };

    struct Spec
    {
        const char* title;
        const char* message;
        const char* caption;
        int decimals;
        float minimum, maximum;
        int fieldFromBottom;
    };

    static const Spec& specOf (Kind) noexcept;

    AMValueWindow (Kind kind, juce::Component* associated);
    ~AMValueWindow() override;

    // The preview line's text for the chosen value, when that line is shown.
    void refreshPreview();

    DialogTextInput* getField() const noexcept { return field.get(); }
    TempoAdjustPreviewLabel* getPreview() const noexcept { return preview.get(); }
    Kind getKind() const noexcept { return kind; }

    float initialValue = 0.0f;
    float chosenValue = 0.0f;
    std::function<void (float)> onSave;
    std::function<void()> onCancel;
    std::function<juce::String (float adjustment)> previewText;

private:
    void createBody() override;
    void layOutBody (int h) override;
    void applyText (const juce::String& typed);

    Kind kind;
    const Spec& spec;
    std::unique_ptr<DialogTextInput> field;
    std::unique_ptr<TempoAdjustPreviewLabel> preview;
};
