#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The names of files, one a line, under a dialog's message; a path's name is what follows its last
// slash or backslash, so paths written on any system show their file name.
class FileNamesLabel : public juce::Label
{
public:
    static constexpr int lineHeight = 22;
    static constexpr int maxLines = 6;

    FileNamesLabel (const juce::StringArray& paths, const juce::Font& labelFont);

    static juce::String nameOf (const juce::String& path);
    int getLineCount() const noexcept { return lines; }
    // Puts the label 30 px above the dialog's button row.
    static void placeAbove (juce::Component* label, juce::Component* button, int h);

private:
    int lines = 0;
};
