#include "plugin/ui/editor/commands/tracks/TrackTabCommands.h"

#include "plugin/core/PluginProcessor.h"
#include "plugin/ui/editor/commands/EditorCommands.h"
#include "plugin/ui/editor/commands/tracks/TrackCommands.h"

namespace
{
bool isTrack (int track) noexcept { return track >= 0 && track < PluginProcessor::numTracks; }
} // namespace

bool TrackTabCommands::trackHoldsContent (int track) const
{
    auto& processor = commands.getProcessor();
    return processor.trackHasAudio (track) || processor.getTrackLastImportPath (track).isNotEmpty()
           || processor.trackDisplayName (track).get().isNotEmpty() || processor.copySavedChops (track).count > 0
           || processor.copyChopFrames (track).count > 0;
}

std::vector<TrackTabCommands::MenuItem> TrackTabCommands::buildMenu (int track) const
{
    auto& processor = commands.getProcessor();
    const auto c = juce::jlimit (0, PluginProcessor::numTracks - 1, track);
    const auto hasAudio = processor.trackHasAudio (c);
    const auto hasContent = trackHoldsContent (c);
    const auto importing = processor.runtimeStatus.importingTrack.load() != -1;
    const auto letter = juce::String::charToString ((juce::juce_wchar) ('A' + c));

    std::vector<MenuItem> items;
    const auto canDelete = hasContent && ! importing;
    items.push_back ({ deleteItemId, "Delete Track " + letter + (canDelete ? "" : hasContent ? " (importing)" : " (empty)"), canDelete });

    const auto canDuplicate = hasAudio && ! importing;
    for (int i = 0; i < PluginProcessor::numTracks; ++i)
        if (i != track)
            items.push_back ({ i + 1,
                               "Duplicate to Track " + juce::String::charToString ((juce::juce_wchar) ('A' + i))
                                   + (canDuplicate ? "" : hasAudio ? " (importing)" : " (no audio)"),
                               canDuplicate });
    return items;
}

void TrackTabCommands::applyMenuResult (int track, int result)
{
    if (result == deleteItemId)
        requestDeleteTrack (track);
    else if (result >= 1 && result <= PluginProcessor::numTracks)
        requestDuplicateTrack (track, result - 1);
}

void TrackTabCommands::requestDeleteTrack (int track)
{
    if (! isTrack (track))
        return;
    if (! trackHoldsContent (track))
    {
        commands.setInfoText (TrackCommands::trackName (track) + " is already empty");
        return;
    }
    commands.getProcessor().runtimeStatus.uiRequests.raiseDeleteTrack (track);
}

void TrackTabCommands::requestDuplicateTrack (int from, int to)
{
    if (! isTrack (from) || ! isTrack (to) || from == to)
        return;
    auto& processor = commands.getProcessor();
    if (! processor.trackHasAudio (from))
    {
        commands.setInfoText (TrackCommands::trackName (from) + " has no audio to duplicate");
        return;
    }
    if (trackHoldsContent (to))
    {
        processor.runtimeStatus.uiRequests.raiseDuplicateTrack (from, to);
        return;
    }
    commands.tracks().duplicateTrack (from, to);
}
