#pragma once

#include <juce_core/juce_core.h>

// Shows a file's folder (or a folder) in the desktop's file browser: xdg-open started from an
// argument vector in a session of its own, so no shell reads the path and the browser outlives
// nothing of ours. Does nothing without a desktop session or without xdg-open.
class FileReveal
{
public:
    static bool reveal (const juce::File& fileOrFolder);
};
