#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

// Where the audio files of one drop go: one file into the page's track (the record page gives
// track 0), several into tracks 0, 1, … whatever page shows, at most nine; other files are skipped.
struct FileDropPlan
{
    static constexpr int maximumFiles = 9;

    struct Import
    {
        juce::File file;
        int track = 0;
    };

    std::vector<Import> imports;

    static bool isAcceptedName (const juce::String& path);
    static bool acceptsAll (const juce::StringArray& paths);
    static FileDropPlan make (const juce::StringArray& paths, int activePage);

    // The tracks the plan would replace, of those that hold audio now, in track order.
    std::vector<int> tracksReplaced (const std::function<bool (int track)>& trackHasAudio) const;
    // "Audio Track A, Audio Track C"
    static juce::String trackList (const std::vector<int>& tracks);
};
