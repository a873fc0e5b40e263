#pragma once

#include <juce_core/juce_core.h>

// What a file's path must be for an import: a saved session names the file by its path as text,
// so a path whose bytes are not UTF-8 (a name written in Latin-1, say) would import but never be
// found when the session opens again.
namespace ImportFileName
{
// Empty when the path can be imported; otherwise the message that says which name to change.
juce::String refusalFor (const juce::String& path);
} // namespace ImportFileName
