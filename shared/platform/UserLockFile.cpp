#include "shared/platform/UserLockFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace
{
bool isPrivateFolder (const juce::File& folder)
{
    struct stat info {};
    return folder != juce::File() && ::lstat (folder.getFullPathName().toRawUTF8(), &info) == 0 && S_ISDIR (info.st_mode)
           && info.st_uid == ::geteuid() && (info.st_mode & 0077) == 0;
}

bool isOwnedByUser (const juce::File& folder)
{
    struct stat info {};
    return ::lstat (folder.getFullPathName().toRawUTF8(), &info) == 0 && S_ISDIR (info.st_mode)
           && info.st_uid == ::geteuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}
} // namespace

UserLockFile::UserLockFile (const juce::String& lockName)
    : name (juce::File::createLegalFileName (lockName))
{
}

UserLockFile::~UserLockFile()
{
    exit();
    if (fd >= 0)
        ::close (fd);
}

juce::File UserLockFile::lockFolder()
{
    if (const char* runtime = std::getenv ("XDG_RUNTIME_DIR"); runtime != nullptr && juce::File::isAbsolutePath (runtime))
        if (const juce::File folder (runtime); isPrivateFolder (folder))
            return folder;

    const juce::File perUser ("/run/user/" + juce::String (static_cast<int> (::geteuid())));
    if (isPrivateFolder (perUser))
        return perUser;

    const auto cache = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".cache");
    if (! cache.exists())
        ::mkdir (cache.getFullPathName().toRawUTF8(), 0700);
    return isOwnedByUser (cache) ? cache : juce::File();
}

bool UserLockFile::openFile()
{
    if (fd >= 0)
        return true;
    const auto folder = lockFolder();
    if (folder == juce::File())
        return false;

    const auto path = folder.getChildFile (name + ".lock").getFullPathName();
    const int opened = ::open (path.toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (opened < 0)
        return false;

    struct stat info {};
    if (::fstat (opened, &info) != 0 || ! S_ISREG (info.st_mode) || info.st_uid != ::geteuid())
    {
        ::close (opened);
        return false;
    }
    fd = opened;
    return true;
}

bool UserLockFile::tryEnter (int timeoutMs)
{
    if (held)
        return true;
    if (! openFile())
        return false;

    const auto start = juce::Time::getMillisecondCounter();
    for (;;)
    {
        if (::flock (fd, LOCK_EX | LOCK_NB) == 0)
            return held = true;
        if (static_cast<int> (juce::Time::getMillisecondCounter() - start) >= timeoutMs)
            return false;
        juce::Thread::sleep (10);
    }
}

void UserLockFile::exit()
{
    if (held)
        ::flock (fd, LOCK_UN);
    held = false;
}
