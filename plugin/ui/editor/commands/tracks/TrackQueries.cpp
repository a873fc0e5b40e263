/*
 * Answers the editor's questions about tempo, key, names and playback, and passes on actions such
 * as page changes, chop triggers, imports and exports. The answers are worked out afresh from the
 * processor's values on each call, so nothing is cached here. Playback is steered by raising flags
 * in the runtime status or by queueing requests on the processor or engine. Calls that need the
 * engine check for null first and do nothing without it.
 */
#include "plugin/ui/editor/commands/tracks/TrackQueries.h"

#include "plugin/core/PluginProcessor.h"
#include "plugin/engine/RealtimeManager.h"
#include "plugin/files/export/ExportJobs.h"
#include "plugin/ui/editor/commands/EditorCommands.h"
#include "plugin/ui/editor/commands/tracks/TrackCommands.h"

#include <cmath>

namespace
{
const char* const noteNames[] = { "C", "C#", "D", "Eb", "E", "F", "F#", "G", "G#", "A", "Bb", "B" };

// The double modulo brings negative keys into range, as % keeps the sign in C++: -1 gives -1 + 12
// = 11, which is "B".
juce::String noteName (int key) { return noteNames[((key % 12) + 12) % 12]; }

// Absorbs float rounding, so a speed of -11.995 still counts as -12.
bool near (float value, float target) noexcept { return std::abs (value - target) <= 0.01f; }
} // namespace

float TrackQueries::getEffectiveTempo (int track) const
{
    return getEffectiveTempoWith (commands.getProcessor().trackTempoOffset (track).load(), track);
}

float TrackQueries::getEffectiveTempoWith (float tempoAdjustment, int track) const
{
    auto& processor = commands.getProcessor();
    // The offset is added after the speed scaling, so it is in BPM of the sounding tempo: 100 BPM
    // at speed 12 with an offset of -5 gives 195. Callers can pass an offset that is not yet
    // stored to see its result.
    return processor.trackOriginalTempo (track).load() * std::pow (2.0f, processor.trackSpeed (track).load() / 12.0f) + tempoAdjustment;
}

bool TrackQueries::isPitchAndTempoNeutral() const
{
    auto& processor = commands.getProcessor();
    const auto track = commands.currentTrack();
    const auto pitchNeutral = near (processor.trackPitch (track).load(), 0.0f);
    // While auto-round is on, the tempo offset is left out of the test. An offset of -0.4 is then
    // still neutral, so the vinyl and halftime states can show as active.
    if (processor.trackAutoRoundTempo (track).load())
        return pitchNeutral;
    return pitchNeutral && near (processor.trackTempoOffset (track).load(), 0.0f);
}

bool TrackQueries::isVinylSpeedActive() const
{
    // The ratio 0.74074 is turned into semitones, about -5.2, because speed is stored in that
    // unit.
    return isPitchAndTempoNeutral()
           && near (commands.getProcessor().trackSpeed (commands.currentTrack()).load(), 12.0f * std::log2 (0.74074f));
}

bool TrackQueries::isHalftimeActive() const
{
    return isPitchAndTempoNeutral() && near (commands.getProcessor().trackSpeed (commands.currentTrack()).load(), -12.0f);
}

juce::String TrackQueries::formatKeyName (int key, float speed, float pitch)
{
    const auto shift = speed + pitch;
    // The cast cuts toward zero, so the remainder has the sign of the shift: 1.5 splits into 1 and
    // 0.5, and -1.5 into -1 and -0.5. That is why each range below has a positive and a negative
    // form.
    const auto whole = static_cast<int> (shift);
    const auto remainder = shift - static_cast<float> (whole);
    const auto k = key + whole;

    if (remainder > -0.25f && remainder < 0.25f)
        return noteName (k);
    // About half a semitone off falls between two notes, and both are named, the lower first. Key
    // 9 with a shift of 0.5 gives "A / Bb"; with -1.5 it gives "G / G#".
    if (remainder >= 0.25f && remainder <= 0.75f)
        return noteName (k) + " / " + noteName (k + 1);
    if (remainder >= -0.75f && remainder <= -0.25f)
        return noteName (k - 1) + " / " + noteName (k);
    // Only remainders beyond 0.75 either way are left, and they round to the next note: a shift of
    // 1.9 on key 0 has whole part 1 and names note 2, "D".
    return remainder > 0.75f ? noteName (k + 1) : noteName (k - 1);
}

// Tries the user's name, then the imported file's name without folder and extension, then the
// lettered default. "C:\Loops\beat.v2.wav" shows as "beat.v2", since only the last dot is cut. A
// path such as "/a/.wav" leaves an empty base and falls through to the default.
juce::String TrackQueries::getTrackDisplayName (int track) const
{
    auto& processor = commands.getProcessor();
    track = TrackState::clampTrackIndex (track);
    if (const auto name = processor.trackDisplayName (track).get(); name.isNotEmpty())
        return name;
    // Sessions saved on Windows keep backslashes in their paths.
    if (const auto path = processor.getTrackLastImportPath (track).replaceCharacter ('\\', '/'); path.isNotEmpty())
        if (const auto base = path.fromLastOccurrenceOf ("/", false, false).upToLastOccurrenceOf (".", false, false); base.isNotEmpty())
            return base;
    return TrackCommands::trackName (track);
}

bool TrackQueries::getOverlap() const { return commands.getProcessor().trackIsPolyphonic (commands.currentTrack()).load(); }
int TrackQueries::getTriggerMode() const { return commands.getProcessor().trackTriggerMode (commands.currentTrack()).load(); }
bool TrackQueries::getVelocityToVolume() const { return commands.getProcessor().trackVelocityToVolume (commands.currentTrack()).load(); }

bool TrackQueries::ignoresNoteRelease (int track) const
{
    auto& processor = commands.getProcessor();
    // On the record page the forced hold overrides the track's own trigger mode.
    if (processor.activePage.activePage.load() == Model::ActivePage::recordPage && processor.performanceForceMidiHold.isEnabled.load())
        return true;
    const auto mode = processor.trackTriggerMode (track).load();
    return mode == Model::TrackTriggerMode::gate || mode == Model::TrackTriggerMode::hybrid;
}

bool TrackQueries::skipPlayRunning() const
{
    const auto& status = commands.getProcessor().runtimeStatus;
    return status.chopSkipPlayback.load() && ! status.playbackStopped.load();
}

bool TrackQueries::isDawDrivingPlayback() const
{
    auto& processor = commands.getProcessor();
    const auto& status = processor.runtimeStatus;
    const auto track = status.nowPlayingTrack.load();
    // The playing track is range-checked before its trigger mode is looked up, because the status
    // can hold a number that is no track. Running skip playback does not count as driven by the
    // DAW.
    return status.nowPlaying.load() && track >= 0 && track < PluginProcessor::numTracks
           && processor.trackTriggerMode (track).load() == Model::TrackTriggerMode::gate && ! skipPlayRunning();
}

int TrackQueries::getSavedChopTotal() const
{
    int total = 0;
    for (int t = 0; t < PluginProcessor::numTracks; ++t)
        total += juce::jlimit (0, Model::SavedChops::maxChops, static_cast<int> (commands.getProcessor().copySavedChops (t).count));
    return total;
}

void TrackQueries::setCurrentPage (int page)
{
    auto& processor = commands.getProcessor();
    auto& status = processor.runtimeStatus;
    if (status.uiRequests.showCapturePanel.load())
    {
        commands.setInfoText ("Close External Record to change page.");
        return;
    }

    page = juce::jlimit (0, static_cast<int> (Model::ActivePage::lastTrackPage), page);
    // Leaves before the stop flags are raised, so choosing the page that is already open does not
    // interrupt playback.
    if (page == processor.activePage.activePage.load())
        return;

    // Has to run before playback is marked as stopped: skipPlayRunning() is false once that flag
    // is set, and the skip flag would then stay raised.
    if (skipPlayRunning())
    {
        status.chopSkipPlayback.exchange (false);
        status.playbackStopped.exchange (true);
    }
    status.playbackStopped.exchange (true);
    // Both flags are raised before the new page is stored, so the stop is already requested when
    // the page changes.
    status.stopRequested.exchange (true);
    processor.activePage.activePage.store (page);
    commands.notifyHostStateChanged();
}

bool TrackQueries::stopAllPlayback()
{
    // False tells the caller that the DAW is in charge and that no flag was touched.
    if (isDawDrivingPlayback())
        return false;
    auto& status = commands.getProcessor().runtimeStatus;
    status.playbackStopped.exchange (true);
    status.stopRequested.exchange (true);
    return true;
}

void TrackQueries::setPerformanceBank (int bank)
{
    auto& processor = commands.getProcessor();
    const auto total = getSavedChopTotal();
    // Banks hold 64 chops. With 130 saved chops the highest bank is 129 / 64 = 2, which covers 129
    // to 130; subtracting one keeps exactly 64 chops in bank 0 alone.
    const auto highest = total > 0 ? (total - 1) / 64 : 0;
    bank = juce::jlimit (0, highest, bank);
    if (bank == processor.runtimeStatus.performanceBank.load())
        return;

    // Sounding chops were started from the old bank, so they are ended before the keys get new
    // chops. Choosing the same bank returns above and cuts nothing off.
    processor.killAllChopPlayback();
    processor.runtimeStatus.performanceBank.exchange (bank);
    commands.setInfoText ("Performance keys play saved chops " + juce::String (bank * 64 + 1) + " to "
                          + juce::String (std::min (total, bank * 64 + 64)) + " of " + juce::String (total));
}

void TrackQueries::triggerSavedChop (int page, int savedChop)
{
    auto& processor = commands.getProcessor();
    // Inside a host, the record page drops the trigger without a message while playing with the
    // DAW is enabled. Standalone ignores that switch.
    if (processor.activePage.activePage.load() == Model::ActivePage::recordPage && ! processor.isStandalone()
        && processor.performancePlayWithDaw.isEnabled.load())
        return;
    processor.queueTriggerSavedChop (page, savedChop);
}

bool TrackQueries::triggerChop (int track, int chop)
{
    auto* engine = commands.getProcessor().getRealtimeManager();
    // False covers both a missing engine and a request that the engine did not queue.
    return engine != nullptr && engine->queueTriggerChop (track, chop);
}

bool TrackQueries::releaseSavedChop (int page, int savedChop)
{
    auto* engine = commands.getProcessor().getRealtimeManager();
    return engine != nullptr && engine->queueReleaseSavedChop (page, savedChop);
}

void TrackQueries::triggerFrameSpan (int track, int frame)
{
    if (auto* engine = commands.getProcessor().getRealtimeManager())
        (void) engine->queueTriggerFrameSpan (track, frame);
}

void TrackQueries::releaseGapSpan()
{
    if (auto* engine = commands.getProcessor().getRealtimeManager())
        (void) engine->queueReleaseGapSpan (false);
}

void TrackQueries::rememberImportFolder (const juce::File& file, int track)
{
    // A folder or a vanished file is turned away here, as is any call made before an import
    // function is set, since calling an empty std::function throws.
    if (file.getFullPathName().isEmpty() || ! file.existsAsFile() || ! queueFileImport)
        return;
    // Old text is cleared before the import is queued, so a message set during queueing is not
    // wiped.
    commands.setInfoText ({});
    if (! queueFileImport (file.getFullPathName(), track))
        return;
    // The folder is remembered only once the import was accepted, so a refused file does not
    // change where the next import starts.
    SettingsManager().setValue (SettingsManager::lastDirectoryUsedForImportKey, file.getParentDirectory().getFullPathName());
}

void TrackQueries::clearTrackSourcePath()
{
    commands.getProcessor().activeTrackLastImportPath().set ({});
}

bool TrackQueries::startChopExport (std::vector<ChopExport::ChopExportJob> jobs, const juce::String& formatKey,
                                    ChopExport::ChopExportMode mode, const juce::File& target, int sampleRate, int bitDepth,
                                    bool includeEffectTails, bool disableGainReduction, bool disableLimiter)
{
    auto& processor = commands.getProcessor();
    auto* exports = processor.getExportJobs();
    auto* engine = processor.getRealtimeManager();
    // Returns false without a message, whereas a refusal by the export itself fills in the text
    // shown below.
    if (exports == nullptr || engine == nullptr)
        return false;

    juce::String refusal;
    // The jobs are moved into the call, so they must not be read again in this method, not even
    // after a refusal.
    if (exports->startChopExport (processor, *engine, std::move (jobs), formatKey, mode, target, sampleRate, bitDepth,
                                  includeEffectTails, disableGainReduction, disableLimiter, refusal))
        return true;
    commands.setInfoText (refusal);
    return false;
}
