#include "plugin/ui/editor/commands/DialogCommands.h"

#include "plugin/core/PluginProcessor.h"
#include "plugin/files/export/ExportJobs.h"
#include "plugin/ui/editor/commands/EditorCommands.h"
#include "plugin/ui/editor/commands/EditorStateCommands.h"
#include "plugin/ui/editor/commands/tracks/TrackQueries.h"

#include <cmath>

void DialogCommands::setOriginalTempoAndKey (float tempo, int key)
{
    auto& processor = commands.getProcessor();
    const auto track = commands.currentTrack();
    Model::OriginalTempo tempoRecord;
    tempoRecord.originalTempo = juce::jlimit (Model::OriginalTempo::minTempo, Model::OriginalTempo::maxTempo, tempo);
    commands.performUndoable (UndoableStateCommand::makeOriginalTempoAction (processor.commandTarget(), track, tempoRecord),
                              "Source BPM and Key Change");
    Model::Key keyRecord;
    keyRecord.originalKey = ((key % 12) + 12) % 12;
    keyRecord.isMinor = processor.track (track).key.isMinor.load();
    commands.performUndoableInCurrentTransaction (UndoableStateCommand::makeKeyAction (processor.commandTarget(), track, keyRecord));
}

void DialogCommands::matchTargetTempo (float target, bool redoSpeed)
{
    auto& processor = commands.getProcessor();
    auto& state = commands.state();
    const auto track = commands.currentTrack();
    if (redoSpeed)
    {
        const auto original = processor.trackOriginalTempo (track).load();
        if (! (original > 0.0f) || ! std::isfinite (original) || ! (target > 0.0f))
        {
            commands.setInfoText ("Cannot match the tempo: the track has no original tempo");
            return;
        }
        state.setTempoAdjustment (0.0f, true);
        state.setPitch (0.0f, false);
        state.setSpeed (-12.0f * std::log2 (original / target), false);
        return;
    }
    const auto effective = commands.queries().getEffectiveTempo (track);
    state.setTempoAdjustment (target - effective + processor.trackTempoOffset (track).load(), true);
}

void DialogCommands::turnOffAutoRound (int track)
{
    if (track < 0 || track > 8)
        return;
    auto& processor = commands.getProcessor();
    if (! processor.trackAutoRoundTempo (track).load())
        return;
    Model::TrackAutoRoundTempo record;
    record.enabled = false;
    commands.performUndoable (UndoableStateCommand::makeTrackAutoRoundTempoAction (processor.commandTarget(), track, record),
                              "Auto-Round Tempo");
}

DialogCommands::DialogCommands (EditorCommands& root) : commands (root)
{
    if (const auto* exports = commands.getProcessor().getExportJobs())
        reportedExports = exports->finishedCount();
}

bool DialogCommands::isExportRunning() const { return commands.getProcessor().runtimeStatus.exportActive.load(); }

void DialogCommands::reportFinishedExport()
{
    const auto* exports = commands.getProcessor().getExportJobs();
    if (exports == nullptr || exports->finishedCount() == reportedExports)
        return;
    reportedExports = exports->finishedCount();
    if (exports->lastSucceeded())
    {
        commands.setInfoText ("Exported to " + exports->lastTarget().getFullPathName());
        return;
    }
    // The reasons come one a line; the bar has one.
    const auto reason = juce::StringArray::fromLines (exports->lastMessage()).joinIntoString ("; ").trim();
    commands.setInfoText (reason == ExportJobs::cancelledText ? reason
                                                              : reason.isEmpty() ? juce::String ("Export failed")
                                                                                 : "Export failed: " + reason);
}

bool DialogCommands::reportRefusal (bool started, const juce::String& refusal)
{
    if (! started)
        commands.setInfoText (isExportRunning() ? juce::String (exportAlreadyRunningText) : refusal);
    return started;
}

bool DialogCommands::exportTrackFile (const juce::File& target, const juce::String& formatKey, const juce::String& comment,
                                      int sampleRate, int bitDepth, int track, bool includeEffectTails,
                                      bool disableGainReduction, bool disableLimiter)
{
    auto& processor = commands.getProcessor();
    auto* exports = processor.getExportJobs();
    auto* engine = processor.getRealtimeManager();
    if (exports == nullptr || engine == nullptr)
        return false;
    if (isExportRunning())
        return reportRefusal (false, {});
    juce::String refusal;
    return reportRefusal (exports->handleFileDialogExport (processor, *engine, target.getFullPathName(), formatKey, comment, sampleRate,
                                                           bitDepth, track, includeEffectTails, disableGainReduction,
                                                           disableLimiter, refusal),
                          refusal);
}

bool DialogCommands::exportTrackWithStems (int mode, const juce::File& target, const juce::String& baseName,
                                           const juce::String& formatKey, const juce::String& comment, int sampleRate,
                                           int bitDepth, int track, bool includeEffectTails, bool disableGainReduction,
                                           bool disableLimiter)
{
    auto& processor = commands.getProcessor();
    auto* exports = processor.getExportJobs();
    auto* engine = processor.getRealtimeManager();
    if (exports == nullptr || engine == nullptr)
        return false;
    if (isExportRunning())
        return reportRefusal (false, {});
    juce::String refusal;
    return reportRefusal (exports->handleFullExport (processor, *engine, mode, target.getFullPathName(), baseName, {}, formatKey,
                                                     comment, sampleRate, bitDepth, track, includeEffectTails,
                                                     disableGainReduction, disableLimiter, refusal),
                          refusal);
}

std::vector<ChopExport::ChopExportJob> DialogCommands::buildChopExportJobs (const juce::String& scope) const
{
    auto& processor = commands.getProcessor();
    auto* engine = processor.getRealtimeManager();
    if (engine == nullptr)
        return {};
    return ExportJobs::buildChopExportJobs (processor, *engine, scope);
}

int DialogCommands::importRememberedFiles()
{
    auto& processor = commands.getProcessor();
    auto& queue = commands.queries().queueFileImport;
    auto queued = 0;
    for (int track = 0; track < PluginProcessor::numTracks; ++track)
    {
        const auto path = processor.getTrackLastImportPath (track);
        if (path.isEmpty() || ! juce::File::isAbsolutePath (path) || ! juce::File (path).existsAsFile() || ! queue)
            continue;
        queued += queue (path, track) ? 1 : 0;
    }
    return queued;
}
