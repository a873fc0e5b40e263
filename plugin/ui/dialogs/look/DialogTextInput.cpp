/*
 * Runs a label that turns into a text editor when clicked, paints its caption and frame, and
 * passes its text to a callback. Typing, and Escape's return to the earlier text, go through
 * report, which drops repeats. Return commits the edit, then opens a later sibling field or
 * submits. The label also commits through its Return handler when a loss of focus or a modal click
 * ends the edit, so a shared flag tells those commits from a real key press. Callbacks may destroy
 * the field, so handlers hold a weak reference and test it before touching members again.
 */
#include "plugin/ui/dialogs/look/DialogTextInput.h"

namespace
{
const juce::Colour black (0xFF000000);
} // namespace

DialogInputBoxLookAndFeel::DialogInputBoxLookAndFeel()
{
    setColour (juce::Label::textColourId, black);
    setColour (juce::TextEditor::textColourId, black);
}

void DialogInputBoxLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    g.setColour (black);
    g.setFont (font.withHeight (14.0f));
    if (auto* editor = label.getCurrentTextEditor())
    {
        editor->setBounds (0, (int) (captionHeight + 3.75f), label.getWidth(), label.getHeight() - (int) captionHeight);
        editor->applyFontToAllText (font.withHeight (14.0f));
        editor->setColour (juce::CaretComponent::caretColourId, black);
        editor->setColour (juce::TextEditor::textColourId, black);
        editor->setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x00000000));
        editor->setColour (juce::TextEditor::outlineColourId, juce::Colour (0x00000000));
        editor->setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0x00000000));
        editor->setColour (juce::TextEditor::highlightedTextColourId, black);
        editor->setColour (juce::TextEditor::highlightColourId, juce::Colour (0xFFADD8E6));
        // The open editor draws the text itself; drawing the label's too would show it twice.
        return;
    }
    const auto c = juce::jmin (label.getHeight(), (int) captionHeight);
    g.drawText (label.getText(),
                juce::Rectangle<int> (5, c + 5, juce::jmax (label.getWidth() - 10, 0), juce::jmax (label.getHeight() - 10 - c, 0)),
                juce::Justification::centredLeft, true);
}

void DialogInputBoxLookAndFeel::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor&)
{
    g.setColour (juce::Colour (0x00000000));
    g.drawRect (0, 0, width, height);
}

DialogTextInput::DialogTextInput (juce::String text, float width, float height, int x, int y,
                                  std::function<void (const juce::String&)> changed, juce::String captionText)
    : caption (std::move (captionText)), boxWidth (width), boxHeight (height), onTextChanged (std::move (changed)),
      lastReportedText (text)
{
    lookAndFeel.captionHeight = (float) captionHeight;
    setLookAndFeel (&lookAndFeel);
    setBounds (x, y, (int) boxWidth, captionHeight + (int) boxHeight);
    // One or two clicks open the editor; the last argument makes a loss of focus keep the typed
    // text.
    setEditable (true, true, false);
    setWantsKeyboardFocus (true);
    setColour (juce::Label::textColourId, black);
    setColour (juce::TextEditor::textColourId, black);
    setText (text, juce::dontSendNotification);
    // The callback already runs during construction, with the starting text, so whatever it uses
    // must exist by then. As lastReportedText holds that text too, report stays silent until the
    // text differs.
    if (onTextChanged)
        onTextChanged (text);
}

// The look is a member and dies before the Label base, so the label must let go of it first.
DialogTextInput::~DialogTextInput() { setLookAndFeel (nullptr); }

void DialogTextInput::paint (juce::Graphics& g)
{
    g.setColour (black);
    g.setFont (captionFont);
    g.drawText (caption, juce::Rectangle<float> (0.0f, 0.0f, boxWidth, (float) captionHeight), juce::Justification::centredLeft, true);
    g.setColour (juce::Colour (0xFFFFFFFF));
    g.fillRect (juce::Rectangle<float> (0.0f, (float) captionHeight, boxWidth, boxHeight));
    g.setColour (black);
    g.drawRect (juce::Rectangle<float> (0.5f, (float) captionHeight + 0.5f, boxWidth - 1.0f, boxHeight - 1.0f), 1.0f);
    setColour (juce::Label::textColourId, black);
    getLookAndFeel().drawLabel (g, *this);
}

juce::TextEditor* DialogTextInput::createEditorComponent()
{
    auto* created = juce::Label::createEditorComponent();
    created->setInputRestrictions (maxLength);
    created->setMouseCursor (juce::MouseCursor::IBeamCursor);
    created->setColour (juce::TextEditor::textColourId, black);
    created->setColour (juce::CaretComponent::caretColourId, black);
    return created;
}

void DialogTextInput::mouseEnter (const juce::MouseEvent& e)
{
    juce::Label::mouseEnter (e);
    if (! isBeingEdited())
        setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void DialogTextInput::mouseExit (const juce::MouseEvent& e)
{
    juce::Label::mouseExit (e);
    if (! isBeingEdited())
        setMouseCursor (juce::MouseCursor::NormalCursor);
}

void DialogTextInput::textWasEdited() { setColour (juce::Label::textColourId, black); }

void DialogTextInput::report (const juce::String& text)
{
    if (text == lastReportedText || ! onTextChanged)
        return;
    // Stored before the call, since the callback may destroy this field or come back into report.
    lastReportedText = text;
    onTextChanged (text);
}

void DialogTextInput::textEditorTextChanged (juce::TextEditor& ed)
{
    ed.setColour (juce::TextEditor::textColourId, black);
    ed.setColour (juce::CaretComponent::caretColourId, black);
    juce::WeakReference<DialogTextInput> self (this);
    report (ed.getText());
    if (self == nullptr)
        return;
    // Without the focus the label commits the edit (a focus loss): that is no Return.
    const auto wasCommitting = modalCommitInProgress;
    // The base handler can call textEditorReturnKeyPressed, which then commits without moving on.
    // The earlier value is put back afterwards rather than false, so an enclosing commit keeps its
    // mark.
    modalCommitInProgress = true;
    juce::Label::textEditorTextChanged (ed);
    if (self != nullptr)
        modalCommitInProgress = wasCommitting;
}

DialogTextInput* DialogTextInput::findNextInput() const
{
    auto* parent = getParentComponent();
    if (parent == nullptr)
        return nullptr;
    // Fields follow each other in the parent's child order. The search doesn't wrap round, so the
    // last field finds nothing and Return submits.
    const auto start = parent->getIndexOfChildComponent (this);
    for (int i = start + 1; i < parent->getNumChildComponents(); ++i)
        if (auto* next = dynamic_cast<DialogTextInput*> (parent->getChildComponent (i)))
            if (next->isVisible() && next->isEnabled() && parent->isEnabled())
                return next;
    return nullptr;
}

void DialogTextInput::textEditorReturnKeyPressed (juce::TextEditor& ed)
{
    juce::WeakReference<DialogTextInput> self (this);
    juce::Label::textEditorReturnKeyPressed (ed);
    if (self == nullptr || modalCommitInProgress)
        return;
    if (auto* next = findNextInput())
        next->showEditor();
    else if (onSubmit)
        onSubmit();
}

void DialogTextInput::textEditorEscapeKeyPressed (juce::TextEditor& ed)
{
    juce::WeakReference<DialogTextInput> self (this);
    juce::Label::textEditorEscapeKeyPressed (ed);
    // The base call has put back the text from before the edit. If "120" was edited to "128", the
    // owner has heard "128" and now hears "120".
    if (self != nullptr)
        report (getText());
}

void DialogTextInput::inputAttemptWhenModal()
{
    // A click outside while the editor is modal ends the edit through the Return handler; the mark
    // keeps that from opening the next field or submitting.
    modalCommitInProgress = true;
    juce::WeakReference<DialogTextInput> self (this);
    juce::Label::inputAttemptWhenModal();
    if (self != nullptr)
        modalCommitInProgress = false;
}
