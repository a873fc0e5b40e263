#pragma once

#include <juce_core/juce_core.h>

// The info texts of the stem buttons and of the separation pill, from the track's stem state.
struct StemInfoText
{
    struct Situation
    {
        bool engineAvailable = false;
        int stemState = 0; // 0 idle, 1 processing, 2 complete, 3 failed, 4 too long, 5 complete on disk
        bool backgroundPreparation = false;
        int stemMode = 0; // sanitised
        int shownPercent = 0;
        // With the engine unavailable because other users could change it: what to do about it.
        juce::String untrustedReason;
        // The stems play from memory only: the stem cache could not keep them.
        bool cacheNotKept = false;
    };

    // Stem 1 vocals, 2 drums, 3 other, 4 bass; 0 for the pill.
    static juce::String build (int stem, const Situation&);
    // The stems of a mode in words, vocals, drums, bass, other instruments in that order.
    static juce::String stemList (int stemMode);
    static juce::String stemName (int stem);
    static int maskBit (int stem) noexcept;
};
