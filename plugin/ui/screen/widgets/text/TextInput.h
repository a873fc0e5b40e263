#pragma once

#include "plugin/ui/screen/widgets/text/TextInputLookAndFeelTextbox.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The single-line text field of the interface: a label that turns into an editor when clicked.
// Every distinct text typed reaches the text callback once; Return (and, unless turned off, a
// commit by a click outside while a modal component is up) reaches the Return callback.
class TextInput : public juce::Label
{
public:
    using TextCallback = std::function<void (const juce::String&)>;

    TextInput (const juce::String& text, int width, int height, const juce::Font& font, float fontHeight, int x, int y,
               TextCallback onTextChanged);
    ~TextInput() override;

    void setText (const juce::String&);
    void setOnTextChanged (TextCallback callback) { onTextChanged = std::move (callback); }
    void setOnReturnKey (std::function<void()> callback) { onReturnKey = std::move (callback); }
    void setColours (juce::Colour background, juce::Colour outline, juce::Colour text);
    void setJustificationType (juce::Justification);
    void setTopLeft (int x, int y) { setTopLeftPosition (x, y); }
    void setMaximumLength (int length) { maximumLength = length; }
    void setRepeatPasteFilter (bool shouldFilter) { repeatPasteFilter = shouldFilter; }
    void setReturnOnOutsideClick (bool shouldRun) { returnOnOutsideClick = shouldRun; }
    void setFocusOutlineShown (bool shouldShow) { lookAndFeel.showFocusOutline = shouldShow; }
    // Controls that act on the typed text themselves (a confirm or a discard button): a click on
    // one reaches it while the editor is open, instead of committing the text first.
    void setClickThroughWhileEditing (juce::Array<juce::Component::SafePointer<juce::Component>> components)
    {
        clickThrough = std::move (components);
    }
    bool isFocusOutlineShown() const noexcept { return lookAndFeel.showFocusOutline; }

    juce::Colour getBackgroundColour() const noexcept { return background; }
    juce::Colour getOutlineColour() const noexcept { return outline; }
    juce::Colour getHoverOutlineColour() const noexcept { return hoverOutline; }
    // The outline the next paint draws.
    juce::Colour currentOutlineColour() const;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void inputAttemptWhenModal() override;
    bool canModalEventBeSentToComponent (const juce::Component* target) override;
    void textEditorTextChanged (juce::TextEditor&) override;
    void textEditorReturnKeyPressed (juce::TextEditor&) override;
    void textEditorEscapeKeyPressed (juce::TextEditor&) override;

protected:
    juce::TextEditor* createEditorComponent() override;
    void textWasEdited() override;
    void editorShown (juce::TextEditor*) override;

private:
    void handFocusToOwner();

    TextCallback onTextChanged;
    TextInputLookAndFeelTextbox lookAndFeel;
    juce::String lastNotifiedText;
    int maximumLength = 500;
    std::function<void()> onReturnKey;
    juce::Array<juce::Component::SafePointer<juce::Component>> clickThrough;
    bool returnOnOutsideClick = true;
    bool committingFromOutsideClick = false;
    bool repeatPasteFilter = false;
    juce::Colour background { 0xFFF4F4F4 }, outline { 0xFFDBDBDB }, hoverOutline { 0xFFDBDBDB }, textColour { 0xFF000000 };
    float cornerRadius = 2.0f;
    int textIndent = 5;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TextInput)
};
