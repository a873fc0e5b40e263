#pragma once

#include <juce_core/juce_core.h>

// Name and path of the last file imported into the active track.
struct ImportedFileInfo
{
    juce::String fileName;
    juce::String filePath;
};
