/*
 * Looks a stem number up in a fixed table; unknown numbers give empty text.
 */
#include "plugin/engine/StemNames.h"

juce::String stemNameForType (int stemType)
{
    switch (stemType)
    {
        case 1: return "Vocals";
        case 2: return "Drums";
        case 3: return "Other";
        case 4: return "Bass";
        default: return {};
    }
}
