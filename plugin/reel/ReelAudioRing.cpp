/*
 * Carries stereo frames from one thread to another through two indexes that wrap at the capacity.
 * Equal indexes mean empty, which is why push leaves one frame unused. Each side copies its
 * samples first and then stores its index with release order; the other side's acquire load
 * therefore sees finished samples, or space that has really been read.
 */
#include "plugin/reel/ReelAudioRing.h"

// The storage is left as allocated: only frames pushed are ever read, and untouched pages stay
// out of the instance's resident memory until a recording writes them.
ReelAudioRing::ReelAudioRing (int capacityFrames) : storage (2, capacityFrames), capacity (capacityFrames)
{
    channels[0] = storage.getWritePointer (0);
    channels[1] = storage.getWritePointer (1);
}

int ReelAudioRing::freeFrames() const noexcept
{
    // With a capacity of 8, write 6 and read 2 leave 2 - 6 - 1 + 8 = 3 free frames; equal indexes
    // leave 7.
    const int write = writeIndex.load (std::memory_order_relaxed);
    const int read = readIndex.load (std::memory_order_acquire);
    return read - write - 1 + (write >= read ? capacity : 0);
}

bool ReelAudioRing::push (const juce::AudioBuffer<float>& block) noexcept
{
    const int n = block.getNumSamples();
    if (n <= 0 || block.getNumChannels() <= 0)
        return true;
    if (freeFrames() < n)
        return false;

    const int write = writeIndex.load (std::memory_order_relaxed);
    // A block that passes the end is split: with a capacity of 8 and write at 6, three frames go
    // to 6, 7 and 0.
    const int first = juce::jmin (n, capacity - write);
    const bool cleared = block.hasBeenCleared();
    for (int channel = 0; channel < 2; ++channel)
    {
        auto* target = channels[channel];
        if (cleared)
        {
            juce::FloatVectorOperations::clear (target + write, first);
            juce::FloatVectorOperations::clear (target, n - first);
            continue;
        }
        // A mono block reads channel 0 twice; channels beyond the second are ignored.
        const auto* source = block.getReadPointer (juce::jmin (channel, block.getNumChannels() - 1));
        juce::FloatVectorOperations::copy (target + write, source, first);
        juce::FloatVectorOperations::copy (target, source + first, n - first);
    }
    writeIndex.store ((write + n) % capacity, std::memory_order_release);
    return true;
}

int ReelAudioRing::read (juce::AudioBuffer<float>& target) noexcept
{
    const int read = readIndex.load (std::memory_order_relaxed);
    const int write = writeIndex.load (std::memory_order_acquire);
    int n = write - read;
    if (n < 0)
        n += capacity;
    if (n < 1)
        return 0;

    target.setSize (2, n, false, false, true);
    const int first = juce::jmin (n, capacity - read);
    for (int channel = 0; channel < 2; ++channel)
    {
        auto* out = target.getWritePointer (channel);
        juce::FloatVectorOperations::copy (out, channels[channel] + read, first);
        juce::FloatVectorOperations::copy (out + first, channels[channel], n - first);
    }
    readIndex.store ((read + n) % capacity, std::memory_order_release);
    return n;
}

void ReelAudioRing::reset() noexcept
{
    readIndex.store (0);
    writeIndex.store (0);
}
