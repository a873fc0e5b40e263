#pragma once

#include "plugin/ui/dialogs/DialogFrame.h"
#include "plugin/ui/dialogs/confirm/FileNamesLabel.h"

#include <functional>
#include <memory>

// Offers to import every track's remembered file again, listing the files that Yes imports.
class AMOfferLastImportDialog : public DialogFrame
{
public:
    AMOfferLastImportDialog (const juce::StringArray& filesToImport, juce::Component* associated);
    ~AMOfferLastImportDialog() override;

    FileNamesLabel* getFileLabel() const noexcept { return fileLabel.get(); }
    const juce::StringArray files;
    std::function<void (bool confirmed)> onConfirm;
    std::function<void()> onCancel;

private:
    void createBody() override;
    void layOutBody (int h) override;

    std::unique_ptr<FileNamesLabel> fileLabel;
};
