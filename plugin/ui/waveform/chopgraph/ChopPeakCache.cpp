/*
 * Rereads the bars of a saved chop when the keys stored with them no longer match the current
 * ones, and otherwise leaves the cache as it was.
 */
#include "plugin/ui/waveform/chopgraph/ChopPeakCache.h"

#include "plugin/core/PluginProcessor.h"
#include "plugin/ui/editor/commands/EditorCommands.h"
#include "plugin/ui/editor/commands/chops/SavedChopPoolCommands.h"
#include "plugin/ui/editor/commands/tracks/TrackCommands.h"

#include <algorithm>

bool refreshChopPeakCache (ChopPeakCache& cache, EditorCommands& commands, int track, int savedChop, float startPercent,
                           float endPercent, bool reversed, int bars, bool dragging)
{
    // The old keys stay in place, so a change made during a drag is noticed by the first call
    // after it.
    if (savedChop < 0 || bars < 1 || dragging)
        return false;

    const auto& status = commands.getProcessor().runtimeStatus;
    if (status.trackDuplicateActive.load() || status.trackClearActive.load())
        return false;

    // Both counters are read before the audio: if one rises during the read, the cache holds the
    // older number and the next call reads again.
    const auto revision = commands.savedChops().getSavedChopsRevision (track);
    const auto generation = commands.savedChops().getTrackAudioGeneration (track);
    if (track == cache.track && savedChop == cache.savedChop && revision == cache.savedChopsRevision
        && generation == cache.audioGeneration && bars == cache.bars)
        return false;

    cache.peaks = commands.tracks().getPeaksForRange (track, startPercent, endPercent, bars);
    if (reversed)
        std::reverse (cache.peaks.begin(), cache.peaks.end());
    cache.track = track;
    cache.savedChop = savedChop;
    cache.savedChopsRevision = revision;
    cache.audioGeneration = generation;
    cache.bars = bars;
    return true;
}
