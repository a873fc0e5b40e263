#pragma once

#include <juce_core/juce_core.h>

// Replaces a file with new contents whole or not at all. The bytes go to a hidden sibling under
// a name no other writer holds, every byte is checked to have reached the disk (a full disk
// gives short writes, which the framework's file stream does not report), then the sibling is
// renamed over the target. A crash or a full disk leaves the old file as it was and never shows
// a partial one under the target's name.
class WholeFileWriter
{
public:
    static bool replace (const juce::File& target, const void* data, size_t size);
    static bool replace (const juce::File& target, const juce::MemoryOutputStream& contents);
};
