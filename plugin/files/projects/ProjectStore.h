#pragma once

#include "plugin/files/projects/ProjectFile.h"

#include <vector>

// The standalone program's projects: one per session folder directly inside the user data folder.
class ProjectStore
{
public:
    static constexpr const char* sessionFolderPrefix = "Session ";

    ProjectStore (const juce::File& rootFolder, const juce::String& prefix) : root (rootFolder), folderPrefix (prefix) {}

    // The projects, newest save first (a file that cannot be opened counts from when it was
    // written, and carries the reason); equal times put the higher session number first. Every
    // file is read whole, as opening it would read it.
    std::vector<ProjectInfo> listProjects() const;
    // A name of at most 48 characters that no listed project other than the excluded session's
    // carries (letter case ignored): the base, or the base cut to fit " 2", " 3" and so on.
    juce::String makeUniqueName (const juce::String& requestedName, int excludedSessionNumber) const;

    const juce::File& getRoot() const noexcept { return root; }
    const juce::String& getFolderPrefix() const noexcept { return folderPrefix; }

private:
    // The project file of every session folder, whether or not it exists.
    std::vector<juce::File> projectFiles() const;

    juce::File root;
    juce::String folderPrefix;
};
