#include "shared/platform/PrivateTempFolder.h"

#include "shared/platform/FolderRoots.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

PrivateTempFolder::~PrivateTempFolder()
{
    remove();
}

bool PrivateTempFolder::create (const juce::String& prefix, juce::String& error)
{
    remove();

    const auto root = FolderRoots::installed().temporary;
    if (root == juce::File() || ! root.isDirectory())
    {
        error = "The temporary folder is not available: " + root.getFullPathName();
        return false;
    }

    const auto safePrefix = juce::File::createLegalFileName (prefix.isEmpty() ? juce::String ("tmp") : prefix);
    const auto pattern = root.getChildFile (safePrefix + "-XXXXXX").getFullPathName().toStdString();
    std::vector<char> path (pattern.begin(), pattern.end());
    path.push_back ('\0');

    if (::mkdtemp (path.data()) == nullptr)
    {
        error = "Could not make a private temporary folder in " + root.getFullPathName() + ": "
                + juce::String (std::strerror (errno));
        return false;
    }

    struct stat info {};
    if (::lstat (path.data(), &info) != 0 || ! S_ISDIR (info.st_mode) || info.st_uid != ::geteuid()
        || (info.st_mode & 0077) != 0)
    {
        ::rmdir (path.data());
        error = "The private temporary folder is not private: " + juce::String (path.data());
        return false;
    }

    folder = juce::File (juce::String (path.data()));
    return true;
}

void PrivateTempFolder::remove()
{
    if (folder != juce::File())
        folder.deleteRecursively (false);
    folder = juce::File();
}
