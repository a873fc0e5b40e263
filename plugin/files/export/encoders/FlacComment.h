#pragma once

#include <juce_core/juce_core.h>

// The framework's FLAC writer stores no tags, so a finished FLAC file gets its comment through
// libFLAC's metadata editor: a Vorbis-comment block with the key COMMENT, replacing any earlier
// COMMENT. False, with the reason, when the file cannot be read or rewritten.
bool storeFlacComment (const juce::File& file, const juce::String& comment, juce::String& error);
