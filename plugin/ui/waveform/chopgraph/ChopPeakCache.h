#pragma once

#include "plugin/core/WaveformPeak.h"

#include <vector>

class EditorCommands;

// The bars of one saved chop's audio as a chop graph last read them, with the keys that tell
// when they must be read again.
struct ChopPeakCache
{
    std::vector<WaveformPeak> peaks;
    int track = -1;
    int savedChop = -1;
    int savedChopsRevision = -1;
    int audioGeneration = -1;
    int bars = -1;
};

// Reads the chop's bars again when the chop, its track's saved chops, the track's audio or the
// number of bars changed; never while the user drags or a track copy or removal is finishing.
// True when the peaks changed (the caller repaints). The audio is read only through the track's
// published view.
bool refreshChopPeakCache (ChopPeakCache& cache, EditorCommands& commands, int track, int savedChop, float startPercent,
                           float endPercent, bool reversed, int bars, bool dragging);
