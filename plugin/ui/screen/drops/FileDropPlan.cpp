/*
 * Turns the paths of one drop into pairs of file and track, and names the tracks such a plan would
 * replace. The two ways of judging a drop differ: acceptsAll refuses the whole list for one
 * unsuitable name, while make leaves that name out and goes on, so a plan can be empty.
 */
#include "plugin/ui/screen/drops/FileDropPlan.h"

namespace
{
const char* const acceptedExtensions = "wav;mp3;aif;aiff;flac;ogg;opus";
}

bool FileDropPlan::isAcceptedName (const juce::String& path) { return juce::File (path).hasFileExtension (acceptedExtensions); }

bool FileDropPlan::acceptsAll (const juce::StringArray& paths)
{
    // An empty list would otherwise pass the loop and count as accepted.
    if (paths.isEmpty())
        return false;
    for (const auto& path : paths)
        if (! isAcceptedName (path))
            return false;
    return true;
}

FileDropPlan FileDropPlan::make (const juce::StringArray& paths, int activePage)
{
    std::vector<juce::File> files;
    for (const auto& path : paths)
        if (isAcceptedName (path) && (int) files.size() < maximumFiles)
            files.emplace_back (path);

    FileDropPlan plan;
    // Counted after filtering, so one audio file dropped together with a text file still goes to
    // the page's track. Page 3 gives track 2; page 0 gives -1, which is held at 0.
    if (files.size() == 1)
        plan.imports.push_back ({ files.front(), juce::jlimit (0, 8, activePage - 1) });
    else
        for (size_t i = 0; i < files.size(); ++i)
            plan.imports.push_back ({ files[i], (int) i });
    return plan;
}

std::vector<int> FileDropPlan::tracksReplaced (const std::function<bool (int track)>& trackHasAudio) const
{
    std::vector<int> tracks;
    for (const auto& import : imports)
        if (trackHasAudio (import.track))
            tracks.push_back (import.track);
    return tracks;
}

juce::String FileDropPlan::trackList (const std::vector<int>& tracks)
{
    juce::StringArray names;
    for (auto track : tracks)
        names.add ("Audio Track " + juce::String::charToString ((juce::juce_wchar) ('A' + juce::jlimit (0, 8, track))));
    return names.joinIntoString (", ");
}
