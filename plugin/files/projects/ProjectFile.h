#pragma once

#include <juce_data_structures/juce_data_structures.h>

// The summary of one project file, as the projects list shows it.
struct ProjectInfo
{
    int sessionNumber = 0;
    juce::String projectName;
    juce::String projectSavedAt;
    juce::int64 savedAtMillis = 0;
    juce::String projectTracks;
    juce::File file;
    bool valid = false;
    // Why the file cannot be opened as a project, when the list found that it cannot (only the
    // list reads whole files); the summary above is then whatever its outer element still gives.
    juce::String unreadableReason;
};

// A session's project file: the session's whole state tree as an XML document, its root carrying
// the project's name, the moment of the save and the names of its tracks. Written through a
// temporary file, so a reader sees the old file or the whole new one. Message thread.
namespace ProjectFile
{
constexpr const char* untitledProjectName = "Untitled Project";
constexpr int maxNameLength = 48;
constexpr int maxTracksTextLength = 160;
// A file larger than this is not a project this program wrote; it is refused unread.
constexpr juce::int64 maxFileBytes = 64 * 1024 * 1024;

juce::File projectFileIn (const juce::File& sessionFolder);
// The number a session folder's name carries (prefix and 10000..99999), else 0.
int sessionNumberOfFolder (const juce::File& folder, const juce::String& prefix);
// The requested name trimmed, "Untitled Project" when empty, cut to 48 characters.
juce::String cleanProjectName (const juce::String& name);

ProjectInfo readProjectInfo (const juce::File& projectFile);
// The summary as the projects list shows it: the whole file is read and checked as opening it
// would, so one that cannot be opened carries the reason, and its session number and the time it
// was written when its outer element gives no summary. Nothing but the defaults for no file.
ProjectInfo readListedProjectInfo (const juce::File& projectFile);
juce::Result writeProjectFile (const juce::File& sessionFolder, const juce::String& projectName,
                               const juce::String& projectTracks, const juce::ValueTree& state);
juce::Result readProjectFile (const juce::File& sessionFolder, juce::ValueTree& state);
} // namespace ProjectFile
