#pragma once

#include <juce_core/juce_core.h>

// Programs and libraries are only started from places that no other user can change: the path
// (links followed) must be owned by the superuser or by this user and must not be writable by
// the group or by others.
class FileTrust
{
public:
    static bool isTrusted (const juce::File& path);
};
