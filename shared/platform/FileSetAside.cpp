#include "shared/platform/FileSetAside.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace
{
// A rename that never replaces; a file system without such a rename gets a link and an unlink,
// which never replace either.
int renameWithoutReplacing (const char* from, const char* to)
{
    if (::renameat2 (AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    if (::link (from, to) != 0)
        return errno;
    ::unlink (from);
    return 0;
}
} // namespace

juce::File FileSetAside::moveToFreeName (const juce::File& file, const juce::String& suffix)
{
    if (! file.existsAsFile())
        return {};

    constexpr int mostTries = 1000;
    for (int n = 1; n <= mostTries; ++n)
    {
        const auto name = file.getFileName() + (n == 1 ? juce::String() : " (" + juce::String (n) + ")") + "." + suffix;
        const auto candidate = file.getSiblingFile (name);
        const auto failure = renameWithoutReplacing (file.getFullPathName().toRawUTF8(), candidate.getFullPathName().toRawUTF8());
        if (failure == 0)
            return candidate;
        if (failure != EEXIST)
            return {};
    }
    return {};
}
