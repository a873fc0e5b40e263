/*
 * Pool and frame edits here share one path: take a copy of the track's record, test the request
 * against it, change the copy, then hand the whole copy to an undoable action. The live model is
 * not written directly, so returning early is enough to refuse a request. Range saving goes
 * through addSpan, while framed saving does its own checks because it must also drop the frame in
 * the same undo step. An item is addressed by its position in the pool, and positions shift when
 * an earlier item is removed, so an index from before an edit may name another chop afterwards.
 */
#include "plugin/ui/editor/commands/chops/SavedChopPoolCommands.h"

#include "plugin/core/ApproxEqual.h"
#include "plugin/core/PluginProcessor.h"
#include "plugin/engine/RealtimeManager.h"
#include "plugin/ui/editor/commands/EditorCommands.h"
#include "plugin/ui/editor/commands/EditorHelpers.h"
#include "plugin/ui/editor/commands/chops/ChopCommands.h"
#include "plugin/ui/editor/commands/tracks/TrackCommands.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
int clampTrack (int track) noexcept { return TrackState::clampTrackIndex (track); }

// The stored count is limited to the array's range before it is used, so the loops and index tests
// built on it stay inside the array even if the record holds a negative or oversized count.
int poolCount (const Model::SavedChops& pool) noexcept
{
    return juce::jlimit (0, Model::SavedChops::maxChops, static_cast<int> (pool.count));
}

int frameCount (const Model::ChopFrames& frames) noexcept
{
    return juce::jlimit (0, Model::ChopFrames::maxFrames, static_cast<int> (frames.count));
}

bool inPool (const Model::SavedChops& pool, int index) noexcept { return index >= 0 && index < poolCount (pool); }

// Does no bounds check of its own. Call it only with an index that inPool has accepted or that a
// loop up to poolCount produced.
SavedChop& chopAt (Model::SavedChops& pool, int index) { return pool.chops[static_cast<size_t> (index)]; }

// "Chop " followed by one or more digits and nothing else: a default name.
bool isDefaultChopName (const juce::String& name)
{
    // The text after the prefix must be digits alone: "Chop 12" leaves "12" and passes, "Chop 12
    // copy" leaves "12 copy" and fails, and a bare "Chop " leaves nothing and fails.
    const auto rest = name.fromFirstOccurrenceOf ("Chop ", false, false);
    return name.startsWith ("Chop ") && rest.isNotEmpty() && rest.containsOnly ("0123456789");
}

// Returns the lowest index whose two edges both match within tolerance, or -1. One shared edge is
// not enough, so neighbouring or overlapping chops do not count as duplicates.
int sameSpanIndex (const Model::SavedChops& pool, double start, double end)
{
    for (int i = 0; i < poolCount (pool); ++i)
    {
        const auto& chop = pool.chops[static_cast<size_t> (i)];
        if (approxEqual (chop.startPercent, start) && approxEqual (chop.endPercent, end))
            return i;
    }
    return -1;
}

// A new chop over the span, as saving a range or a frame makes it.
SavedChop makeSavedChop (const Model::SavedChops& pool, double start, double end, const Model::SamplerEngineConfig& config)
{
    SavedChop chop;
    chop.startPercent = start;
    chop.endPercent = end;
    // The number and the name are both worked out against the pool as it stands, so the chop has
    // to be built before it is appended.
    chop.id = SavedChopPoolCommands::lowestFreeNumber (pool);
    setSavedChopName (chop, makeUniqueSavedChopName (pool));
    // The fades are read from the sampler settings once, at saving time. The chop then carries its
    // own values, which setSavedChopEnvelope can change separately.
    chop.chopFadeInSeconds = config.chopFadeInSeconds.load();
    chop.chopFadeOutSeconds = config.chopFadeOutSeconds.load();
    return chop;
}

// The caller must have checked that the pool is not full, since the write goes to the slot just
// past the last used one. With 3 chops it fills slot 3 and sets the count to 4.
void append (Model::SavedChops& pool, const SavedChop& chop)
{
    pool.chops[static_cast<size_t> (poolCount (pool))] = chop;
    pool.count = poolCount (pool) + 1;
}

juce::String savedText (const SavedChop& chop) { return "Saved " + savedChopName (chop) + " to this page's pool"; }

// The nearest candidate within 0.0001 percent, the earlier one winning ties; the value otherwise.
double snapPercent (double value, const std::vector<double>& candidates)
{
    // Starting from the value itself means an empty list, or one with nothing close enough,
    // returns the input unchanged.
    auto best = value;
    auto bestDistance = 0.0001f;
    bool found = false;
    for (auto candidate : candidates)
    {
        const auto distance = static_cast<float> (std::abs (candidate - value));
        // The found flag lets a first candidate at exactly the limit through, which the strict
        // comparison alone would reject. For 25.00004 with candidates 25.0 and 25.00006, the
        // distances are about 0.00004 and 0.00002, so 25.00006 wins.
        if (distance <= 0.0001f && (! found || distance < bestDistance))
        {
            best = candidate;
            bestDistance = distance;
            found = true;
        }
    }
    return best;
}

// Turns a 0..1 position into percent, so 0.25 gives 25. Positions outside the track end up at 0 or
// 100.
double percentOf (float position) noexcept
{
    return juce::jlimit (0.0, 100.0, static_cast<double> (position) * 100.0);
}
} // namespace

juce::String SavedChopPoolCommands::poolFullText()
{
    return "Pool is full: this page already holds " + juce::String (Model::SavedChops::maxChops) + " saved chops";
}

int SavedChopPoolCommands::lowestFreeNumber (const Model::SavedChops& pool)
{
    // The loop needs no upper bound: a pool of n chops can occupy at most n numbers, so one of
    // 0..n is free. Ids 0, 1 and 3 give 2, which also means the number of a deleted chop is handed
    // out again.
    for (int number = 0;; ++number)
    {
        bool taken = false;
        for (int i = 0; i < poolCount (pool) && ! taken; ++i)
            taken = pool.chops[static_cast<size_t> (i)].id == number;
        if (! taken)
            return number;
    }
}

// Closes the gap by shifting later chops down one place, which keeps their order. Removing index 1
// of 4 moves 2 and 3 to 1 and 2, clears slot 3 and leaves a count of 3. An index outside the pool
// changes nothing.
void SavedChopPoolCommands::removeSavedChop (Model::SavedChops& pool, int index)
{
    const auto count = poolCount (pool);
    if (index < 0 || index >= count)
        return;
    std::move (pool.chops.begin() + index + 1, pool.chops.begin() + count, pool.chops.begin() + index);
    // After the shift the last slot still holds what was moved out of it, so it is reset to a
    // default chop before the count drops.
    pool.chops[static_cast<size_t> (count - 1)] = SavedChop {};
    pool.count = count - 1;
}

// Queries -----------------------------------------------------------------------------------------

Model::SavedChops SavedChopPoolCommands::getSavedChops (int track) const
{
    return commands.getProcessor().copySavedChops (clampTrack (track));
}

// The live record's own counter, so a poll on every screen tick never copies the pool.
int SavedChopPoolCommands::getSavedChopsRevision (int track) const
{
    return commands.getProcessor().track (clampTrack (track)).savedChops.liveValue().revision;
}

SavedChop SavedChopPoolCommands::getSavedChop (int track, int index) const
{
    const auto pool = getSavedChops (track);
    // An index outside the pool yields a default chop rather than an error, so a caller that must
    // tell the two apart has to check the index itself.
    return inPool (pool, index) ? pool.chops[static_cast<size_t> (index)] : SavedChop {};
}

int SavedChopPoolCommands::getTrackAudioGeneration (int track) const
{
    const auto* engine = commands.getProcessor().getRealtimeManager();
    // Without an engine the answer is 0, so callers can poll this before audio is running.
    return engine == nullptr ? 0 : engine->getTrackEngineState (clampTrack (track)).audioGeneration.load();
}

// Saving ------------------------------------------------------------------------------------------

bool SavedChopPoolCommands::commitPool (int track, const Model::SavedChops& pool, const juce::String& name)
{
    // The whole edited pool goes into one action, and this is the point where an edit leaves the
    // local copy. The result tells the caller whether the action was performed; callers that
    // announce success wait for it.
    auto& processor = commands.getProcessor();
    return commands.performUndoable (UndoableStateCommand::makeSavedChopsAction (processor.commandTarget(), track, pool), name);
}

// Expects percent values and a valid track index. The checks run from width to capacity to
// duplicate, and the first to fail decides which message the user sees.
int SavedChopPoolCommands::addSpan (int track, double start, double end)
{
    auto& processor = commands.getProcessor();
    auto pool = processor.copySavedChops (track);
    // Also catches edges that snapped onto the same point, where the width is 0, and reversed
    // edges, where it is negative.
    if (end - start < minimumWidthPercent)
    {
        commands.setInfoText ("Not enough free space here: the gap beside the saved chop is too small to hold another one");
        return -1;
    }
    if (poolCount (pool) >= Model::SavedChops::maxChops)
    {
        commands.setInfoText (poolFullText());
        return -1;
    }
    if (const auto existing = sameSpanIndex (pool, start, end); existing >= 0)
    {
        commands.setInfoText ("This chop is already saved as " + savedChopName (chopAt (pool, existing)));
        return -1;
    }

    const auto chop = makeSavedChop (pool, start, end, processor.samplerEngineConfig);
    // Read before append, because the old count is the index the new chop will take.
    const auto index = poolCount (pool);
    append (pool, chop);
    if (! commitPool (track, pool, "Save Chop To Pool"))
        return -1;
    commands.setInfoText (savedText (chop));
    return index;
}

// Takes the range as 0..1 fractions and returns what addSpan returns. Chop boundaries must exist
// before anything can be saved, even though they otherwise serve only as snapping targets here.
int SavedChopPoolCommands::saveChopRange (float start, float end)
{
    auto& processor = commands.getProcessor();
    const auto track = commands.currentTrack();
    const auto boundaries = commands.chops().getChopBoundaries();
    if (boundaries.empty())
    {
        commands.setInfoText ("No chops to save yet: import audio and reveal chops with the slider first");
        return -1;
    }
    // A reversed, empty or negative range is dropped without a message. An end beyond 1 is
    // accepted and becomes 100 percent in percentOf.
    if (start < 0.0f || start >= end)
        return -1;

    // A float position rarely converts back to the exact stored percent: 0.3f becomes about
    // 30.0000012. Snapping to known edges restores the stored double, so neighbouring chops share
    // an identical boundary and a repeated save is recognised as a duplicate. The track's two ends
    // come first and therefore win ties.
    std::vector<double> candidates { 0.0, 100.0 };
    candidates.insert (candidates.end(), boundaries.begin(), boundaries.end());
    const auto pool = processor.copySavedChops (track);
    for (int i = 0; i < poolCount (pool); ++i)
    {
        candidates.push_back (pool.chops[static_cast<size_t> (i)].startPercent);
        candidates.push_back (pool.chops[static_cast<size_t> (i)].endPercent);
    }
    const auto frames = processor.copyChopFrames (track);
    // Frame edges join the candidates too, so a range drawn up to a frame meets it exactly.
    for (int i = 0; i < frameCount (frames); ++i)
    {
        candidates.push_back (frames.frames[static_cast<size_t> (i)].startPercent);
        candidates.push_back (ChopFrame::endPercent (frames.frames[static_cast<size_t> (i)]));
    }

    return addSpan (track, snapPercent (percentOf (start), candidates), snapPercent (percentOf (end), candidates));
}

// Turns a frame into a saved chop and removes the frame, as one undo step. All refusals come
// before either copy is changed, so a refused save leaves the frame where it was.
bool SavedChopPoolCommands::saveFramedChop (int track, int frame)
{
    auto& processor = commands.getProcessor();
    track = clampTrack (track);
    auto frames = processor.copyChopFrames (track);
    if (frame < 0 || frame >= frameCount (frames))
        return false;

    const auto& source = frames.frames[static_cast<size_t> (frame)];
    // Both edges are copied out as values, because the frame's slot is overwritten further down
    // when the later frames shift.
    const auto start = source.startPercent;
    const auto end = std::min (source.startPercent + source.spanPercent, 100.0);
    // Written as a negated comparison so that a NaN width is refused along with zero and negative
    // ones.
    if (! (end - start > 0.0))
        return false;

    auto pool = processor.copySavedChops (track);
    if (poolCount (pool) >= Model::SavedChops::maxChops)
    {
        commands.setInfoText (poolFullText());
        return false;
    }
    if (const auto existing = sameSpanIndex (pool, start, end); existing >= 0)
    {
        commands.setInfoText ("This chop is already saved as " + savedChopName (chopAt (pool, existing)));
        return false;
    }

    const auto chop = makeSavedChop (pool, start, end, processor.samplerEngineConfig);
    append (pool, chop);

    // The frame leaves its list the way removeSavedChop takes out a chop: later frames move down
    // one place and the freed last slot is reset.
    const auto count = frameCount (frames);
    std::move (frames.frames.begin() + frame + 1, frames.frames.begin() + count, frames.frames.begin() + frame);
    frames.frames[static_cast<size_t> (count - 1)] = ChopFrame {};
    frames.count = count - 1;

    // Queued after the checks above have passed, so a request they refuse does not trigger it.
    processor.queueReleaseFrameSpan (true);
    // The pool action goes first because it opens the transaction that the frame action then
    // joins. If it does not succeed, the frame list must stay untouched, or the frame would vanish
    // without a chop to replace it.
    if (! commitPool (track, pool, "Save Framed Chop To Pool"))
        return false;
    // Joining the current transaction is what lets a single undo both remove the chop and bring
    // the frame back. A separate performUndoable call would split them into two steps.
    commands.performUndoableInCurrentTransaction (UndoableStateCommand::makeChopFramesAction (processor.commandTarget(), track, frames));
    commands.setInfoText (savedText (chop));
    return true;
}

// Converts a musical length into a share of the track and puts a frame of that width at the middle
// of the visible range. The new frame goes to the end of the track's frame list.
bool SavedChopPoolCommands::placeFixedFrame (float bpm, float beats, int lengthId)
{
    auto& processor = commands.getProcessor();
    auto& trackCommands = commands.tracks();
    const auto track = commands.currentTrack();
    const auto trackSeconds = trackCommands.getTrackLengthSeconds (track);
    if (! (trackSeconds > 0.0f))
    {
        commands.setInfoText ("Import audio before framing a fixed length");
        return false;
    }

    bpm = juce::jlimit (20.0f, 300.0f, bpm);
    // Beats become seconds at the limited tempo: 4 beats at 120 BPM last 2 seconds. Negative beats
    // count as 0 and are later refused as too short.
    const auto musicalSeconds = static_cast<double> (std::max (beats, 0.0f)) * 60.0 / std::max (static_cast<double> (bpm), 1.0);
    // The playback rate says how much source is consumed per second heard. At a rate of 2, those 2
    // seconds need 4 seconds of source.
    const auto sourceSeconds = musicalSeconds * trackCommands.getPlaybackRate (track);
    // Seconds become samples, then a percentage of the track. At 48000 samples per second, 4
    // seconds are 192000 samples, which is 10 percent of a track of 1920000.
    const auto spanPercent = sourceSeconds * 100.0 * processor.runtimeStatus.sampleRate.load()
                             / static_cast<double> (trackCommands.getTrackSampleCount (track));

    if (spanPercent > 100.0)
    {
        commands.setInfoText ("That length is " + formatDurationText (sourceSeconds) + " of source, longer than this track's "
                              + formatDurationText (trackSeconds));
        return false;
    }
    if (spanPercent < minimumWidthPercent)
    {
        commands.setInfoText ("That length is too short to frame on this track");
        return false;
    }

    // The visible range is held as fractions, so a view from 0.2 to 0.6 has its centre at 40
    // percent.
    const auto centre = (static_cast<double> (commands.visibleRangeStart) + static_cast<double> (commands.visibleRangeEnd)) / 2.0 * 100.0;
    // The frame slides back inside the track rather than being cut. A 10 percent frame centred on
    // 40 starts at 35; centred on 98 it would start at 93 and is held at 90, so it ends at 100.
    const auto start = juce::jlimit (0.0, std::max (100.0 - spanPercent, 0.0), centre - spanPercent / 2.0);

    auto frames = processor.copyChopFrames (track);
    if (frameCount (frames) >= Model::ChopFrames::maxFrames)
    {
        commands.setInfoText ("This track already carries " + juce::String (Model::ChopFrames::maxFrames) + " frames");
        return false;
    }
    for (int i = 0; i < frameCount (frames); ++i)
    {
        const auto& frame = frames.frames[static_cast<size_t> (i)];
        // Repeating the command without scrolling computes the same place again, which would stack
        // two frames exactly. Only position and width are compared, so a different length id or
        // tempo that gives the same span is refused too.
        if (approxEqual (frame.startPercent, start) && approxEqual (frame.spanPercent, spanPercent))
        {
            commands.setInfoText ("A frame of that length already sits here. Slide it first, then frame another");
            return false;
        }
    }

    // The frame keeps the limited tempo, not the one passed in, so its stored tempo agrees with
    // its width.
    frames.frames[static_cast<size_t> (frameCount (frames))] = ChopFrame { start, spanPercent, lengthId, bpm };
    frames.count = frameCount (frames) + 1;
    if (! commands.performUndoable (UndoableStateCommand::makeChopFramesAction (processor.commandTarget(), track, frames), "Place Fixed Frame"))
        return false;
    // Reports the length as heard, whereas the too-long message above reports source seconds. The
    // two differ when the playback rate is not 1.
    commands.setInfoText ("Framed " + formatDurationText (musicalSeconds)
                          + ". Drag the grip to place it, hold Ctrl and click inside it to save, or click its X to remove it");
    return true;
}

// Pool edits --------------------------------------------------------------------------------------

void SavedChopPoolCommands::deleteSavedChop (int track, int index)
{
    track = clampTrack (track);
    auto pool = commands.getProcessor().copySavedChops (track);
    if (! inPool (pool, index))
        return;
    removeSavedChop (pool, index);
    commitPool (track, pool, "Delete Saved Chop");
}

void SavedChopPoolCommands::duplicateSavedChop (int track, int index)
{
    track = clampTrack (track);
    auto pool = commands.getProcessor().copySavedChops (track);
    if (! inPool (pool, index))
        return;
    if (poolCount (pool) >= Model::SavedChops::maxChops)
    {
        commands.setInfoText (poolFullText());
        return;
    }

    // This is a copy, not a reference, so the changes below leave the source chop alone while its
    // sound settings carry over.
    auto copy = chopAt (pool, index);
    const auto sourceName = savedChopName (copy);
    // The copied id still belongs to the source, so it is replaced before the duplicate joins the
    // pool.
    copy.id = lowestFreeNumber (pool);
    // A default name gets a fresh default name, while a custom one such as "Kick" becomes "Kick
    // copy".
    setSavedChopName (copy, isDefaultChopName (sourceName) ? makeUniqueSavedChopName (pool) : sourceName + " copy");
    const auto newIndex = poolCount (pool);
    append (pool, copy);
    // The message counts from 1: duplicating index 0 in a pool of 3 reads "Duplicated 1 as 4",
    // since the duplicate is appended at the end.
    if (commitPool (track, pool, "Duplicate Saved Chop"))
        commands.setInfoText ("Duplicated " + juce::String (index + 1) + " as " + juce::String (newIndex + 1));
}

void SavedChopPoolCommands::renameSavedChop (int track, int index, const juce::String& name)
{
    const auto trimmed = name.trim();
    if (trimmed.isEmpty())
    {
        commands.setInfoText ("Chop names cannot be empty");
        return;
    }

    track = clampTrack (track);
    auto pool = commands.getProcessor().copySavedChops (track);
    if (! inPool (pool, index))
        return;
    auto renamed = chopAt (pool, index);
    setSavedChopName (renamed, trimmed);
    // Compares the names as setSavedChopName stored them instead of the typed text, so input that
    // ends up as the same stored name adds no undo step.
    if (renamed.name == chopAt (pool, index).name)
        return;
    chopAt (pool, index) = renamed;
    commitPool (track, pool, "Rename Saved Chop");
}

void SavedChopPoolCommands::resizeSavedChop (int index, bool startEdge, double percent)
{
    const auto track = commands.currentTrack();
    auto pool = commands.getProcessor().copySavedChops (track);
    if (! inPool (pool, index))
        return;

    auto& chop = chopAt (pool, index);
    // The moving edge may go as far as the track's end on one side and the minimum width from the
    // fixed edge on the other. For a chop at 20..30, the start may lie in 0..29.95 and the end in
    // 20.05..100.
    const auto low = startEdge ? 0.0 : chop.startPercent + minimumWidthPercent;
    const auto high = startEdge ? chop.endPercent - minimumWidthPercent : 100.0;
    // The limits cross when the fixed edge lies closer than the minimum width to the track's end,
    // and jlimit needs them in order.
    if (low > high)
        return;

    // A reference into the pool copy, so assigning to it below edits the pool that gets committed.
    auto& edge = startEdge ? chop.startPercent : chop.endPercent;
    const auto value = juce::jlimit (low, high, percent);
    // Compared at float precision, so a drag that ends practically where it began leaves no undo
    // step.
    if (approxEqualF (static_cast<float> (value), static_cast<float> (edge)))
        return;
    edge = value;
    commitPool (track, pool, "Resize Saved Chop");
}

void SavedChopPoolCommands::moveSavedChop (int index, double newStart)
{
    const auto track = commands.currentTrack();
    auto pool = commands.getProcessor().copySavedChops (track);
    if (! inPool (pool, index))
        return;

    auto& chop = chopAt (pool, index);
    const auto width = chop.endPercent - chop.startPercent;
    // The width is kept and the start gives way: moving a 20..30 chop to 95 puts it at 90..100.
    const auto start = newStart < 0.0 ? 0.0 : std::min (newStart, std::max (100.0 - width, 0.0));
    if (approxEqualF (static_cast<float> (start), static_cast<float> (chop.startPercent)))
        return;
    chop.startPercent = start;
    // Adding the width back can round slightly above 100, so the end is capped.
    chop.endPercent = std::min (start + width, 100.0);
    commitPool (track, pool, "Move Saved Chop");
}

// Cuts one chop in two at x. The left part keeps its slot, number and name; the right part gets
// new ones and goes to the end of the pool, not next to the left part.
void SavedChopPoolCommands::splitSavedChopAtPercent (int track, double x, int preferredIndex)
{
    track = clampTrack (track);
    auto pool = commands.getProcessor().copySavedChops (track);
    // Both comparisons are strict, so a point exactly on an edge does not lie inside the chop. The
    // index test comes first, which makes -1 an acceptable preferred index.
    const auto holds = [&pool, x] (int i) { return inPool (pool, i) && chopAt (pool, i).startPercent < x && x < chopAt (pool, i).endPercent; };

    // Chops may overlap, so several can contain x. The preferred one wins if it does; otherwise
    // the lowest index that does is taken.
    int chosen = holds (preferredIndex) ? preferredIndex : -1;
    for (int i = 0; i < poolCount (pool) && chosen < 0; ++i)
        if (holds (i))
            chosen = i;
    if (chosen < 0)
        return;

    // Tested after the search, so a click outside all chops stays silent even when the pool is
    // full.
    if (poolCount (pool) >= Model::SavedChops::maxChops)
    {
        commands.setInfoText (poolFullText());
        return;
    }
    auto& chop = chopAt (pool, chosen);
    if (x - chop.startPercent < minimumWidthPercent || chop.endPercent - x < minimumWidthPercent)
    {
        commands.setInfoText ("Too close to the edge to split this chop");
        return;
    }

    // Copied while the chop still has its old end, since the right part inherits that end and the
    // sound settings. Splitting 20..40 at 25 gives 20..25 and 25..40; shortening the left part
    // first would leave the right one empty.
    auto right = chop;
    right.startPercent = x;
    right.id = lowestFreeNumber (pool);
    setSavedChopName (right, makeUniqueSavedChopName (pool));
    chop.endPercent = x;
    const auto leftName = savedChopName (chop);
    append (pool, right);
    if (commitPool (track, pool, "Split Saved Chop"))
        commands.setInfoText ("Split into " + leftName + " and " + savedChopName (right));
}

void SavedChopPoolCommands::splitSavedChopAt (float position, int preferredIndex)
{
    splitSavedChopAtPercent (commands.currentTrack(), percentOf (juce::jlimit (0.0f, 1.0f, position)), preferredIndex);
}

// Joins a chop that ends at the position with one that starts there. The left one survives with
// its own number, name and settings and takes over the right one's end: 10..20 and 20..35 merged
// at 0.2 become 10..35.
void SavedChopPoolCommands::mergeSavedChopsAt (float position)
{
    const auto track = commands.currentTrack();
    auto pool = commands.getProcessor().copySavedChops (track);
    const auto x = static_cast<float> (position * 100.0f);

    int left = -1, right = -1;
    for (int i = 0; i < poolCount (pool); ++i)
    {
        // The first match on each side is kept, so the lowest index decides when several chops
        // share the boundary. Edges are compared as floats because the position arrives as one.
        if (left < 0 && approxEqualF (static_cast<float> (chopAt (pool, i).endPercent), x))
            left = i;
        if (right < 0 && approxEqualF (static_cast<float> (chopAt (pool, i).startPercent), x))
            right = i;
    }

    if (left < 0 || right < 0 || left == right)
    {
        commands.setInfoText ("Nothing to merge at this boundary");
        return;
    }

    chopAt (pool, left).endPercent = chopAt (pool, right).endPercent;
    // The right chop may sit at a lower index than the left, in which case removing it shifts the
    // left one down. The end and the name are therefore read before the removal.
    const auto name = savedChopName (chopAt (pool, left));
    removeSavedChop (pool, right);
    if (commitPool (track, pool, "Merge Saved Chops"))
        commands.setInfoText ("Merged into " + name);
}

// Playback switches -------------------------------------------------------------------------------

template <typename Change>
void SavedChopPoolCommands::toggle (int track, int index, const juce::String& name, Change change)
{
    track = clampTrack (track);
    auto pool = commands.getProcessor().copySavedChops (track);
    if (! inPool (pool, index))
        return;
    // The change edits the copy in place and reports nothing back. A toggle alters its flag
    // whatever the starting state, so no test for an unchanged chop is needed before committing.
    change (chopAt (pool, index));
    commitPool (track, pool, name);
}

void SavedChopPoolCommands::toggleSavedChopReverse (int track, int index)
{
    toggle (track, index, "Reverse Chop", [] (SavedChop& c) { c.isReversed = ! c.isReversed; });
}

void SavedChopPoolCommands::toggleSavedChopLoop (int track, int index)
{
    // Overlap cannot be combined with loop or hold, and whichever is switched on last clears its
    // opposite. Loop and hold may be on together. Switching loop off does not bring overlap back.
    toggle (track, index, "Loop Chop", [] (SavedChop& c)
            {
                c.shouldLoop = ! c.shouldLoop;
                if (c.shouldLoop)
                    c.allowOverlap = false;
            });
}

void SavedChopPoolCommands::toggleSavedChopOverlap (int track, int index)
{
    toggle (track, index, "Overlap Chop", [] (SavedChop& c)
            {
                c.allowOverlap = ! c.allowOverlap;
                // Overlap excludes both other modes, so both are cleared in the same undo step and
                // one undo restores them.
                if (c.allowOverlap)
                    c.shouldLoop = c.holdToSustain = false;
            });
}

void SavedChopPoolCommands::toggleSavedChopHold (int track, int index)
{
    toggle (track, index, "Hold Chop", [] (SavedChop& c)
            {
                c.holdToSustain = ! c.holdToSustain;
                if (c.holdToSustain)
                    c.allowOverlap = false;
            });
}

void SavedChopPoolCommands::toggleSavedChopTail (int track, int index)
{
    toggle (track, index, "Tail Chop", [] (SavedChop& c) { c.useTailFx = ! c.useTailFx; });
}
