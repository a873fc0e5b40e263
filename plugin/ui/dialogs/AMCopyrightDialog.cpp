/*
 * Shows a long text compiled into the binary inside an alert of fixed width. createComponents()
 * loads the text into the document, adds the view between two spacers and finishes with the
 * button; resized() then replaces AlertWindow's placement of view and button with fixed positions.
 * The button and plain Return both lead to onClose, and the window does not close itself there.
 */
#include "plugin/ui/dialogs/AMCopyrightDialog.h"

#include "plugin/ui/dialogs/DialogFrame.h"
#include "plugin/ui/screen/widgets/EmbeddedFonts.h"
#include "plugin/ui/screen/widgets/buttons/ButtonFaces.h"
#include "plugin/ui/screen/widgets/buttons/SvgButton.h"

#include <KorvoAssets.h>

AMCopyrightDialog::AMCopyrightDialog (const juce::String& title, const juce::String& message, juce::Component* associated)
    : juce::AlertWindow (title, message, juce::MessageBoxIconType::NoIcon, associated),
      regularFont (EmbeddedFonts::font (EmbeddedFonts::sofiaSansRegular(), 14.0f)),
      lightFont (EmbeddedFonts::font (EmbeddedFonts::sofiaSansLight(), 14.0f)),
      buttonImage (makeAlertCloseGlyph()),
      buttonImageOver (makeAlertCloseGlyphOver())
{
}

AMCopyrightDialog::~AMCopyrightDialog()
{
    setLookAndFeel (nullptr);
    // Clearing the window's look leaves a look set directly on a child in place, so the text view
    // is released separately.
    textView.setLookAndFeel (nullptr);
    removeAllChildren();
}

juce::String AMCopyrightDialog::agreementText()
{
    // The explicit size bounds the read, and decoding as UTF-8 keeps characters outside ASCII
    // intact.
    return juce::String::fromUTF8 (KorvoAssets::EULA_txt, KorvoAssets::EULA_txtSize);
}

void AMCopyrightDialog::createComponents()
{
    topSpacer = std::make_unique<JuceDialogCustomLookAndFeelWhiteSpacerComponent>();
    addCustomComponent (topSpacer.get());

    textView.setReadOnly (true);
    textView.setFont (regularFont);
    document.replaceAllContent (agreementText());
    // Forgets the loading of the text as an undoable step.
    document.clearUndoHistory();
    textView.setColour (juce::CodeEditorComponent::backgroundColourId, juce::Colour (0xFFFFFFFF));
    textView.setLineNumbersShown (false);
    textView.setScrollbarThickness (10);
    // The size must be set before adding, because AlertWindow works out its own height from the
    // sizes of its custom components.
    textView.setSize (410, 150);
    addCustomComponent (&textView);

    bottomSpacer = std::make_unique<JuceDialogCustomLookAndFeelWhiteSpacerComponent>();
    addCustomComponent (bottomSpacer.get());
    createButtons();
}

void AMCopyrightDialog::createButtons()
{
    // The callback may outlive the window, so it checks the weak reference before reading onClose.
    juce::WeakReference<AMCopyrightDialog> self (this);
    okButton = std::make_unique<SvgButton> ("", okButtonText, buttonImage.get(), lightFont, 14.0f, juce::Colour (0xFFFFFFFF), 0, 0, false,
                                            [self] {
                                                if (self != nullptr && self->onClose)
                                                    self->onClose();
                                            },
                                            0.0f);
    okButton->setOverDrawable (buttonImageOver.get());
    okButton->setOversampled (false);
    okButton->setWantsKeyboardFocus (false);
    addCustomComponent (okButton.get());
}

void AMCopyrightDialog::resized()
{
    if (getWidth() != DialogFrame::width)
    {
        // AlertWindow picks its width from its content. setSize() calls resized() again with the
        // fixed width, and that nested call does the placing, so this one returns.
        setSize (DialogFrame::width, getHeight());
        return;
    }
    // At a width of 500 this gives 500 - 20 - 70 = 410, the width set in createComponents(),
    // leaving 35 px to the left of the view.
    textView.setBounds (35, 90, juce::jmax (getWidth() - 20, 0) - 70, 150);
    if (okButton != nullptr)
        okButton->setTopLeft ((getWidth() - okButton->getWidth()) / 2, getHeight() - okButton->getHeight() - 15);
}

void AMCopyrightDialog::visibilityChanged()
{
    if (isVisible())
        resized();
}

float AMCopyrightDialog::getDesktopScaleFactor() const { return scale * juce::Desktop::getInstance().getGlobalScaleFactor(); }

bool AMCopyrightDialog::keyPressed (const juce::KeyPress& key)
{
    if (DialogFrame::isPlainReturn (key))
    {
        if (okButton != nullptr && DialogFrame::canTrigger (*okButton))
            okButton->triggerClick();
        // Return stops here even if the button is missing or disabled.
        return true;
    }
    return juce::AlertWindow::keyPressed (key);
}
