#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// A see-through layer below the top bar: a file symbol while accepted files hover, and on an empty
// track page an import prompt that opens the file chooser when clicked.
class DragDropOverlay : public juce::Component, public juce::FileDragAndDropTarget
{
public:
    DragDropOverlay();
    ~DragDropOverlay() override;

    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    void setPromptShown (bool);
    void clearDragOver();
    bool isPromptShown() const noexcept { return promptShown; }
    bool isDragOver() const noexcept { return dragOver; }

    std::function<void()> onPromptClicked;
    std::function<void (const juce::StringArray&, int, int)> onFilesDropped;

private:
    void update();

    std::unique_ptr<juce::Drawable> dragImage, promptImage;
    juce::MouseCursor copyingCursor;
    bool dragOver = false;
    bool promptShown = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DragDropOverlay)
};
