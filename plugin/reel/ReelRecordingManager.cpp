#include "plugin/reel/ReelRecordingManager.h"

ReelRecordingManager::ReelRecordingManager (RuntimeStatus& s) : status (s) {}

ReelRecordingManager::~ReelRecordingManager() { stop(); }

void ReelRecordingManager::pushAudioBlock (const juce::AudioBuffer<float>&) noexcept
{
    // Nothing starts a recording in this build, so there is never a block to copy.
}

void ReelRecordingManager::stop()
{
    recording.store (false);
    juce::ignoreUnused (status);
}
