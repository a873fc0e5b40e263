/*
 * Carries out whole-track work for the editor: copying one track onto another, emptying a track,
 * deleting other sessions' stem folders and answering questions about a track's audio. Copy and
 * delete follow the same path: the track arguments are checked, a settings lambda is built, and an
 * audio request decides whether it goes ahead. If the request refuses, only a message is shown. If
 * it accepts, the undo history is reset and the model is marked as changed. The queries read
 * engine and processor state and change nothing.
 */
#include "plugin/ui/editor/commands/tracks/TrackCommands.h"

#include "plugin/core/FileLocations.h"
#include "plugin/core/PluginProcessor.h"
#include "plugin/engine/RealtimeManager.h"
#include "plugin/files/projects/ProjectStore.h"
#include "plugin/jobs/BackgroundJobs.h"
#include "plugin/jobs/TrackAudioCommit.h"
#include "plugin/ui/editor/commands/EditorCommands.h"
#include "plugin/ui/editor/commands/EditorHelpers.h"

#include <cmath>
#include <memory>

namespace
{
// Rejects an index instead of clamping it, so a bad track number never makes a copy or delete hit
// a neighbouring track.
bool isTrack (int track) noexcept { return track >= 0 && track < PluginProcessor::numTracks; }
} // namespace

TrackCommands::TrackCommands (EditorCommands& root) : commands (root) {}

juce::String TrackCommands::trackName (int track)
{
    // Adds the clamped index to 'A', so 0 gives "Audio Track A" and 2 gives "Audio Track C". An
    // index past the end yields the last track's name.
    return "Audio Track " + juce::String::charToString (static_cast<juce::juce_wchar> ('A' + TrackState::clampTrackIndex (track)));
}

void TrackCommands::duplicateTrack (int from, int to)
{
    if (! isTrack (from) || ! isTrack (to) || from == to)
        return;

    auto& processor = commands.getProcessor();
    // Settings travel as a completion passed to the audio request, so a refusal leaves the
    // target's records as they were. The processor is captured by reference and the indices by
    // value.
    const auto copySettings = [&processor, from, to]
    {
        auto& source = processor.track (from);
        auto& target = processor.track (to);
        target.speed = source.speed;
        target.pitch = source.pitch;
        target.tempo = source.tempo;
        target.originalTempo = source.originalTempo;
        target.key = source.key;
        target.reverb = source.reverb;
        target.polyphony = source.polyphony;
        target.triggerMode = source.triggerMode;
        target.lastImport.lastImportPath.set (source.lastImport.lastImportPath.get());
        target.displayName.displayName.set (source.displayName.displayName.get());
        target.chopCount = source.chopCount;
        target.chopMode = source.chopMode;
        // The copied audio plays as the source plays it: its direction, its stem selection and
        // the rankings that go with it, and the switches that shape it.
        target.reverse = source.reverse;
        target.stemMode = source.stemMode;
        target.velocityToVolume = source.velocityToVolume;
        target.autoRoundTempo = source.autoRoundTempo;
        // Chop points, saved chops, effects and frames go through the processor's copy and set
        // calls, not by plain assignment like the fields above.
        processor.setChopPoints (to, processor.copyChopPoints (from));
        processor.setSavedChops (to, processor.copySavedChops (from));
        processor.setEffectsRack (to, processor.copyEffectsRack (from));
        processor.setChopFrames (to, processor.copyChopFrames (from));
    };

    // The first test guards against an empty std::function, which would throw when called. A
    // missing request and a refusing one therefore end in the same message.
    if (! audioRequests.duplicateTrackAudio || ! audioRequests.duplicateTrackAudio (from, to, copySettings))
    {
        commands.setInfoText ("Cannot duplicate right now: wait for the current import or processing to finish");
        return;
    }

    // Older steps would put the target's previous records back over the copy.
    commands.resetUndoHistory();
    // Reached only after the request was accepted; a refusal returns earlier with the undo history
    // and the model mark untouched.
    commands.markModelChanged();
    commands.setInfoText ("Duplicated " + trackName (from) + " to " + trackName (to));
}

void TrackCommands::deleteTrack (int track)
{
    if (! isTrack (track))
        return;

    auto& processor = commands.getProcessor();
    // Puts the listed settings back to their starting values, such as 120 BPM, 12 chops and
    // transient chopping. It is handed over as a completion, so a refused delete keeps the track's
    // settings.
    const auto resetSettings = [&processor, track]
    {
        auto& t = processor.track (track);
        t.speed.speedSemitone = 0.0f;
        t.pitch.pitchSemitone = 0.0f;
        t.tempo.bpmPlusMinus = 0.0f;
        t.originalTempo.originalTempo = 120.0f;
        t.key.originalKey = 0;
        t.key.isMinor = false;
        t.reverb.UseReverb = false;
        t.reverb.ReverbType = Model::Reverb::serial;
        t.polyphony.isPolyphonic = false;
        t.triggerMode.mode = Model::TrackTriggerMode::hybrid;
        t.lastImport.lastImportPath.set ({});
        t.displayName.displayName.set ({});
        t.chopCount.chopCount = 12;
        t.chopMode.chopMode = Model::ChopMode::transient;

        // The pools are not edited in place: a fresh record is cleared and handed to the setter,
        // which replaces the track's own.
        auto points = std::make_unique<Model::ChopPoints>();
        processor.setChopPoints (track, Model::ChopPoints::clear (*points));
        auto pool = std::make_unique<Model::SavedChops>();
        processor.setSavedChops (track, Model::SavedChops::clear (*pool));
        processor.setEffectsRack (track, Model::EffectsRack {});

        auto frames = processor.copyChopFrames (track);
        // The release is queued before the frames are cleared, while the track's record still
        // holds them. A track without frames skips both steps.
        if (frames.count > 0)
        {
            processor.queueReleaseFrameSpan (true);
            processor.setChopFrames (track, Model::ChopFrames::clear (frames));
        }
    };

    if (! audioRequests.deleteTrackAudio || ! audioRequests.deleteTrackAudio (track, resetSettings))
    {
        commands.setInfoText ("Cannot delete right now: wait for the current import or processing to finish");
        return;
    }

    // Older steps of this track would bring back records of the audio that is gone.
    commands.resetUndoHistory();
    commands.markModelChanged();
    commands.setInfoText ("Deleted " + trackName (track));
}

// Walks the stem folders of other sessions, deletes those that pass the checks and reports the
// bytes freed. The current session's folder is given to the listing so that it can be told apart
// from the others.
void TrackCommands::clearStemCache()
{
    const auto base = FileLocations::getUserDataFolder();
    const juce::String prefix (ProjectStore::sessionFolderPrefix);
    const auto current = commands.getProcessor().getCurrentSessionFolder();

    juce::int64 total = 0;
    for (const auto& stems : listOtherSessionStemFolders (base, prefix, current))
    {
        // Deletion is recursive and permanent, so each listed path is checked again here: neither
        // it nor the base may be an empty File, and it must be a stems folder under the base with
        // the session prefix.
        if (stems == juce::File() || base == juce::File() || ! isStemsFolderOf (stems, base, prefix))
            continue;
        // The size has to be taken before the delete, as there is nothing left to measure
        // afterwards. It counts only when the whole delete succeeds: with folders of 100 MB and 50
        // MB where the second fails, the message reports 100 MB.
        const auto size = folderSizeInBytes (stems);
        if (stems.deleteRecursively (false))
            total += size;
    }
    commands.setInfoText ("Cleared " + juce::File::descriptionOfSizeInBytes (total) + " of stem cache");
}

int TrackCommands::getTrackSampleCount (int track) const
{
    // Clamps the index, unlike the two audio readers below, which refuse one that is out of range.
    const auto* engine = commands.getProcessor().getRealtimeManager();
    return engine == nullptr ? 0 : engine->getTrackEngineState (TrackState::clampTrackIndex (track)).recordedLength.load();
}

bool TrackCommands::viewTrackAudio (int track, TrackAudioAccess::AudioView& view) const
{
    auto* engine = commands.getProcessor().getRealtimeManager();
    // The index test must stay first, because the track number is used directly as an array index
    // in the last operand.
    return isTrack (track) && engine != nullptr
           && TrackAudioAccess::viewPlaybackAudio (engine->jobs().publishedAudio[(size_t) track], view);
}

std::vector<WaveformPeak> TrackCommands::getPeaksForRange (int track, float startPercent, float endPercent, int bars) const
{
    auto* engine = commands.getProcessor().getRealtimeManager();
    if (! isTrack (track) || engine == nullptr)
        return {};
    return engine->jobs().commits().getPeaksForRange (track, startPercent, endPercent, bars);
}

float TrackCommands::getTrackLengthSeconds (int track) const
{
    const auto& status = commands.getProcessor().runtimeStatus;
    // An index that is no track means the active track here, whose length comes from the runtime
    // status instead of the engine.
    const auto count = isTrack (track) ? getTrackSampleCount (track) : status.activeTrackLength.load();
    const auto rate = status.sampleRate.load();
    // Written as a negated comparison so that a NaN rate is caught along with zero and negative
    // ones. Otherwise 96000 samples at 48000 Hz give 2 seconds.
    if (count <= 0 || ! (rate > 0.0f))
        return 0.0f;
    return static_cast<float> (count) / rate;
}

float TrackCommands::getPlaybackRate (int track) const
{
    auto& processor = commands.getProcessor();
    auto bpm = processor.trackOriginalTempo (track).load();
    // The tempo is the divisor below, so zero, negative and NaN values are replaced by 120.
    if (! (bpm > 0.0f))
        bpm = 120.0f;
    const auto speed = juce::jlimit (-48.0f, 48.0f, processor.trackSpeed (track).load());
    const auto tempo = processor.trackTempoOffset (track).load();
    // Speed scales the tempo first, then the offset is added in BPM, and the sum is divided by the
    // original tempo. At 120 BPM, speed 12 and offset -60 that is (240 - 60) / 120 = 1.5. The 0.01
    // floor keeps the rate above zero when a large negative offset outweighs the tempo.
    return std::max (0.01f, bpm * std::pow (2.0f, speed / 12.0f) + tempo) / bpm;
}
