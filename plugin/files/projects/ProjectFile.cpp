/*
 * Saves a session's state as one XML document whose outer element also carries a short summary,
 * and reads back either that summary or the whole state. readProjectInfo looks at the head of the
 * file alone, while readListedProjectInfo checks the entire document and says why it cannot be
 * opened. Both build their result in summaryOf, from the attributes that writeProjectFile sets.
 * The functions share no state, and the saving and loading ones report failure through
 * juce::Result.
 */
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
constexpr const char* projectRootTag = "PLUGINSTATE";
constexpr const char* notAProjectText = "The document is not a project";

bool isReadableFile (const juce::File& file)
{
    return file.getFullPathName().isNotEmpty() && file.existsAsFile();
}

// Fails only when the file does not open; a file shorter than the limit gives the bytes it has.
bool readAtMost (const juce::File& file, juce::MemoryBlock& block, int bytes)
{
    juce::FileInputStream stream (file);
    if (! stream.openedOk())
        return false;
    stream.readIntoMemoryBlock (block, bytes);
    return true;
}

// The summary that a document's first bytes give; the defaults when they give none.
ProjectInfo summaryOf (const juce::File& projectFile, const juce::MemoryBlock& bytes)
{
    ProjectInfo info;
    info.file = projectFile;

    // Project files are outside input: they go through the same checked reader as a host state.
    juce::String error;
    const auto root = StateXml::parseOuterElement (bytes.getData(), bytes.getSize(), error);
    if (root == nullptr || ! root->getTagName().equalsIgnoreCase (projectRootTag))
        return info;

    // Reached only once the outer element is accepted, so a rejected document keeps the default
    // number and time as well as valid being unset.
    info.sessionNumber = sessionNumberOfFolder (projectFile.getParentDirectory(), ProjectStore::sessionFolderPrefix);
    info.projectName = root->getStringAttribute ("projectName", untitledProjectName);
    info.projectSavedAt = root->getStringAttribute ("projectSavedAt");
    // A document without a recorded save time falls back on the file's modification time.
    info.savedAtMillis = info.projectSavedAt.isNotEmpty() ? juce::Time::fromISO8601 (info.projectSavedAt).toMilliseconds()
                                                          : projectFile.getLastModificationTime().toMilliseconds();
    info.projectTracks = root->getStringAttribute ("projectTracks");
    info.valid = true;
    return info;
}
} // namespace

juce::File projectFileIn (const juce::File& sessionFolder)
{
    return FileLocations::projectFileIn (sessionFolder);
}

// The name must be the prefix followed by digits alone, and zero stands for no session number.
// With the prefix "S-", "S-10234" gives 10234, "S-00042" gives 0 because 42 is below 10000, and
// "S-123456" gives 0 for its sixth digit. The limit of five digits also keeps getIntValue from
// overflowing.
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

// Trimming comes before the cut, so leading spaces do not use up the allowed length, and a blank
// name becomes the untitled one.
juce::String cleanProjectName (const juce::String& name)
{
    const auto trimmed = name.trim();
    return (trimmed.isEmpty() ? juce::String (untitledProjectName) : trimmed).substring (0, maxNameLength);
}

ProjectInfo readProjectInfo (const juce::File& projectFile)
{
    juce::MemoryBlock head;
    if (! isReadableFile (projectFile) || ! readAtMost (projectFile, head, summaryHeadBytes))
        return summaryOf (projectFile, {});
    return summaryOf (projectFile, head);
}

// In the result, valid speaks for the outer element and unreadableReason for the whole document,
// so an entry can have both: a project damaged further down still shows its name. A file that does
// not exist returns early with no reason set.
ProjectInfo readListedProjectInfo (const juce::File& projectFile)
{
    if (! isReadableFile (projectFile))
        return summaryOf (projectFile, {});

    // The whole file is read once: its summary comes from it too, so an outer element longer
    // than a summary's head still gives one.
    ProjectInfo info;
    juce::String reason;
    juce::MemoryBlock bytes;
    // Checking the size first means the bounded read below takes in the whole file; an oversized
    // one has only its head read for the summary.
    if (projectFile.getSize() > maxFileBytes)
    {
        info = readProjectInfo (projectFile);
        reason = "The file is too large to be a project";
    }
    else if (! readAtMost (projectFile, bytes, (int) maxFileBytes))
    {
        info = summaryOf (projectFile, {});
        reason = "The file cannot be read";
    }
    else
    {
        info = summaryOf (projectFile, bytes);
        const auto sound = StateXml::checkDocument (bytes.getData(), bytes.getSize(), reason);
        // A document that is well formed or foreign, yet gave no summary, is reported as not being
        // a project. A malformed one keeps the more exact reason from checkDocument.
        if ((sound || reason == StateXml::foreignDocumentReason) && ! info.valid)
            reason = notAProjectText;
    }

    info.unreadableReason = reason;
    // summaryOf returned before filling these in, so the folder name and the file's own time
    // supply them for the entry.
    if (reason.isNotEmpty() && ! info.valid)
    {
        info.sessionNumber = sessionNumberOfFolder (projectFile.getParentDirectory(), ProjectStore::sessionFolderPrefix);
        info.savedAtMillis = projectFile.getLastModificationTime().toMilliseconds();
    }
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

    // Set after the conversion, these replace any attributes of the same names that came from the
    // state.
    xml->setAttribute ("projectName", cleanProjectName (projectName));
    xml->setAttribute ("projectSavedAt", juce::Time::getCurrentTime().toISO8601 (true));
    // Capping this text, like the name, limits how much the outer element grows, as
    // readProjectInfo has to find it within the first 65536 bytes.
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

// The caller's state is assigned only after every check has passed, so a failed read leaves it as
// it was.
juce::Result readProjectFile (const juce::File& sessionFolder, juce::ValueTree& state)
{
    const auto file = projectFileIn (sessionFolder);
    if (! isReadableFile (file))
        return juce::Result::fail ("Project file does not exist: " + file.getFullPathName());
    if (file.getSize() > maxFileBytes)
        return juce::Result::fail ("Project file is too large: " + file.getFullPathName());

    juce::String error;
    auto root = StateXml::readDocumentFile (file, error);
    // Another program's document would open as an empty project in place of the session.
    if ((root != nullptr && ! root->getTagName().equalsIgnoreCase (projectRootTag)) || error == StateXml::foreignDocumentReason)
    {
        // Dropping the root sends both cases through the null check below, with the same wording
        // the project list uses.
        root.reset();
        error = notAProjectText;
    }
    if (root == nullptr)
        return juce::Result::fail (error + " (" + file.getFullPathName() + ")");

    // fromXml turns attributes into properties, so the summary values written on saving come back
    // as properties of the root.
    auto tree = juce::ValueTree::fromXml (*root);
    if (! tree.isValid())
        return juce::Result::fail ("File does not contain a valid project: " + file.getFullPathName());
    // This makes the caller's ValueTree refer to the new tree instead of copying into the old one;
    // other references to the old tree do not follow.
    state = tree;
    return juce::Result::ok();
}
} // namespace ProjectFile
