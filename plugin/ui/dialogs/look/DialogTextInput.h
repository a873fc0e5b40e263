#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The text box of the value dialogs' fields: the label drawn inside a frame, its caption above.
class DialogInputBoxLookAndFeel : public juce::LookAndFeel_V4
{
public:
    DialogInputBoxLookAndFeel();

    void drawLabel (juce::Graphics&, juce::Label&) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    juce::Font getLabelFont (juce::Label&) override { return font.withHeight (14.0f); }

    int inset = 5;
    float captionHeight = 15.0f;
    juce::Font font { 14.0f };
};

// A captioned, click-to-edit text field. It reports every distinct text while the user types, and
// Return passes on to the next visible, enabled field of the same dialog or, in the last one, runs
// the submit action.
class DialogTextInput : public juce::Label
{
public:
    static constexpr int captionHeight = 15;
    static constexpr int maxLength = 500;

    DialogTextInput (juce::String text, float boxWidth, float boxHeight, int x, int y,
                     std::function<void (const juce::String&)> onTextChanged, juce::String caption);
    ~DialogTextInput() override;

    void setOnSubmit (std::function<void()> callback) { onSubmit = std::move (callback); }

    void paint (juce::Graphics&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void inputAttemptWhenModal() override;

    const juce::String& getLastReportedText() const noexcept { return lastReportedText; }

protected:
    juce::TextEditor* createEditorComponent() override;
    void textWasEdited() override;
    void textEditorTextChanged (juce::TextEditor&) override;
    void textEditorReturnKeyPressed (juce::TextEditor&) override;
    void textEditorEscapeKeyPressed (juce::TextEditor&) override;

private:
    void report (const juce::String& text);
    DialogTextInput* findNextInput() const;

    juce::String caption;
    juce::Font captionFont { 14.0f };
    float boxWidth, boxHeight;
    std::function<void (const juce::String&)> onTextChanged;
    std::function<void()> onSubmit;
    juce::String lastReportedText;
    bool modalCommitInProgress = false;
    DialogInputBoxLookAndFeel lookAndFeel;

    JUCE_DECLARE_WEAK_REFERENCEABLE (DialogTextInput)
};
