/*
 * Walks the session folders under the root and answers two questions from their project files:
 * what to list, and which name is still free. Both start from the same folder walk and keep
 * nothing between calls, so a folder added or removed shows at the next call. Listing checks whole
 * files, while naming takes only their summaries.
 */
#include "plugin/files/projects/ProjectStore.h"

#include <algorithm>

std::vector<juce::File> ProjectStore::projectFiles() const
{
    std::vector<juce::File> files;
    // The wildcard also matches a folder such as "Session 12"; the number check, which gives 0
    // outside 10000..99999, drops it.
    if (root.isDirectory())
        for (const auto& folder : root.findChildFiles (juce::File::findDirectories, false, folderPrefix + "*"))
            if (ProjectFile::sessionNumberOfFolder (folder, folderPrefix) != 0)
                files.push_back (ProjectFile::projectFileIn (folder));
    return files;
}

std::vector<ProjectInfo> ProjectStore::listProjects() const
{
    std::vector<ProjectInfo> projects;
    for (const auto& file : projectFiles())
    {
        auto info = ProjectFile::readListedProjectInfo (file);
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

    // The names alone: each project's head, not the whole file the list checks.
    juce::StringArray taken;
    for (const auto& file : projectFiles())
    {
        const auto project = ProjectFile::readProjectInfo (file);
        if (project.valid && project.sessionNumber != excludedSessionNumber)
            taken.add (project.projectName);
    }

    auto candidate = base;
    // A 48-character base keeps 46 characters before " 2" and 45 before " 10"; trimming the cut
    // avoids a double space. Each n gives a new suffix, so the loop ends.
    for (int n = 2; taken.contains (candidate, true); ++n)
    {
        const auto suffix = " " + juce::String (n);
        const auto room = ProjectFile::maxNameLength - suffix.length();
        candidate = (room > 0 ? base.substring (0, room).trimEnd() : juce::String()) + suffix;
    }
    return candidate;
}
