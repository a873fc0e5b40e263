/*
 * Judges a path by the owner and mode from a single stat call, and answers false when there is
 * nothing to read.
 */
#include "shared/platform/FileTrust.h"

#include <sys/stat.h>
#include <unistd.h>

bool FileTrust::isTrusted (const juce::File& path)
{
    if (path == juce::File())
        return false;

    struct stat info {};
    if (::stat (path.getFullPathName().toRawUTF8(), &info) != 0)
        return false;

    if (info.st_uid != 0 && info.st_uid != ::geteuid())
        return false;

    // Mode 0755 passes; 0775 fails on the group bit.
    return (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}
