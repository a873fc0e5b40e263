#pragma once

#include <juce_core/juce_core.h>

// The name of a stem by the engine's numbering (1 vocals, 2 drums, 3 other, 4 bass), as it
// appears in the cached stem files; empty for any other type.
juce::String stemNameForType (int stemType);
