/*
 * Reduces paths to file names, caps the list at maxLines and sizes itself to the lines left, so
 * that placeAbove can position it from its own height.
 */
#include "plugin/ui/dialogs/confirm/FileNamesLabel.h"

#include "plugin/ui/dialogs/DialogFrame.h"

juce::String FileNamesLabel::nameOf (const juce::String& path)
{
    // With no slash of either kind both searches give -1, so the substring starts at 0 and the
    // whole text is the name.
    const auto cut = juce::jmax (path.lastIndexOfChar ('/'), path.lastIndexOfChar ('\\'));
    return path.substring (cut + 1);
}

FileNamesLabel::FileNamesLabel (const juce::StringArray& paths, const juce::Font& labelFont)
{
    juce::StringArray names;
    for (const auto& path : paths)
        if (path.isNotEmpty())
            names.add (nameOf (path));
    if (names.size() > maxLines)
    {
        // The last line is given to the count: 8 names keep 5 and end with "and 3 more".
        const auto hidden = names.size() - (maxLines - 1);
        names.removeRange (maxLines - 1, names.size());
        names.add ("and " + juce::String (hidden) + " more");
    }
    lines = names.size();
    setText (names.joinIntoString ("\n"), juce::dontSendNotification);
    setJustificationType (juce::Justification::centred);
    setFont (labelFont.withHeight (14.0f));
    setColour (juce::Label::textColourId, juce::Colour (0xFF000000));
    setInterceptsMouseClicks (false, false);
    setMinimumHorizontalScale (1.0f);
    setSize (430, lineHeight * juce::jmax (1, lines));
}

void FileNamesLabel::placeAbove (juce::Component* label, juce::Component* button, int h)
{
    if (label == nullptr)
        return;
    const auto buttonTop = button != nullptr ? button->getY() : h - DialogFrame::buttonHeight - 15;
    // A button at y 200 and three lines (66 px) put the label at 200 - 30 - 66 = 104; the top is
    // held at 0 or below.
    label->setBounds (DialogFrame::inputX, juce::jmax (0, buttonTop - 30 - label->getHeight()), DialogFrame::width - 70, label->getHeight());
}
