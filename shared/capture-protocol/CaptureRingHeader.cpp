/*
 * Carries blocks of interleaved float audio through a ring in memory that a producer and a
 * consumer process share. A section is initialised once, and a process that maps it can check its
 * header before use. Each block writer validates the header, checks for room, copies the samples
 * and then publishes the statistics and, after them, the write index, so whoever loads the new
 * index also sees the samples. Indices count frames without being reduced to the capacity and are
 * masked only to find a position in the audio area. Copying frames out leaves the read index
 * alone.
 */
#include "shared/capture-protocol/CaptureRingHeader.h"

#include <algorithm>
#include <cstring>

namespace KorvoCaptureIpc
{
namespace
{
const float* ringData (const CaptureRingHeader* header) noexcept
{
    return reinterpret_cast<const float*> (reinterpret_cast<const std::uint8_t*> (header) + header->dataOffset);
}

// Relaxed access gives no ordering of its own; the fences and the release stores around it do
// that.
void relaxedStore (std::uint32_t& field, std::uint32_t value) noexcept { __atomic_store_n (&field, value, __ATOMIC_RELAXED); }
std::uint32_t relaxedLoad (const std::uint32_t& field) noexcept { return __atomic_load_n (&field, __ATOMIC_RELAXED); }

// What the producer's block writers work with, read once from the shared header.
struct WriterLayout
{
    std::uint32_t capacity = 0;
    std::uint32_t channels = 0;
    float* data = nullptr;
};

// The producer made the section at its full size with these values. Any other process of the
// user can write into the header, so values that would reach outside the section (or that the
// producer never writes) refuse the block instead of being trusted.
bool readWriterLayout (CaptureRingHeader* header, WriterLayout& layout) noexcept
{
    // Each field is loaded once and the checked copies go into the layout, so a change to the
    // header during the block cannot redirect the writer.
    const auto capacity = relaxedLoad (header->capacityFrames);
    const auto channels = relaxedLoad (header->channelCount);
    const auto offset = relaxedLoad (header->dataOffset);
    // A power of two shares no bit with its predecessor (8 & 7 is 0, 6 & 5 is 4). The writers
    // depend on this when they wrap with a mask.
    if (capacity == 0 || (capacity & (capacity - 1)) != 0 || capacity > ringCapacityFrames() || channels != ringChannels
        || offset != ringHeaderBytes)
        return false;
    layout = { capacity, channels, reinterpret_cast<float*> (reinterpret_cast<std::uint8_t*> (header) + offset) };
    return true;
}

// Room for a block, or false when the block must be refused.
bool admit (CaptureRingHeader* header, const WriterLayout& layout, std::uint32_t frames, bool hasSamples,
            std::uint32_t sourceChannels) noexcept
{
    const auto capacity = layout.capacity;
    if (! hasSamples || sourceChannels == 0 || frames > capacity)
        return false;
    // Without an active consumer there is no check against the read index, so new blocks overwrite
    // the oldest frames.
    if (ringLoad (header->consumerActive) == 1u)
    {
        // Unsigned arithmetic stays right when the indices wrap past 32 bits. With capacity
        // 524288, readIndex 4294967290 and writeIndex 10, 16 frames are unread and the result is
        // 524272.
        const auto freeFrames = ringLoad (header->readIndex) + capacity - relaxedLoad (header->writeIndex);
        if (frames > freeFrames)
            return false;
    }
    return true;
}

// Must run after the samples are copied. The sequence is odd while the statistics change and even
// again afterwards, for example 4, 5, 6, which lets readRingStatistics notice an update in
// progress.
void publish (CaptureRingHeader* header, std::uint32_t frames, std::int64_t timestampMs) noexcept
{
    const auto seq = relaxedLoad (header->sequence);
    relaxedStore (header->sequence, seq + 1);
    // Keeps the odd sequence value ahead of the statistics stores; without it a reader could see
    // new halves under the old even number.
    __atomic_thread_fence (__ATOMIC_RELEASE);
    // The halves are joined before adding so that a carry reaches the high word: low 0xffffffff
    // plus 1 frame becomes low 0, high one greater.
    const auto total = ((std::uint64_t) relaxedLoad (header->totalFramesHigh) << 32 | relaxedLoad (header->totalFramesLow)) + frames;
    relaxedStore (header->totalFramesLow, (std::uint32_t) total);
    relaxedStore (header->totalFramesHigh, (std::uint32_t) (total >> 32));
    const auto stamp = (std::uint64_t) timestampMs;
    relaxedStore (header->lastBlockTimeLow, (std::uint32_t) stamp);
    relaxedStore (header->lastBlockTimeHigh, (std::uint32_t) (stamp >> 32));
    ringStore (header->sequence, seq + 2);

    // The release store makes the copied samples visible to a consumer that acquires this index.
    // The index may overflow freely, because a power-of-two capacity divides 2^32 and the masked
    // position therefore continues without a jump.
    ringStore (header->writeIndex, relaxedLoad (header->writeIndex) + frames);
    ringIncrement (header->writtenBlocks);
}
} // namespace

void initialiseRing (void* section, std::uint32_t capacityFrames)
{
    auto* header = static_cast<CaptureRingHeader*> (section);
    header->capacityFrames = capacityFrames;
    header->channelCount = ringChannels;
    header->sampleRate = 0;
    header->dataOffset = ringHeaderBytes;
    header->formatGeneration = 0;
    header->writeIndex = header->readIndex = header->monitorIndex = header->consumerActive = 0;
    header->droppedBlocks = header->writtenBlocks = header->sequence = 0;
    header->totalFramesLow = header->totalFramesHigh = header->lastBlockTimeLow = header->lastBlockTimeHigh = 0;
    // Stored last with release, so a process that loads state 1 also sees the fields set above.
    ringStore (header->state, 1u);
}

bool ringHeaderAcceptable (const void* section, std::uint64_t mappedBytes) noexcept
{
    if (section == nullptr || mappedBytes < ringHeaderBytes)
        return false;
    const auto* header = static_cast<const CaptureRingHeader*> (section);
    const auto capacity = ringLoad (header->capacityFrames);
    const auto channels = ringLoad (header->channelCount);
    const auto offset = ringLoad (header->dataOffset);
    if (ringLoad (header->state) != 1u || capacity == 0 || (capacity & (capacity - 1)) != 0 || channels == 0
        || offset < ringHeaderBytes)
        return false;
    // The 64-bit product cannot wrap for a large capacity as a 32-bit one could; 4 is the size of
    // one float sample.
    return mappedBytes >= (std::uint64_t) capacity * channels * 4u + offset;
}

bool writeRingInterleaved (CaptureRingHeader* header, const float* interleaved, std::uint32_t frames,
                           std::uint32_t sourceChannels, std::int64_t timestampMs) noexcept
{
    // An empty block succeeds without touching the counters or the timestamp; a null header fails.
    if (header == nullptr || frames == 0)
        return header != nullptr;
    WriterLayout layout;
    if (! readWriterLayout (header, layout) || ! admit (header, layout, frames, interleaved != nullptr, sourceChannels))
    {
        ringIncrement (header->droppedBlocks);
        return false;
    }

    const auto capacity = layout.capacity;
    const auto channels = layout.channels;
    auto* data = layout.data;
    const auto start = relaxedLoad (header->writeIndex) & (capacity - 1);
    // Frames that fit before the end of the ring; the rest go to its start. With capacity 524288,
    // start 524280 and 20 frames, 8 are copied first and then 12.
    const auto first = std::min (frames, capacity - start);

    if (sourceChannels == channels)
    {
        std::memcpy (data + (size_t) start * channels, interleaved, (size_t) first * channels * sizeof (float));
        std::memcpy (data, interleaved + (size_t) first * channels, (size_t) (frames - first) * channels * sizeof (float));
    }
    else
    {
        for (std::uint32_t f = 0; f < frames; ++f)
        {
            auto* frame = data + (size_t) ((start + f) & (capacity - 1)) * channels;
            const auto* source = interleaved + (size_t) f * sourceChannels;
            // A missing source channel is filled from channel 0, so mono lands on both sides;
            // source channels past the ring's count are ignored.
            for (std::uint32_t k = 0; k < channels; ++k)
                frame[k] = source[k < sourceChannels ? k : 0];
        }
    }

    publish (header, frames, timestampMs);
    return true;
}

bool writeRingPlanar (CaptureRingHeader* header, const float* const* planar, std::uint32_t frames,
                      std::uint32_t sourceChannels, std::int64_t timestampMs) noexcept
{
    if (header == nullptr || frames == 0)
        return header != nullptr;
    WriterLayout layout;
    if (! readWriterLayout (header, layout) || ! admit (header, layout, frames, planar != nullptr, sourceChannels))
    {
        ringIncrement (header->droppedBlocks);
        return false;
    }

    const auto capacity = layout.capacity;
    const auto channels = layout.channels;
    auto* data = layout.data;
    const auto start = relaxedLoad (header->writeIndex);
    for (std::uint32_t f = 0; f < frames; ++f)
    {
        auto* frame = data + (size_t) ((start + f) & (capacity - 1)) * channels;
        for (std::uint32_t k = 0; k < channels; ++k)
        {
            const auto* source = planar[k < sourceChannels ? k : 0];
            // A null channel pointer yields silence rather than refusing the block.
            frame[k] = source != nullptr ? source[f] : 0.0f;
        }
    }

    publish (header, frames, timestampMs);
    return true;
}

// Retries while an update is in progress or the sequence changed between the two loads. The
// outputs are left untouched when the attempts run out.
bool readRingStatistics (const CaptureRingHeader* header, std::uint64_t& totalFrames, std::uint64_t& lastBlockTimeMs,
                         int attempts) noexcept
{
    for (int i = 0; i < attempts; ++i)
    {
        const auto before = ringLoad (header->sequence);
        if ((before & 1u) != 0)
            continue;
        const auto total = (std::uint64_t) relaxedLoad (header->totalFramesHigh) << 32 | relaxedLoad (header->totalFramesLow);
        const auto stamp = (std::uint64_t) relaxedLoad (header->lastBlockTimeHigh) << 32 | relaxedLoad (header->lastBlockTimeLow);
        // Keeps the loads of the statistics before the second load of the sequence; otherwise the
        // comparison could pass for values read later.
        __atomic_thread_fence (__ATOMIC_ACQUIRE);
        if (relaxedLoad (header->sequence) == before)
        {
            totalFrames = total;
            lastBlockTimeMs = stamp;
            return true;
        }
    }
    return false;
}

// Checks nothing itself: the header must already be acceptable, frames must not exceed the
// capacity because the copy wraps only once, and out must hold frames times channelCount floats.
void copyRingFrames (const CaptureRingHeader* header, std::uint32_t from, std::uint32_t frames, float* out) noexcept
{
    const auto capacity = header->capacityFrames;
    const auto channels = header->channelCount;
    const auto* data = ringData (header);
    const auto start = from & (capacity - 1);
    const auto first = std::min (frames, capacity - start);
    std::memcpy (out, data + (size_t) start * channels, (size_t) first * channels * sizeof (float));
    std::memcpy (out + (size_t) first * channels, data, (size_t) (frames - first) * channels * sizeof (float));
}
} // namespace KorvoCaptureIpc
