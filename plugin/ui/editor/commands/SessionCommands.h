#pragma once

#include "plugin/files/projects/ProjectFile.h"

class EditorCommands;

// The standalone program's sessions as projects: save, start a new one, open a saved one, the
// busy test that guards them and the unsaved-changes test. Inside a host the host keeps the
// session and these do nothing (save fails).
class SessionCommands
{
public:
    // The kinds of project action the confirmation dialog asks about.
    static constexpr int newProjectAction = 1;
    static constexpr int openProjectAction = 2;

    explicit SessionCommands (EditorCommands& root) : commands (root) {}

    juce::String getBusyReason() const;
    bool isBusy() const { return getBusyReason().isNotEmpty(); }

    juce::Result saveProject();
    void newProject();
    void openProject (int sessionNumber);

    // The projects card's open and new actions: refused while busy or when the project's file is
    // gone; with unsaved changes they ask the dialogs section first, otherwise they act at once.
    void requestOpenProject (int sessionNumber);
    void requestNewProject();

    ProjectInfo getCurrentProjectInfo() const;
    bool hasUnsavedProjectChanges() const;
    void rememberSavedProjectState (const juce::ValueTree& state);

    // The text that decides whether a session differs from what was saved: the state without the
    // project's own attributes, the visible page and the metronome switch.
    static juce::String makeComparableStateText (const juce::ValueTree& state);

    // At the editor's opening under the standalone wrapper: the current session's project gives
    // the name and the saved state, and the projects overlay is asked for.
    void adoptCurrentSessionProject();

private:
    bool isStandaloneWithStore() const;

    EditorCommands& commands;
};
