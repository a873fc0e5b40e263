#pragma once

#include "plugin/core/WaveformPeak.h"
#include "plugin/jobs/analysis/KorvoChopAnalysis.h"

#include <vector>

class BackgroundJobs;

// What follows every replacement of a track's playing audio (length, play position, peaks and,
// for the active track, what the interface shows), the message-thread posts of the jobs, and
// the message thread's lock-free reads of a track's audio.
class TrackAudioCommit
{
public:
    explicit TrackAudioCommit (BackgroundJobs& jobs);

    // Audio thread. Empty peaks ask the message thread to compute them from the new audio.
    void commitTrackAudio (int track, bool keepPlaying, std::vector<WaveformPeak>&& peaks) noexcept;
    void publishPeaksAsync (int track, std::vector<WaveformPeak>&& peaks) noexcept;

    // Any thread.
    void postSnapshotRefresh() noexcept;
    void postHostInternalStateChanged() noexcept;
    void requestFullPeaksRebuildForTrackAsync (int track) noexcept;
    void requestPeaksRebuildAsync (int begin, int end) noexcept;

    // Message thread. Empty for a track without audio, a bin count <= 0 or an empty range, and
    // when the audio was replaced while it was read.
    std::vector<WaveformPeak> getPeaksForRange (int track, float startPercent, float endPercent, int numBins) const;
    // Message thread: the channels the track plays now, for the chop analysis, which reads them
    // on its worker while it holds the free bin's reaping. Empty for a track without audio.
    KorvoChopAnalysis::Channels getTrackChannels (int track) const;

    // Message thread: the bodies of the rebuild posts.
    void rebuildFullPeaks (int track, int generation) const;
    void rebuildPeaksRange (int begin, int end, int generation) const;

private:
    BackgroundJobs& jobs;
};
