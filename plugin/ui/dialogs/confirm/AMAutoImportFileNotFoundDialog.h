#pragma once

#include "plugin/ui/dialogs/DialogFrame.h"
#include "plugin/ui/dialogs/confirm/FileNamesLabel.h"

#include <functional>
#include <memory>

// Tells the user that files the session remembered are gone, naming every one of them. Return
// and OK close it.
class AMAutoImportFileNotFoundDialog : public DialogFrame
{
public:
    // missingFiles: the paths joined by ", ".
    AMAutoImportFileNotFoundDialog (const juce::String& missingFiles, juce::Component* associated);
    ~AMAutoImportFileNotFoundDialog() override;

    static juce::StringArray splitPaths (const juce::String& missingFiles);
    static juce::String messageFor (int fileCount);

    FileNamesLabel* getFileLabel() const noexcept { return fileLabel.get(); }
    const juce::String missingFileText;
    std::function<void()> onClose;

private:
    void createBody() override;
    void layOutBody (int h) override;

    std::unique_ptr<FileNamesLabel> fileLabel;
};
