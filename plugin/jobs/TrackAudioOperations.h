#pragma once

#include <atomic>
#include <functional>

class BackgroundJobs;
class RealtimeManager;

// Edits that change which audio a track holds without a worker: duplicate one track's audio into
// another, delete a track's audio, clear every track. Message thread. Each is refused while a job
// owns track audio; an accepted edit calls onStarted (the caller's model edit) only once its
// audio-thread half is queued, so a refused edit changes neither the model nor the audio.
class TrackAudioOperations
{
public:
    explicit TrackAudioOperations (BackgroundJobs& jobs);

    bool duplicateTrackAudio (int from, int to, std::function<void()> onStarted);
    bool deleteTrackAudio (int track, std::function<void()> onStarted);
    bool clearAllTrackAudio (std::function<void()> onStarted);

    // True while an import, resample, reverse, chop analysis or another edit runs, or a worker
    // that one of them started has not ended yet.
    bool isBusy() const;

    // Audio thread.
    void finalizeDuplicateTrackAudio (int from, int to) noexcept;

private:
    // Raises flag first, then runs the busy test, so that a job starting at the same moment on
    // the audio thread either sees the flag or is seen by the test.
    bool claim (std::atomic<bool>& flag) const;
    bool isBusyApartFrom (const std::atomic<bool>* own) const;
    // Queues the audio-thread half of a claimed edit, then lets the caller edit the model.
    bool runClaimed (std::atomic<bool>& flag, std::function<void (RealtimeManager&)> task, std::function<void()> onStarted);

    BackgroundJobs& jobs;
};
