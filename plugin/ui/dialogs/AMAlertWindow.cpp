/*
 * Builds a message window whose body is chosen by public flags. The owner sets flags and texts,
 * calls createButton(), then shows the window; the flags are read while building, and
 * closeOnReturn again on each key press. A click or a plain Return ends in the button's callback,
 * which calls onClose and leaves the window's lifetime to the owner.
 */
#include "plugin/ui/dialogs/AMAlertWindow.h"

#include "plugin/ui/dialogs/DialogFrame.h"
#include "plugin/ui/screen/widgets/EmbeddedFonts.h"
#include "plugin/ui/screen/widgets/buttons/ButtonFaces.h"
#include "plugin/ui/screen/widgets/buttons/SvgButton.h"

AMAlertWindow::AMAlertWindow (const juce::String& title, const juce::String& message, juce::Component* associated)
    : juce::AlertWindow (title, message, juce::MessageBoxIconType::NoIcon, associated),
      regularFont (EmbeddedFonts::font (EmbeddedFonts::sofiaSansRegular(), 14.0f)),
      lightFont (EmbeddedFonts::font (EmbeddedFonts::sofiaSansLight(), 14.0f)),
      buttonImage (makeAlertCloseGlyph()),
      buttonImageOver (makeAlertCloseGlyphOver())
{
    lookAndFeel.titleFont = regularFont;
    lookAndFeel.messageFont = lightFont;
}

AMAlertWindow::~AMAlertWindow()
{
    // The look and the custom components are members, destroyed before the AlertWindow base, so
    // both are detached while they still exist.
    setLookAndFeel (nullptr);
    removeAllChildren();
}

void AMAlertWindow::setCloseButtonText (const juce::String& newText)
{
    // Stored even without a button, so that createButton() picks it up later.
    closeButtonText = newText;
    if (closeButton != nullptr)
        closeButton->setLabelText (newText);
}

void AMAlertWindow::createButton()
{
    // AlertWindow stacks custom components in the order they are added, so this order is the
    // layout from top to bottom.
    topSpacer = std::make_unique<JuceDialogCustomLookAndFeelWhiteSpacerComponent>();
    addCustomComponent (topSpacer.get());
    if (showProgressBar)
    {
        progressBar = std::make_unique<JuceDialogProgressBar> (progress);
        addCustomComponent (progressBar.get());
        bottomSpacer = std::make_unique<JuceDialogCustomLookAndFeelWhiteSpacerComponent>();
        addCustomComponent (bottomSpacer.get());
    }
    if (showCloseButton)
    {
        // A click delivered after the window is deleted finds a null reference and does nothing.
        juce::WeakReference<AMAlertWindow> self (this);
        closeButton = std::make_unique<SvgButton> ("", closeButtonText, buttonImage.get(), lightFont, 14.0f, juce::Colour (0xFFFFFFFF),
                                                   0, 0, false,
                                                   [self] {
                                                       if (self != nullptr && self->onClose)
                                                           self->onClose();
                                                   },
                                                   0.0f);
        closeButton->setOverDrawable (buttonImageOver.get());
        closeButton->setOversampled (false);
        closeButton->setWantsKeyboardFocus (closeOnReturn);
        addCustomComponent (closeButton.get());
    }
}

void AMAlertWindow::resized()
{
    const auto w = juce::jmax (getWidth() - 2, 0), h = juce::jmax (getHeight() - 2, 0);
    // In a 402 x 200 window a 200 x 26 button lands at x = (400 - 200) / 2 = 100 and y = 198 + 1 -
    // 26 - 15 = 158.
    if (closeButton != nullptr)
        closeButton->setTopLeft ((int) ((w - closeButton->getWidth()) * 0.5), h + 1 - closeButton->getHeight() - 15);
    if (progressBar != nullptr)
        progressBar->setTopLeftPosition ((int) ((w - progressBar->getWidth()) * 0.5), progressBar->getY());
}

void AMAlertWindow::visibilityChanged()
{
    // AlertWindow positions custom components itself as they are added, so the placement is
    // applied again on showing.
    if (isVisible())
        resized();
}

float AMAlertWindow::getDesktopScaleFactor() const { return scale * juce::Desktop::getInstance().getGlobalScaleFactor(); }

bool AMAlertWindow::keyPressed (const juce::KeyPress& key)
{
    if (DialogFrame::isPlainReturn (key))
    {
        if (closeOnReturn && closeButton != nullptr && DialogFrame::canTrigger (*closeButton))
            closeButton->triggerClick();
        // Plain Return is consumed even when nothing was clicked; other keys, Escape among them,
        // go to AlertWindow.
        return true;
    }
    return juce::AlertWindow::keyPressed (key);
}
