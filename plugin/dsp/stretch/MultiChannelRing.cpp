/*
 * Keeps several channels in one power-of-two buffer, so that wrapping is a bit mask and moving all
 * channels on is one addition to position. resize fixes the length, mask and stride that indexing
 * depends on; write, add, read and zero then find a slot and work in straight runs up to the
 * buffer's end. Callers keep a span within the channel's stride, or it runs into the next row.
 */
#include "plugin/dsp/stretch/MultiChannelRing.h"

#include <algorithm>
#include <cstring>

namespace
{
std::uint32_t ringLength (int channels, int stride) noexcept
{
    // Starts at one, so an empty layout still has a slot and a mask of 0; 2 channels of 6615 need
    // 13230 samples and get 16384.
    std::uint32_t length = 1;
    while (length < (std::uint32_t) std::max (0, channels) * (std::uint32_t) std::max (0, stride))
        length <<= 1;
    return length;
}
} // namespace

void MultiChannelRing::resize (int newChannels, int newStride)
{
    channels = std::max (0, newChannels);
    stride = std::max (0, newStride);
    const auto length = ringLength (channels, stride);
    samples.assign (length, 0.0f);
    mask = length - 1;
    position = 0;
}

void MultiChannelRing::reserve (int newChannels, int newStride)
{
    samples.reserve (ringLength (newChannels, newStride));
}

void MultiChannelRing::clear() noexcept
{
    std::fill (samples.begin(), samples.end(), 0.0f);
}

void MultiChannelRing::write (int channel, int index, const float* source, int count) noexcept
{
    auto at = indexOf (channel, index);
    while (count > 0)
    {
        // With a mask of 7, slot 6 and a count of 5, the first run takes 2 samples and the second
        // takes 3 from slot 0.
        const int run = std::min (count, (int) (mask + 1 - at));
        std::memcpy (samples.data() + at, source, (size_t) run * sizeof (float));
        source += run;
        count -= run;
        at = 0;
    }
}

void MultiChannelRing::add (int channel, int index, const float* source, int count) noexcept
{
    auto at = indexOf (channel, index);
    while (count > 0)
    {
        const int run = std::min (count, (int) (mask + 1 - at));
        float* target = samples.data() + at;
        for (int i = 0; i < run; ++i)
            target[i] += source[i];
        source += run;
        count -= run;
        at = 0;
    }
}

void MultiChannelRing::read (int channel, int index, float* destination, int count) const noexcept
{
    auto at = indexOf (channel, index);
    while (count > 0)
    {
        const int run = std::min (count, (int) (mask + 1 - at));
        std::memcpy (destination, samples.data() + at, (size_t) run * sizeof (float));
        destination += run;
        count -= run;
        at = 0;
    }
}

void MultiChannelRing::zero (int channel, int index, int count) noexcept
{
    auto at = indexOf (channel, index);
    while (count > 0)
    {
        const int run = std::min (count, (int) (mask + 1 - at));
        std::fill (samples.data() + at, samples.data() + at + run, 0.0f);
        count -= run;
        at = 0;
    }
}
