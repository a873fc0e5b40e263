#pragma once

#include "plugin/ui/dialogs/look/JuceDialogCustomLookAndFeel.h"
#include "plugin/ui/dialogs/look/JuceDialogProgressBar.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class SvgButton;

// The plug-in's message window: title, message, an optional progress bar and one wide dark button
// whose click only tells the owner; the owner decides when the window goes.
class AMAlertWindow : public juce::AlertWindow
{
public:
    AMAlertWindow (const juce::String& title, const juce::String& message, juce::Component* associated);
    ~AMAlertWindow() override;

    void setOnClose (std::function<void()> callback) { onClose = std::move (callback); }
    void setCloseButtonText (const juce::String& text);
    // Builds the body from the options; called once, before the window shows.
    void createButton();

    void resized() override;
    void visibilityChanged() override;
    float getDesktopScaleFactor() const override;
    bool keyPressed (const juce::KeyPress&) override;

    SvgButton* getCloseButton() const noexcept { return closeButton.get(); }
    JuceDialogProgressBar* getProgressBar() const noexcept { return progressBar.get(); }
    JuceDialogCustomLookAndFeel& getDialogLookAndFeel() noexcept { return lookAndFeel; }

    bool showCloseButton = true;
    bool closeOnReturn = true;
    bool showProgressBar = false;
    double progress = 0.0;
    float scale = 1.0f;

private:
    JuceDialogCustomLookAndFeel lookAndFeel;
    juce::Font regularFont, lightFont;
    std::unique_ptr<juce::Drawable> buttonImage, buttonImageOver;
    std::unique_ptr<SvgButton> closeButton;
    juce::String closeButtonText { "Close" };
    std::function<void()> onClose;
    std::unique_ptr<JuceDialogProgressBar> progressBar;
    std::unique_ptr<JuceDialogCustomLookAndFeelWhiteSpacerComponent> topSpacer, bottomSpacer;

    JUCE_DECLARE_WEAK_REFERENCEABLE (AMAlertWindow)
};
