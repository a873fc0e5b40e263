#include "plugin/files/projects/ProjectFile.h"

#include "plugin/core/FileLocations.h"
#include "plugin/files/projects/ProjectStore.h"
#include "plugin/state/tree/StateXml.h"
#include "shared/platform/WholeFileWriter.h"

#include <memory>

namespace ProjectFile
{
namespace
{
// The outer element of a project file fits well inside this; a summary reads no further.
constexpr int summaryHeadBytes = 64 * 1024;

bool isReadableFile (const juce::File& file)
{
    return file.getFullPathName().isNotEmpty() && file.existsAsFile();
}

juce::MemoryBlock readHead (const juce::File& file)
{
    juce::FileInputStream stream (file);
    juce::MemoryBlock block;
    if (stream.openedOk())
        stream.readIntoMemoryBlock (block, summaryHeadBytes);
    return block;
}
} // namespace

juce::File projectFileIn (const juce::File& sessionFolder)
{
    return FileLocations::projectFileIn (sessionFolder);
}

int sessionNumberOfFolder (const juce::File& folder, const juce::String& prefix)
{
    const auto name = folder.getFileName();
    if (prefix.isEmpty() || ! name.startsWith (prefix))
        return 0;
    const auto digits = name.substring (prefix.length());
    if (digits.isEmpty() || digits.length() > 5 || ! digits.containsOnly ("0123456789"))
        return 0;
    const auto number = digits.getIntValue();
    return number >= 10000 && number <= 99999 ? number : 0;
}

juce::String cleanProjectName (const juce::String& name)
{
    const auto trimmed = name.trim();
    return (trimmed.isEmpty() ? juce::String (untitledProjectName) : trimmed).substring (0, maxNameLength);
}

ProjectInfo readProjectInfo (const juce::File& projectFile)
{
    ProjectInfo info;
    info.file = projectFile;
    if (! isReadableFile (projectFile))
        return info;

    // Project files are outside input: they go through the same checked reader as a host state.
    const auto head = readHead (projectFile);
    juce::String error;
    const auto root = StateXml::parseOuterElement (head.getData(), head.getSize(), error);
    if (root == nullptr || ! root->getTagName().equalsIgnoreCase ("PLUGINSTATE"))
        return info;

    info.sessionNumber = sessionNumberOfFolder (projectFile.getParentDirectory(), ProjectStore::sessionFolderPrefix);
    info.projectName = root->getStringAttribute ("projectName", untitledProjectName);
    info.projectSavedAt = root->getStringAttribute ("projectSavedAt");
    info.savedAtMillis = info.projectSavedAt.isNotEmpty() ? juce::Time::fromISO8601 (info.projectSavedAt).toMilliseconds()
                                                          : projectFile.getLastModificationTime().toMilliseconds();
    info.projectTracks = root->getStringAttribute ("projectTracks");
    info.valid = true;
    return info;
}

juce::Result writeProjectFile (const juce::File& sessionFolder, const juce::String& projectName,
                               const juce::String& projectTracks, const juce::ValueTree& state)
{
    if (! sessionFolder.isDirectory())
        return juce::Result::fail ("Session folder does not exist: " + sessionFolder.getFullPathName());

    const auto xml = StateXml::createDocument (state);
    if (xml == nullptr)
        return juce::Result::fail ("Could not convert the project state to XML");

    xml->setAttribute ("projectName", cleanProjectName (projectName));
    xml->setAttribute ("projectSavedAt", juce::Time::getCurrentTime().toISO8601 (true));
    xml->setAttribute ("projectTracks", projectTracks.substring (0, maxTracksTextLength));

    // A full disk or a crash halfway leaves the last saved project as it was, never a truncated
    // one reported as saved.
    const auto target = projectFileIn (sessionFolder);
    juce::MemoryOutputStream text;
    xml->writeTo (text);
    if (! WholeFileWriter::replace (target, text))
        return juce::Result::fail ("Failed to write the project file: " + target.getFullPathName());
    return juce::Result::ok();
}

juce::Result readProjectFile (const juce::File& sessionFolder, juce::ValueTree& state)
{
    const auto file = projectFileIn (sessionFolder);
    if (! isReadableFile (file))
        return juce::Result::fail ("Project file does not exist: " + file.getFullPathName());
    if (file.getSize() > maxFileBytes)
        return juce::Result::fail ("Project file is too large: " + file.getFullPathName());

    juce::String error;
    const auto root = StateXml::readDocumentFile (file, error);
    if (root == nullptr)
        return juce::Result::fail ("XML parse error in: " + file.getFullPathName());

    auto tree = juce::ValueTree::fromXml (*root);
    if (! tree.isValid())
        return juce::Result::fail ("File does not contain a valid project: " + file.getFullPathName());
    state = tree;
    return juce::Result::ok();
}
} // namespace ProjectFile
