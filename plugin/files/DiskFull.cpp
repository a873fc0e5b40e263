/*
 * Recognises want of room from three sides: the error number of a failed call, the error text kept
 * by a stream, and, when neither is at hand, the state of the volume and the process's file size
 * limit.
 */
#include "plugin/files/DiskFull.h"

#include <sys/resource.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <cstring>

namespace DiskFull
{
namespace
{
constexpr int noRoomErrors[] = { ENOSPC, EDQUOT, EFBIG };
constexpr juce::int64 fullBytes = 1 << 20;
} // namespace

bool isNoRoomError (int errorNumber) noexcept
{
    for (const auto code : noRoomErrors)
        if (errorNumber == code)
            return true;
    return false;
}

bool isNoRoomStatus (const juce::Result& status)
{
    if (! status.failed())
        return false;
    // The result carries only text, so it is compared with the system's text for each code.
    for (const auto code : noRoomErrors)
        if (status.getErrorMessage() == juce::String (std::strerror (code)))
            return true;
    return false;
}

bool volumeIsFull (const juce::File& folder)
{
    // A folder that is gone or cannot be asked says nothing about the space.
    struct statvfs volume {};
    if (! folder.isDirectory() || ::statvfs (folder.getFullPathName().toRawUTF8(), &volume) != 0)
        return false;
    // Counts the blocks open to ordinary users, in units of the fragment size: 200 blocks of 4096
    // bytes are 819200, below 1048576, hence full; 256 blocks are exactly the limit and not full.
    return (juce::int64) volume.f_bavail * (juce::int64) volume.f_frsize < fullBytes;
}

bool fileCannotGrow (const juce::File& file)
{
    if (volumeIsFull (file.getParentDirectory()))
        return true;
    rlimit limit {};
    // An unlimited size is ruled out before the cast, which could make it negative and every file
    // too large.
    return ::getrlimit (RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && file.existsAsFile()
           && file.getSize() >= (juce::int64) limit.rlim_cur;
}

juce::String message (const juce::String& what, const juce::File& folder)
{
    return "The disk is full: the " + what + " could not be written to " + folder.getFullPathName();
}
} // namespace DiskFull
