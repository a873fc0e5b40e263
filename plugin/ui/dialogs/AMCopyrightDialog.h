/*
 * The window owns its text, view, looks, images and button, while AlertWindow only keeps pointers
 * to the components added to it. After construction the body is still empty: createComponents()
 * must run before showing, and onClose receives the click.
 */
#pragma once

#include "plugin/ui/dialogs/look/JuceDialogCodeEditorLookAndFeel.h"
#include "plugin/ui/dialogs/look/JuceDialogCustomLookAndFeel.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <functional>
#include <memory>

class SvgButton;

// The product's licence agreement in a read-only, scrollable text view with one Ok button.
class AMCopyrightDialog : public juce::AlertWindow
{
public:
    AMCopyrightDialog (const juce::String& title, const juce::String& message, juce::Component* associated);
    ~AMCopyrightDialog() override;

    // Call once per window: a second run would replace components that AlertWindow still lists.
    void createComponents();
    // Last step of createComponents(), not a separate call for the owner.
    void createButtons();

    void resized() override;
    void visibilityChanged() override;
    float getDesktopScaleFactor() const override;
    bool keyPressed (const juce::KeyPress&) override;

    // The agreement as it is compiled into the plug-in.
    static juce::String agreementText();

    juce::CodeEditorComponent& getTextView() noexcept { return textView; }
    const juce::CodeDocument& getDocument() const noexcept { return document; }
    SvgButton* getOkButton() const noexcept { return okButton.get(); }
    JuceDialogCustomLookAndFeel& getDialogLookAndFeel() noexcept { return lookAndFeel; }
    JuceDialogCodeEditorLookAndFeel& getTextViewLookAndFeel() noexcept { return textViewLookAndFeel; }

    float scale = 1.0f;
    // Looked up at click time, so it can be set after the button is built; when empty, a click
    // does nothing.
    std::function<void()> onClose;

private:
    JuceDialogCustomLookAndFeel lookAndFeel;
    JuceDialogCodeEditorLookAndFeel textViewLookAndFeel;
    juce::Font regularFont, lightFont;
    // Declared before okButton, which is given raw pointers to both, so they outlive it.
    std::unique_ptr<juce::Drawable> buttonImage, buttonImageOver;
    std::unique_ptr<SvgButton> okButton;
    juce::String okButtonText { "Ok" };
    // Must stay above textView, which refers to it from construction to destruction.
    juce::CodeDocument document;
    juce::CodeEditorComponent textView { document, nullptr };
    std::unique_ptr<JuceDialogCustomLookAndFeelWhiteSpacerComponent> topSpacer, bottomSpacer;

    JUCE_DECLARE_WEAK_REFERENCEABLE (AMCopyrightDialog)
};
