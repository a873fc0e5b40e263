#pragma once

#include "plugin/core/WaveformPeak.h"
#include "plugin/jobs/TrackAudioAccess.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

class EditorCommands;

// Whole-track commands: duplicate and delete (neither undoable), the clearing of other sessions'
// stem caches, and the track's length and playback rate.
class TrackCommands
{
public:
    // The engine's copy and removal of a track's audio. Each refuses (false, completion uncalled)
    // while a job owns the audio; otherwise it runs completion at once on the message thread and
    // hands the audio work to the audio thread. Until the engine offers them, a request without an
    // implementation is refused.
    struct TrackAudioRequests
    {
        std::function<bool (int from, int to, std::function<void()> completion)> duplicateTrackAudio;
        std::function<bool (int track, std::function<void()> completion)> deleteTrackAudio;
    };

    explicit TrackCommands (EditorCommands& root);

    void setTrackAudioRequests (TrackAudioRequests requests) { audioRequests = std::move (requests); }

    void duplicateTrack (int from, int to);
    void deleteTrack (int track);
    void clearStemCache();

    float getTrackLengthSeconds (int track) const;
    float getPlaybackRate (int track) const;
    // Samples of the track's audio as the engine holds it; 0 without audio.
    int getTrackSampleCount (int track) const;
    // The track's playing audio as the audio thread last published it, readable until this
    // message-thread call returns; false for a track without audio or while it is being swapped.
    bool viewTrackAudio (int track, TrackAudioAccess::AudioView& view) const;
    // Bars of (min, max) of the track's published audio between two percents; empty without
    // audio, for an empty range or when the audio was replaced while it was read.
    std::vector<WaveformPeak> getPeaksForRange (int track, float startPercent, float endPercent, int bars) const;

    // "Audio Track " and the track's letter, A to I.
    static juce::String trackName (int track);

private:
    EditorCommands& commands;
    TrackAudioRequests audioRequests;
};
