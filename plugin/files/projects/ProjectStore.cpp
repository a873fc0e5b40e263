#include "plugin/files/projects/ProjectStore.h"

#include <algorithm>

std::vector<ProjectInfo> ProjectStore::listProjects() const
{
    std::vector<ProjectInfo> projects;
    if (! root.isDirectory())
        return projects;

    for (const auto& folder : root.findChildFiles (juce::File::findDirectories, false, folderPrefix + "*"))
    {
        if (ProjectFile::sessionNumberOfFolder (folder, folderPrefix) == 0)
            continue;
        auto info = ProjectFile::readListedProjectInfo (ProjectFile::projectFileIn (folder));
        if (info.valid || info.unreadableReason.isNotEmpty())
            projects.push_back (std::move (info));
    }

    std::sort (projects.begin(), projects.end(), [] (const ProjectInfo& a, const ProjectInfo& b)
               { return a.savedAtMillis != b.savedAtMillis ? a.savedAtMillis > b.savedAtMillis : a.sessionNumber > b.sessionNumber; });
    return projects;
}

juce::String ProjectStore::makeUniqueName (const juce::String& requestedName, int excludedSessionNumber) const
{
    const auto base = ProjectFile::cleanProjectName (requestedName);

    juce::StringArray taken;
    for (const auto& project : listProjects())
        if (project.sessionNumber != excludedSessionNumber)
            taken.add (project.projectName);

    auto candidate = base;
    for (int n = 2; taken.contains (candidate, true); ++n)
    {
        const auto suffix = " " + juce::String (n);
        const auto room = ProjectFile::maxNameLength - suffix.length();
        candidate = (room > 0 ? base.substring (0, room).trimEnd() : juce::String()) + suffix;
    }
    return candidate;
}
