#pragma once

#include "plugin/ui/dialogs/look/JuceDialogCustomLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class SvgButton;

// What every question window of the plug-in shares: a 500 px wide alert with the dialog look, a
// light Cancel button and a dark main button side by side at the bottom, the interface scale, and
// (when asked) Return as the main button. The window never closes itself: its buttons call the
// owner, who lowers the request and so makes the dialogs section delete it.
class DialogFrame : public juce::AlertWindow
{
public:
    static constexpr int width = 500;
    static constexpr int buttonWidth = 211;
    static constexpr int buttonHeight = 26;
    static constexpr int inputX = 35;

    // An empty cancel text makes a window with the main button alone.
    DialogFrame (const juce::String& title, const juce::String& message, juce::Component* associated,
                 const juce::String& cancelText, const juce::String& primaryText, bool returnPressesPrimary);
    ~DialogFrame() override;

    // The body's components, then the buttons; the show sequence calls it once.
    void createComponents();
    void createButtons();

    void resized() override;
    void visibilityChanged() override;
    float getDesktopScaleFactor() const override;
    bool keyPressed (const juce::KeyPress&) override;

    // A click of the main button, posted as a click would be, when it can be clicked.
    void triggerPrimary();

    SvgButton* getCancelButton() const noexcept { return cancelButton.get(); }
    SvgButton* getPrimaryButton() const noexcept { return primaryButton.get(); }
    const juce::String& getPrimaryText() const noexcept { return primaryText; }
    const juce::String& getMessageText() const noexcept { return messageText; }
    void setPrimaryText (const juce::String& newText) { primaryText = newText; }
    JuceDialogCustomLookAndFeel& getDialogLookAndFeel() noexcept { return lookAndFeel; }
    const juce::Font& getButtonFont() const noexcept { return buttonFont; }

    static bool isPlainReturn (const juce::KeyPress&);
    static bool canTrigger (const juce::Component&);

    float scale = 1.0f;
    std::function<void()> onPrimaryClicked;
    std::function<void()> onCancelClicked;

protected:
    // The dialog's own inputs, in order, added as custom components.
    virtual void createBody() {}
    // Places the body once the width and the buttons are set; h is the window's height.
    virtual void layOutBody (int /*h*/) {}
    // Detaches look-and-feels the body set on its children; the base's destructor is too late.
    void releaseBody();

    void addSpacer();

private:
    JuceDialogCustomLookAndFeel lookAndFeel;
    juce::Font buttonFont;
    std::unique_ptr<juce::Drawable> primaryImage, primaryImageOver, cancelImage, cancelImageOver;
    juce::String messageText, cancelText, primaryText;
    bool returnPressesPrimary;
    std::unique_ptr<JuceDialogCustomLookAndFeelWhiteSpacerComponent> spacer;
    std::unique_ptr<SvgButton> cancelButton, primaryButton;

    JUCE_DECLARE_WEAK_REFERENCEABLE (DialogFrame)
};
