#include "plugin/ui/dialogs/confirm/AMAutoImportFileNotFoundDialog.h"

#include "plugin/ui/screen/widgets/SvgButton.h"

juce::StringArray AMAutoImportFileNotFoundDialog::splitPaths (const juce::String& missingFiles)
{
    juce::StringArray paths;
    for (auto rest = missingFiles; rest.isNotEmpty();)
    {
        const auto cut = rest.indexOf (", ");
        paths.add (cut < 0 ? rest : rest.substring (0, cut));
        rest = cut < 0 ? juce::String() : rest.substring (cut + 2);
    }
    paths.removeEmptyStrings();
    return paths;
}

juce::String AMAutoImportFileNotFoundDialog::messageFor (int fileCount)
{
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

AMAutoImportFileNotFoundDialog::~AMAutoImportFileNotFoundDialog() { releaseBody(); }

void AMAutoImportFileNotFoundDialog::createBody()
{
    if (missingFileText.isEmpty())
        return;
    fileLabel = std::make_unique<FileNamesLabel> (splitPaths (missingFileText), getButtonFont());
    addCustomComponent (fileLabel.get());
}

void AMAutoImportFileNotFoundDialog::layOutBody (int h) { FileNamesLabel::placeAbove (fileLabel.get(), getPrimaryButton(), h); }
