#pragma once

#include <juce_core/juce_core.h>

// Moves a file out of the way to a free name beside it, "<name>.<suffix>", else
// "<name> (2).<suffix>" and so on. The move is a rename that fails rather than replace a file,
// so a file set aside earlier, by this process or another, is never written over.
class FileSetAside
{
public:
    // The file it now is; an empty file when it could not be moved, and it is then where it was.
    static juce::File moveToFreeName (const juce::File& file, const juce::String& suffix);
};
