/*
 * Paints the field's box itself and leaves the text to its look and feel, while juce::Label opens
 * and closes the editor. Typing arrives in textEditorTextChanged, which compares it with
 * lastNotifiedText. Return and a click outside both end in textEditorReturnKeyPressed, told apart
 * by committingFromOutsideClick. Steps that may run the owner's code hold a SafePointer, since the
 * field can be gone when they return.
 */
#include "plugin/ui/screen/widgets/text/TextInput.h"

#include "plugin/ui/screen/widgets/text/TextInputRepeatPasteFilter.h"

TextInput::TextInput (const juce::String& text, int width, int height, const juce::Font& inputFont, float fontHeight, int x,
                      int y, TextCallback callback)
    : juce::Label ({}, text), onTextChanged (std::move (callback))
{
    setFont (inputFont.withHeight (fontHeight));
    setBounds (x, y, width, height);
    // The last argument keeps the changes when focus is lost, so a click outside commits instead
    // of discarding.
    setEditable (true, true, false);
    setLookAndFeel (&lookAndFeel);
    setColour (juce::Label::textColourId, textColour);
    setColour (juce::TextEditor::textColourId, textColour);
    // The callback runs once with the initial text before the constructor returns, so it must not
    // need the finished object.
    lastNotifiedText = text;
    if (onTextChanged)
        onTextChanged (text);
}

TextInput::~TextInput()
{
    // Closes an open editor and drops its changes while the members its callbacks use still exist.
    hideEditor (true);
    // The look and feel is a member, so the component must let go of it before it is destroyed.
    setLookAndFeel (nullptr);
}

void TextInput::setText (const juce::String& text)
{
    // Recording the text first means that text set by code is not reported as typed.
    lastNotifiedText = text;
    juce::Label::setText (text, juce::dontSendNotification);
}

void TextInput::setColours (juce::Colour newBackground, juce::Colour newOutline, juce::Colour newText)
{
    background = newBackground;
    outline = newOutline;
    textColour = newText;
    setColour (juce::Label::textColourId, textColour);
    setColour (juce::TextEditor::textColourId, textColour);
    // An editor already open holds its own colour and would keep the old one.
    if (auto* ed = getCurrentTextEditor())
        ed->setColour (juce::TextEditor::textColourId, textColour);
    lookAndFeel.setTextColour (textColour);
    repaint();
}

void TextInput::setJustificationType (juce::Justification newJustification)
{
    juce::Label::setJustificationType (newJustification);
    repaint();
}

juce::Colour TextInput::currentOutlineColour() const
{
    if (isBeingEdited())
        return outline;
    return isMouseOver (true) ? hoverOutline : outline;
}

void TextInput::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    g.setColour (background);
    g.fillRoundedRectangle (bounds, cornerRadius);
    g.setColour (currentOutlineColour());
    g.drawRoundedRectangle (bounds.reduced (0.5f), cornerRadius, 1.0f);
    setColour (juce::Label::textColourId, textColour);
    getLookAndFeel().drawLabel (g, *this);
}

void TextInput::mouseEnter (const juce::MouseEvent&)
{
    if (! isBeingEdited())
        setMouseCursor (juce::MouseCursor::PointingHandCursor);
    repaint();
}

void TextInput::mouseExit (const juce::MouseEvent&)
{
    if (! isBeingEdited())
        setMouseCursor (juce::MouseCursor::NormalCursor);
    repaint();
}

void TextInput::inputAttemptWhenModal()
{
    // The base call commits through textEditorReturnKeyPressed, which reads this flag. It is reset
    // only if the field outlived the commit.
    committingFromOutsideClick = true;
    const juce::Component::SafePointer<TextInput> alive (this);
    juce::Label::inputAttemptWhenModal();
    if (alive != nullptr)
        committingFromOutsideClick = false;
}

bool TextInput::canModalEventBeSentToComponent (const juce::Component* target)
{
    // A listed control or a child of it gets the click; a deleted one reads as null and is passed
    // over.
    for (const auto& component : clickThrough)
        if (component != nullptr && target != nullptr && (component == target || component->isParentOf (target)))
            return true;
    return juce::Label::canModalEventBeSentToComponent (target);
}

juce::TextEditor* TextInput::createEditorComponent()
{
    auto* ed = juce::Label::createEditorComponent();
    // The editor takes ownership of the filter through the second argument.
    if (repeatPasteFilter)
        ed->setInputFilter (new TextInputRepeatPasteFilter (maximumLength), true);
    else
        ed->setInputRestrictions (maximumLength);

    ed->setMouseCursor (juce::MouseCursor::IBeamCursor);
    ed->setJustification (getJustificationType());
    const auto edges = ed->getBorder();
    ed->setBorder ({ 0, edges.getLeft(), 0, edges.getRight() });
    // The indent fills up what the border leaves of textIndent: a left border of 1 gives 4, for 5
    // in all.
    ed->setIndents (juce::jmax (0, textIndent - edges.getLeft()), 0);
    ed->setColour (juce::TextEditor::textColourId, textColour);
    ed->applyColourToAllText (textColour, true);
    return ed;
}

void TextInput::editorShown (juce::TextEditor* ed)
{
    juce::Label::editorShown (ed);
    // Moving without selecting drops any selection, so typing adds to the text instead of
    // replacing it.
    if (ed != nullptr)
        ed->moveCaretToEnd (false);
}

void TextInput::textEditorTextChanged (juce::TextEditor& ed)
{
    ed.applyColourToAllText (textColour, true);
    ed.setColour (juce::TextEditor::textColourId, textColour);

    const auto text = ed.getText();
    if (text != lastNotifiedText && onTextChanged)
    {
        // Stored before the call, so that a setText made by the callback has the last word.
        lastNotifiedText = text;
        onTextChanged (text);
    }
}

void TextInput::textEditorReturnKeyPressed (juce::TextEditor& ed)
{
    const auto fromOutsideClick = committingFromOutsideClick;
    const juce::Component::SafePointer<TextInput> alive (this);
    juce::Label::textEditorReturnKeyPressed (ed);
    if (alive == nullptr)
        return;
    // After a click outside, the focus is left for the click to settle.
    if (! fromOutsideClick)
        handFocusToOwner();
    if (! onReturnKey || (fromOutsideClick && ! returnOnOutsideClick))
        return;
    onReturnKey();
}

void TextInput::textEditorEscapeKeyPressed (juce::TextEditor& ed)
{
    const juce::Component::SafePointer<TextInput> alive (this);
    juce::Label::textEditorEscapeKeyPressed (ed);
    if (alive != nullptr)
        handFocusToOwner();
}

// A closed editor leaves the keyboard focus where no shortcut reaches it: the screen's keys (undo,
// the computer keyboard) would stay dead until the next click elsewhere.
void TextInput::handFocusToOwner()
{
    // Focus that has already moved to another component stays there; otherwise the nearest
    // ancestor that wants keys gets it.
    const auto* focused = juce::Component::getCurrentlyFocusedComponent();
    if (focused != nullptr && focused != this)
        return;
    for (auto* owner = getParentComponent(); owner != nullptr; owner = owner->getParentComponent())
        if (owner->getWantsKeyboardFocus())
        {
            owner->grabKeyboardFocus();
            return;
        }
}

void TextInput::textWasEdited() { setColour (juce::Label::textColourId, textColour); }
