#pragma once

#include "plugin/core/clock/PolledTimer.h"
#include "plugin/files/projects/ProjectFile.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class EditorCommands;
class KorvoControlButton;
class TextInput;
class TransparentHotspot;

// The standalone program's projects card: the current project's name, the saved projects with the
// current session's row in gold, OPEN inside the selected row, NEW PROJECT and CLOSE. Shown over
// the whole screen while the projects request flag is raised; polls every 100 ms while shown.
class ProjectsOverlay : public juce::Component, private PolledTimer
{
public:
    static constexpr int rowHeight = 44;

    explicit ProjectsOverlay (EditorCommands& commands);
    ~ProjectsOverlay() override;

    void visibilityChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;

    // One tick of the poll: reloads the list when the projects changed, follows the session and
    // the busy state.
    void poll();

    // "<reason>. New and open wait until it is done." while busy, else the list's count line.
    static juce::String statusText (const juce::String& busyReason, int projectCount);

    // The two lines of a project's row, and what the info bar says over it: a project that cannot
    // be opened says why.
    struct RowText
    {
        juce::String name, details, hover;
    };
    static RowText rowText (const ProjectInfo& project);

    const std::vector<ProjectInfo>& getProjects() const noexcept { return projects; }
    int getSelectedRow() const noexcept { return selectedRow; }
    juce::Rectangle<int> getCardBounds() const noexcept { return card; }
    TextInput& getNameInput() noexcept { return *nameInput; }
    KorvoControlButton& getOpenButton() noexcept { return *openButton; }
    KorvoControlButton& getNewButton() noexcept { return *newButton; }
    KorvoControlButton& getCloseButton() noexcept { return *closeButton; }
    juce::Component& getListContent() noexcept;

    class ProjectListContent;

private:
    void timerCallback() override { poll(); }
    void reloadList();
    void layoutList();
    void placeOpenButton();
    void enableButtons();
    void selectRow (int row);
    void openRow (int row);
    void close();
    juce::String busyReason() const;
    juce::String buttonHoverText (const char* idleText) const;
    juce::Font fontOfHeight (float height) const;

    EditorCommands& commands;
    juce::Rectangle<int> card, title, nameLabel, nameField, listLabel, list, status, buttonRow, closeMark;
    juce::Font font;
    std::unique_ptr<TextInput> nameInput;
    std::unique_ptr<ProjectListContent> listContent;
    juce::Viewport viewport;
    std::unique_ptr<TransparentHotspot> closeHotspot;
    std::unique_ptr<KorvoControlButton> openButton;
    std::unique_ptr<KorvoControlButton> newButton;
    std::unique_ptr<KorvoControlButton> closeButton;
    std::vector<ProjectInfo> projects;
    int selectedRow = -1;
    bool closeHovered = false;
    int revisionSeen = -1;
    int sessionSeen = -1;
    juce::String busyReasonSeen;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProjectsOverlay)
};
