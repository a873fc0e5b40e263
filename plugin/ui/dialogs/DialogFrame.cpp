/*
 * Provides the shared skeleton of a question window, with a body supplied by subclasses through
 * createBody() and layOutBody(). createComponents() builds body and buttons once, resized() forces
 * the fixed width and places the buttons before the body, and clicks go out through
 * onCancelClicked and onPrimaryClicked. Return takes the same route as a click on the main button,
 * so the owner sees a single kind of event.
 */
#include "plugin/ui/dialogs/DialogFrame.h"

#include "plugin/ui/screen/widgets/EmbeddedFonts.h"
#include "plugin/ui/screen/widgets/buttons/ButtonFaces.h"
#include "plugin/ui/screen/widgets/buttons/SvgButton.h"

namespace
{
// Plain button background without a glyph; the border exists for the white face, while the black
// one gets a transparent outline of zero width.
std::unique_ptr<juce::Drawable> face (juce::Colour fill, bool bordered)
{
    return makeCloseGlyph ((float) DialogFrame::buttonWidth, (float) DialogFrame::buttonHeight, 2.0f, fill,
                           bordered ? juce::Colour (0xFF000000) : juce::Colours::transparentBlack, bordered ? 1.0f : 0.0f,
                           nullptr, 0.0f, 0.0f);
}
} // namespace

DialogFrame::DialogFrame (const juce::String& title, const juce::String& message, juce::Component* associated,
                          const juce::String& cancel, const juce::String& primary, bool returnPresses)
    : juce::AlertWindow (title, message, juce::MessageBoxIconType::NoIcon, associated),
      buttonFont (EmbeddedFonts::font (EmbeddedFonts::sofiaSansLight(), 14.0f)),
      primaryImage (face (juce::Colour (0xFF000000), false)),
      primaryImageOver (face (hoverTint (juce::Colour (0xFF000000)), false)),
      cancelImage (face (juce::Colour (0xFFFFFFFF), true)),
      cancelImageOver (face (hoverTint (juce::Colour (0xFFFFFFFF)), true)),
      messageText (message),
      cancelText (cancel),
      primaryText (primary),
      returnPressesPrimary (returnPresses)
{
}

DialogFrame::~DialogFrame()
{
    setLookAndFeel (nullptr);
    removeAllChildren();
}

// For a subclass's destructor, while its body components still exist; ~DialogFrame() runs after
// they are gone. Repeating the two calls there is harmless.
void DialogFrame::releaseBody()
{
    setLookAndFeel (nullptr);
    removeAllChildren();
}

// There is one spacer slot, so a body calls this at most once; a second call would delete a
// component AlertWindow still lists.
void DialogFrame::addSpacer()
{
    spacer = std::make_unique<JuceDialogCustomLookAndFeelWhiteSpacerComponent>();
    addCustomComponent (spacer.get());
}

// Kept out of the constructor because createBody() is virtual, and a call from there would reach
// the empty base version instead of the subclass's.
void DialogFrame::createComponents()
{
    createBody();
    createButtons();
}

void DialogFrame::createButtons()
{
    juce::WeakReference<DialogFrame> self (this);
    const auto make = [this] (const juce::String& label, const juce::Drawable& normal, const juce::Drawable& over, juce::Colour colour,
                              std::function<void()> action) {
        // The button gets plain pointers to the images, which are declared before the buttons and
        // therefore destroyed after them.
        auto button = std::make_unique<SvgButton> ("", label, &normal, buttonFont, 14.0f, colour, 0, 0, false, std::move (action), 0.0f);
        button->setOverDrawable (&over);
        button->setOversampled (false);
        // Keys answer through the window's own rule, never through a focused button.
        button->setWantsKeyboardFocus (false);
        return button;
    };
    if (cancelText.isNotEmpty())
    {
        cancelButton = make (cancelText, *cancelImage, *cancelImageOver, juce::Colour (0xFF000000), [self] {
            if (self != nullptr && self->onCancelClicked)
                self->onCancelClicked();
        });
        addCustomComponent (cancelButton.get());
    }
    // The label is read here; setPrimaryText() changes the stored string and does not touch a
    // button already built.
    primaryButton = make (primaryText, *primaryImage, *primaryImageOver, juce::Colour (0xFFFFFFFF), [self] {
        if (self != nullptr && self->onPrimaryClicked)
            self->onPrimaryClicked();
    });
    addCustomComponent (primaryButton.get());
}

void DialogFrame::resized()
{
    if (getWidth() != width)
    {
        // The nested resized() triggered by setSize() sees the right width and does the layout, so
        // this pass stops.
        setSize (width, getHeight());
        return;
    }
    const auto h = getHeight();
    if (primaryButton != nullptr)
    {
        if (cancelButton != nullptr)
        {
            // Centres the pair with a 10 px gap: two 211 px buttons give x = (500 - 432) / 2 = 34,
            // and the main button starts at 34 + 211 + 10 = 255.
            const auto x = (width - (cancelButton->getWidth() + 10 + primaryButton->getWidth())) / 2;
            cancelButton->setTopLeft (x, h - cancelButton->getHeight() - 15);
            primaryButton->setTopLeft (x + cancelButton->getWidth() + 10, h - cancelButton->getHeight() - 15);
        }
        else
        {
            primaryButton->setTopLeft ((width - primaryButton->getWidth()) / 2, h - primaryButton->getHeight() - 15);
        }
    }
    // Adding a custom component can resize the window, so this may run while the body is only
    // partly built; overrides must cope with that.
    layOutBody (h);
}

void DialogFrame::visibilityChanged()
{
    if (isVisible())
        resized();
}

float DialogFrame::getDesktopScaleFactor() const { return scale * juce::Desktop::getInstance().getGlobalScaleFactor(); }

bool DialogFrame::isPlainReturn (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    // Return with Shift, Ctrl or Alt does not count and is left to AlertWindow.
    return key.getKeyCode() == juce::KeyPress::returnKey && ! mods.isShiftDown() && ! mods.isCtrlDown() && ! mods.isAltDown();
}

bool DialogFrame::canTrigger (const juce::Component& button)
{
    // isVisible() is the button's own flag and does not tell whether the window is on screen. A
    // button without a parent is judged by its own state.
    return button.isVisible() && button.isEnabled() && (button.getParentComponent() == nullptr || button.getParentComponent()->isEnabled());
}

void DialogFrame::triggerPrimary()
{
    // Does nothing before createButtons() has run.
    if (primaryButton != nullptr && canTrigger (*primaryButton))
        primaryButton->triggerClick();
}

bool DialogFrame::keyPressed (const juce::KeyPress& key)
{
    if (returnPressesPrimary && isPlainReturn (key))
    {
        triggerPrimary();
        // Consumed even if the main button could not be triggered, so AlertWindow does not act on
        // that Return.
        return true;
    }
    return juce::AlertWindow::keyPressed (key);
}
