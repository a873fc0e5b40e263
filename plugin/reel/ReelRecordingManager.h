#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <functional>

class RuntimeStatus;

// Records a reel: the rendered audio and the canvas frames. The processor installs the
// output-folder callback after construction.
class ReelRecordingManager
{
public:
    explicit ReelRecordingManager (RuntimeStatus& status);
    ~ReelRecordingManager();

    static constexpr int audioRingFrames = 384000;
    static constexpr float jpegQuality = 0.85f;

    std::function<juce::File()> outputFolder;

    bool isRecording() const noexcept { return recording.load(); }

    // Audio thread, once per rendered block; does nothing unless a recording runs.
    void pushAudioBlock (const juce::AudioBuffer<float>& block) noexcept;

    // Asks the recording to stop and waits for it. Safe when nothing records.
    void stop();

private:
    RuntimeStatus& status;
    std::atomic<bool> recording { false };

    JUCE_DECLARE_NON_COPYABLE (ReelRecordingManager)
};
