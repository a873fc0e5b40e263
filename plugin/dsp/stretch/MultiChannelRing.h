#pragma once

#include <cstdint>
#include <vector>

// Rows of samples that advance together through one power-of-two ring. Sample i of channel c
// (i may be negative) lives at (c * stride + position + i) & mask, so the live spans of the
// channels never overlap however far the ring has turned.
class MultiChannelRing
{
public:
    void resize (int channels, int stride);
    // Room for channels rows of stride, so that a later resize within it allocates nothing.
    void reserve (int channels, int stride);
    void clear() noexcept;

    float& sample (int channel, int index) noexcept { return samples[indexOf (channel, index)]; }
    float sample (int channel, int index) const noexcept { return samples[indexOf (channel, index)]; }
    std::uint32_t indexOf (int channel, int index) const noexcept
    {
        return ((std::uint32_t) channel * (std::uint32_t) stride + position + (std::uint32_t) index) & mask;
    }

    void advance (int count) noexcept { position += (std::uint32_t) count; }

    // Writes count samples of one channel starting at index, wrapping at the ring's end.
    void write (int channel, int index, const float* source, int count) noexcept;
    // Adds count samples into one channel starting at index.
    void add (int channel, int index, const float* source, int count) noexcept;
    // Reads count samples of one channel starting at index.
    void read (int channel, int index, float* destination, int count) const noexcept;
    // Zeroes count samples of one channel starting at index.
    void zero (int channel, int index, int count) noexcept;

    int getChannels() const noexcept { return channels; }
    int getStride() const noexcept { return stride; }
    std::uint32_t getPosition() const noexcept { return position; }
    void setPosition (std::uint32_t newPosition) noexcept { position = newPosition; }
    std::uint32_t getMask() const noexcept { return mask; }
    int getLength() const noexcept { return (int) samples.size(); }
    float* data() noexcept { return samples.data(); }
    const float* data() const noexcept { return samples.data(); }

private:
    int channels = 0;
    int stride = 0;
    std::uint32_t position = 0;
    std::uint32_t mask = 0;
    std::vector<float> samples = std::vector<float> (1, 0.0f);
};
