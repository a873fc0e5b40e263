#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cstdio>

// What the readers of the system's decoders (libopusfile, libmpg123) share: the seek of their
// stream callbacks, and moving decoded interleaved floats into a reader's float channels.
namespace FloatReaderSupport
{
// The position a seek from whence (SEEK_SET, SEEK_CUR or SEEK_END) asks for.
inline juce::int64 seekTarget (juce::InputStream& input, juce::int64 offset, int whence)
{
    if (whence == SEEK_CUR)
        return offset + input.getPosition();
    if (whence == SEEK_END)
        return offset + input.getTotalLength();
    return offset;
}

// Frames of interleaved samples into the float channels at offset; a channel the source lacks
// repeats its last one.
inline void spread (const float* interleaved, int sourceChannels, int frames, int* const* destChannels, int numDestChannels, int offset)
{
    for (int c = 0; c < numDestChannels; ++c)
    {
        if (destChannels[c] == nullptr)
            continue;
        auto* out = reinterpret_cast<float*> (destChannels[c]) + offset;
        const auto source = std::min (c, sourceChannels - 1);
        for (int i = 0; i < frames; ++i)
            out[i] = interleaved[i * sourceChannels + source];
    }
}

// Silence in the float channels from offset, for numSamples.
inline void clear (int* const* destChannels, int numDestChannels, int offset, int numSamples)
{
    for (int c = 0; c < numDestChannels; ++c)
        if (destChannels[c] != nullptr && numSamples > 0)
            juce::FloatVectorOperations::clear (reinterpret_cast<float*> (destChannels[c]) + offset, numSamples);
}
} // namespace FloatReaderSupport
