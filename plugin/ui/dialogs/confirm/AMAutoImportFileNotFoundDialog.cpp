/*
 * Splits the joined list of missing paths back into single paths, words the message by their count
 * and shows their names in a label. The message is needed while the base class is still being
 * constructed, so the helpers are static and work on the argument, not on missingFileText.
 */
#include "plugin/ui/dialogs/confirm/AMAutoImportFileNotFoundDialog.h"

#include "plugin/ui/screen/widgets/buttons/SvgButton.h"

juce::StringArray AMAutoImportFileNotFoundDialog::splitPaths (const juce::String& missingFiles)
{
    // The paths are absolute, so a ", " inside a file name is told from the separator by what
    // follows it: only the start of another absolute path begins a new entry.
    const auto startsPath = [] (const juce::String& text) {
        return text.startsWithChar ('/') || text.startsWith ("\\\\")
               || (text.length() >= 3 && juce::CharacterFunctions::isLetter (text[0]) && text[1] == ':' && (text[2] == '\\' || text[2] == '/'));
    };
    juce::StringArray paths;
    auto current = juce::String();
    for (auto rest = missingFiles; rest.isNotEmpty();)
    {
        const auto cut = rest.indexOf (", ");
        current += cut < 0 ? rest : rest.substring (0, cut);
        rest = cut < 0 ? juce::String() : rest.substring (cut + 2);
        // With "/a/one, two.wav, /b/c.wav" the first cut leaves "two.wav, /b/c.wav", which starts
        // no path, so ", " goes back into current. The next cut leaves "/b/c.wav", so "/a/one,
        // two.wav" is stored whole.
        if (rest.isEmpty() || startsPath (rest))
        {
            paths.add (current);
            current.clear();
        }
        else
            current += ", ";
    }
    paths.removeEmptyStrings();
    return paths;
}

juce::String AMAutoImportFileNotFoundDialog::messageFor (int fileCount)
{
    // A count of 0, from an empty list, also gets the singular text.
    if (fileCount > 1)
        return "The " + juce::String (fileCount) + " files that were previously loaded could not be located.";
    return "The file that was previously loaded could not be located.";
}

AMAutoImportFileNotFoundDialog::AMAutoImportFileNotFoundDialog (const juce::String& missingFiles, juce::Component* associated)
    : DialogFrame ("File Not Found", messageFor (splitPaths (missingFiles).size()), associated, {}, "OK", true),
      missingFileText (missingFiles)
{
    onPrimaryClicked = [this] {
        if (onClose)
            onClose();
    };
}

// Runs while fileLabel still exists, since members are destroyed after the destructor's body.
AMAutoImportFileNotFoundDialog::~AMAutoImportFileNotFoundDialog() { releaseBody(); }

void AMAutoImportFileNotFoundDialog::createBody()
{
    // Without a label, layOutBody passes null, which placeAbove ignores.
    if (missingFileText.isEmpty())
        return;
    fileLabel = std::make_unique<FileNamesLabel> (splitPaths (missingFileText), getButtonFont());
    addCustomComponent (fileLabel.get());
}

void AMAutoImportFileNotFoundDialog::layOutBody (int h) { FileNamesLabel::placeAbove (fileLabel.get(), getPrimaryButton(), h); }
