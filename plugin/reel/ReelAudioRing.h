#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

// The reel's stereo audio ring: the audio thread appends whole blocks, the session thread takes
// everything waiting. One producer and one consumer, each storing only its own index after moving
// its samples; one frame always stays free. Allocated once; push and read never allocate.
class ReelAudioRing
{
public:
    explicit ReelAudioRing (int capacityFrames);

    int getCapacity() const noexcept { return capacity; }

    // Producer. Appends the whole block (a mono block fills both channels, a cleared block writes
    // zeros) or, when it does not fit, nothing at all and returns false.
    bool push (const juce::AudioBuffer<float>& block) noexcept;

    // Consumer. Moves everything waiting into target (sized without reallocating; it must hold
    // the ring's capacity) and returns the frame count.
    int read (juce::AudioBuffer<float>& target) noexcept;

    int freeFrames() const noexcept;
    // Only while neither side runs.
    void reset() noexcept;

private:
    juce::AudioBuffer<float> storage;
    // The threads meet only through these pointers: the buffer's own bookkeeping is not shared.
    float* channels[2] {};
    const int capacity;
    std::atomic<int> readIndex { 0 }, writeIndex { 0 };
};
