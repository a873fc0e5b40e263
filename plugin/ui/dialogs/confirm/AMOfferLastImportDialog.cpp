/*
 * Lists the remembered files under a Yes/No question and forwards the answer to onConfirm or
 * onCancel, whichever is set when the button is clicked.
 */
#include "plugin/ui/dialogs/confirm/AMOfferLastImportDialog.h"

#include "plugin/ui/screen/widgets/buttons/SvgButton.h"

AMOfferLastImportDialog::AMOfferLastImportDialog (const juce::StringArray& filesToImport, juce::Component* associated)
    : DialogFrame ("Import Last File", "Would you like to import the last file?", associated, "No", "Yes", false),
      files (filesToImport)
{
    onPrimaryClicked = [this] {
        if (onConfirm)
            onConfirm (true);
    };
    onCancelClicked = [this] {
        if (onCancel)
            onCancel();
    };
}

// The body is released before the members, fileLabel among them, are destroyed.
AMOfferLastImportDialog::~AMOfferLastImportDialog() { releaseBody(); }

void AMOfferLastImportDialog::createBody()
{
    // An empty list leaves fileLabel null, and placeAbove then does nothing.
    if (files.isEmpty())
        return;
    fileLabel = std::make_unique<FileNamesLabel> (files, getButtonFont());
    addCustomComponent (fileLabel.get());
}

void AMOfferLastImportDialog::layOutBody (int h) { FileNamesLabel::placeAbove (fileLabel.get(), getPrimaryButton(), h); }
