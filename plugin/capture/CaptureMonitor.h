#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

class RuntimeStatus;

// Live monitor of a capture ring: plays the audio that the capture companion streams through
// the plug-in's output. Until a capture session feeds it, it holds its work buffers and adds
// nothing to the output.
class CaptureMonitor
{
public:
    explicit CaptureMonitor (RuntimeStatus& status);
    ~CaptureMonitor();

    // Message or host thread. Sizes the resampling input and the output work buffers for blocks
    // of up to maxBlock samples at the given rate; reallocates only when a size differs.
    void prepare (double sampleRate, int maxBlock);

    // Audio thread: adds buffered capture audio into the output. Adds nothing until 60 ms of
    // audio are buffered.
    void renderInto (juce::AudioBuffer<float>& output, double hostSampleRate, float volume) noexcept;

    // Stops the monitor and clears the status flag. Safe when nothing runs.
    void stop();

    int getInputBufferFrames() const noexcept { return inputBuffer.getNumSamples(); }
    int getOutputBufferFrames() const noexcept { return outputBuffer.getNumSamples(); }

private:
    RuntimeStatus& status;
    juce::AudioBuffer<float> inputBuffer;
    juce::AudioBuffer<float> outputBuffer;
    std::int64_t playbackPosition = 0;

    JUCE_DECLARE_NON_COPYABLE (CaptureMonitor)
};
