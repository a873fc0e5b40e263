#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class PluginProcessorEditor;
class CircleIconButton;

// Offers one exported audio file for dragging out of the plug-in into the host or a folder (as a
// copy). The round button at the bottom cancels the offer and deletes the file, but only a file
// inside the export folder. The main screen shows it while the drag offer's request flag is
// raised. Message thread only.
class DragToDawOverlay : public juce::Component
{
public:
    static constexpr const char* hoverText = "Drag this into your DAW to import the exported audio.";
    static constexpr const char* cancelHoverText = "Click to cancel. This will delete the exported file from its folder.";

    explicit DragToDawOverlay (PluginProcessorEditor&);
    ~DragToDawOverlay() override;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    // Taken when the offer is shown: the file offered, and no drag in progress.
    void offer (const juce::String& path);
    void cancelOffer();
    // The end of an external drag with the pointer at this screen position.
    void dragEnded (juce::Point<int> screenPosition);

    const juce::String& getFilePath() const noexcept { return filePath; }
    bool isDragging() const noexcept { return dragging; }
    CircleIconButton& getCancelButton() noexcept { return *cancelButton; }
    int getExternalDragCount() const noexcept { return externalDrags; }

    // Top of the block of icon, title and subtitle, centred vertically.
    float contentTop() const noexcept;

    // Starts the system's drag of the files out of the plug-in (as copies); onEnded runs when it
    // ends. Replaceable so that tests can stand in for the system's drag.
    std::function<bool (const juce::StringArray& files, std::function<void()> onEnded)> startExternalDrag;

    // Whether cancelling may delete this file: an existing file inside the export folder.
    static bool isDeletableExport (const juce::File&);

private:
    juce::Rectangle<int> topLevelScreenBounds() const;

    PluginProcessorEditor& editor;
    juce::String filePath;
    bool dragging = false;
    int externalDrags = 0;
    const float backgroundAlpha = 0.85f;
    const float textGap = 5.0f;
    const float iconGap = 15.0f;
    const float iconSize = 40.0f;
    const float titleHeight = 28.0f;
    const float subtitleHeight = 15.0f;
    const float titleKerning = 0.06f;
    const float subtitleKerning = 0.04f;
    juce::Font font;
    std::unique_ptr<juce::Drawable> icon, dragIcon;
    std::unique_ptr<CircleIconButton> cancelButton;

    JUCE_DECLARE_WEAK_REFERENCEABLE (DragToDawOverlay)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DragToDawOverlay)
};
