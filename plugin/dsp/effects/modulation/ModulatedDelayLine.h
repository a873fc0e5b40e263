#pragma once

#include <algorithm>
#include <vector>

// A fractional delay line read with linear interpolation: one ring per channel, all channels
// sharing one write position. Every slot is stored twice, one ring length apart, so a read and
// its older neighbour always sit side by side in memory and no read ever wraps.
class ModulatedDelayLine
{
public:
    // A delay split into whole samples and the fraction towards the next older sample.
    struct Tap
    {
        int whole = 0;
        float fraction = 0.0f;
    };

    // Holds delays of up to maximumDelayInSamples (never fewer than 3) on each channel.
    void prepare (int numChannels, int maximumDelayInSamples);

    // The channels and the longest delay of a line made on demand.
    struct Shape
    {
        int channels = 1, length = 4;
        bool operator== (const Shape& other) const noexcept { return channels == other.channels && length == other.length; }
    };
    static void fitTo (ModulatedDelayLine& line, const Shape& shape) { line.prepare (shape.channels, shape.length); }
    void reset() noexcept;

    int getMaximumDelay() const noexcept { return size - 1; }
    int getNumChannels() const noexcept { return channels; }

    // Delays outside [0, maximum] are held to it.
    Tap tapFor (float delayInSamples) const noexcept
    {
        const auto held = std::clamp (delayInSamples, 0.0f, (float) (size - 1));
        const auto whole = (int) held; // held is never negative, so truncation is the floor
        return { whole, held - (float) whole };
    }

    // One channel of the line, for loops that keep its address at hand.
    class Ring
    {
    public:
        Ring (float* first, int ringSize) noexcept : start (first), size (ringSize) {}

        // Reads `tap` behind the slot at `slot` (a tap of 0 reads that slot itself).
        float read (int slot, Tap tap) const noexcept
        {
            const auto* newer = start + slot + size - tap.whole;
            return newer[0] + tap.fraction * (newer[-1] - newer[0]);
        }

        void write (int slot, float sample) noexcept
        {
            start[slot] = sample;
            start[slot + size] = sample;
        }

    private:
        float* start;
        int size;
    };

    Ring ring (int channel) noexcept { return { data.data() + (size_t) channel * (size_t) stride, size }; }

    // The slot the current sample is written to; the next `samplesBeforeWrap()` samples use
    // slots position, position + 1, ... without wrapping.
    int position() const noexcept { return writeSlot; }
    int samplesBeforeWrap() const noexcept { return size - writeSlot; }

    // Moves on by `samples`, at most one ring length.
    void advance (int samples = 1) noexcept
    {
        writeSlot += samples;
        if (writeSlot >= size)
            writeSlot -= size;
    }

private:
    std::vector<float> data;
    int size = 4;
    int stride = 8;
    int channels = 0;
    int writeSlot = 0;
};
