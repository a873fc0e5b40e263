/*
 * Checks the audio ring from a single thread: its layout, when a block is written or refused, how
 * channels are mapped, and which headers a reader accepts. All tests but the last build a Ring,
 * and several set header fields directly to reach a state without writing audio first. The read
 * and write indices run freely over 32 bits and are masked only to find a slot, so their unsigned
 * difference is the number of unread frames. The last test uses raw memory with a guard area
 * behind it, to show where a refused write would have landed.
 */
#include "shared/capture-protocol/CaptureRingHeader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{
using namespace KorvoCaptureIpc;

// A ring in process memory, laid out as the shared section is.
struct Ring
{
    explicit Ring (std::uint32_t capacity = ringCapacityFrames())
        : bytes (ringHeaderBytes + (size_t) capacity * ringChannels * 4, 0)
    {
        // The bytes start at zero, so a slot that no block has reached reads as silence.
        initialiseRing (bytes.data(), capacity);
    }
    CaptureRingHeader* header() { return reinterpret_cast<CaptureRingHeader*> (bytes.data()); }
    // Takes a free-running index and masks it to a slot, which needs a capacity that is a power of
    // two. With 524288 frames, index 0xFFFFFFF0 is slot 524272, and 16 frames later index 0 is
    // slot 0.
    float sample (std::uint32_t frame, int channel)
    {
        const auto* data = reinterpret_cast<const float*> (bytes.data() + ringHeaderBytes);
        return data[(size_t) (frame & (header()->capacityFrames - 1)) * 2 + (size_t) channel];
    }
    // Owns header and audio together. The pointer from header() leads into this vector, so it is
    // valid only while the Ring lives and the vector is not resized.
    std::vector<std::uint8_t> bytes;
};

// Numbers the samples one by one, so a swapped, skipped or repeated sample shows. ramp (2, 2)
// gives 1, 2 for the first frame and 3, 4 for the second; starting at 1 keeps them apart from the
// ring's zeroed bytes.
std::vector<float> ramp (std::uint32_t frames, std::uint32_t channels, float start = 1.0f)
{
    std::vector<float> v ((size_t) frames * channels);
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = start + (float) i;
    return v;
}

TEST (CaptureRing, TheSectionHasTheAnnouncedLayout)
{
    EXPECT_EQ (ringCapacityFrames(), 524288u);
    // 448 header bytes plus 524288 frames of 2 channels at 4 bytes, which is 4194304.
    EXPECT_EQ (ringSectionBytes(), 4194752u);
    Ring r;
    EXPECT_EQ (r.header()->state, 1u);
    EXPECT_EQ (r.header()->channelCount, 2u);
    EXPECT_EQ (r.header()->dataOffset, 448u);
    EXPECT_EQ (r.header()->sampleRate, 0u);
}

TEST (CaptureRing, ProducerRules)
{
    const auto cap = ringCapacityFrames();
    struct Case
    {
        const char* what;
        std::uint32_t frames, channels;
        bool consumerActive;
        std::uint32_t unreadBefore; // frames written and not yet read when the block comes
        bool nullSamples;
        bool written;
    };
    // While a take reads, a block fits if the unread frames and its own together do not exceed the
    // capacity: 64 frames beside cap - 64 fill the ring exactly, 65 are refused. Without a take,
    // unread frames do not count, so 64 frames go into a full ring.
    const Case cases[] = {
        { "more frames than the ring", cap + 1, 2, false, 0, false, false },
        { "the whole ring, nothing unread", cap, 2, true, 0, false, true },
        { "the whole ring, one frame unread", cap, 2, true, 1, false, false },
        { "no samples", 16, 2, false, 0, true, false },
        { "no channels", 16, 0, false, 0, false, false },
        { "overwrite while no take reads", 64, 2, false, cap, false, true },
        { "fits beside unread frames", 64, 2, true, cap - 64, false, true },
        { "one frame too many beside unread frames", 65, 2, true, cap - 64, false, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Ring r;
        auto* h = r.header();
        // No audio is written for these frames. With readIndex at 0, writeIndex alone is the
        // unread count.
        h->writeIndex = c.unreadBefore;
        h->readIndex = 0;
        h->consumerActive = c.consumerActive ? 1 : 0;
        // At least one channel, so that the case without channels still passes a valid pointer and
        // is refused for its channel count alone.
        const auto samples = ramp (c.frames, std::max (c.channels, 1u));
        const auto written = writeRingInterleaved (h, c.nullSamples ? nullptr : samples.data(), c.frames, c.channels, 7);
        EXPECT_EQ (written, c.written);
        EXPECT_EQ (h->writeIndex, c.unreadBefore + (c.written ? c.frames : 0));
        // A block raises exactly one of the two counters, and a refused one leaves writeIndex
        // where it was.
        EXPECT_EQ (h->droppedBlocks, c.written ? 0u : 1u);
        EXPECT_EQ (h->writtenBlocks, c.written ? 1u : 0u);
    }
}

TEST (CaptureRing, AnEmptyBlockChangesNothing)
{
    Ring r;
    const float one[2] = { 1, 1 };
    EXPECT_TRUE (writeRingInterleaved (r.header(), one, 0, 2, 5));
    // Null samples and zero channels are both refused with 16 frames in ProducerRules, but must
    // not matter when there are no frames.
    EXPECT_TRUE (writeRingInterleaved (r.header(), nullptr, 0, 0, 5));
    EXPECT_EQ (r.header()->writeIndex, 0u);
    EXPECT_EQ (r.header()->droppedBlocks, 0u);
    EXPECT_EQ (r.header()->writtenBlocks, 0u);
    // A written block moves the sequence by 2, so 0 shows that the statistics were not touched.
    EXPECT_EQ (r.header()->sequence, 0u);
}

TEST (CaptureRing, ChannelsAreMappedAndStatisticsKept)
{
    Ring r;
    auto* h = r.header();
    // One channel is copied to both sides of the ring.
    const float mono[3] = { 0.1f, 0.2f, 0.3f };
    ASSERT_TRUE (writeRingInterleaved (h, mono, 3, 1, 100));
    // Of four channels the first two are kept, so the two frames become 1, 2 and 5, 6.
    const float four[8] = { 1, 2, 3, 4, 5, 6, 7, 8 };
    ASSERT_TRUE (writeRingInterleaved (h, four, 2, 4, 200));
    const float left[2] = { 9, 10 };
    // A missing plane is written as silence, and the block still counts as written.
    const float* planar[2] = { left, nullptr };
    ASSERT_TRUE (writeRingPlanar (h, planar, 2, 2, 300));

    const float expected[7][2] = { { 0.1f, 0.1f }, { 0.2f, 0.2f }, { 0.3f, 0.3f }, { 1, 2 }, { 5, 6 }, { 9, 0 }, { 10, 0 } };
    for (std::uint32_t f = 0; f < 7; ++f)
    {
        EXPECT_FLOAT_EQ (r.sample (f, 0), expected[f][0]) << f;
        EXPECT_FLOAT_EQ (r.sample (f, 1), expected[f][1]) << f;
    }
    std::uint64_t total = 0, stamp = 0;
    ASSERT_TRUE (readRingStatistics (h, total, stamp));
    // 3 + 2 + 2 frames. The stamp is not summed: it is the one passed with the last block.
    EXPECT_EQ (total, 7u);
    EXPECT_EQ (stamp, 300u);
    // Two steps for each of the three blocks, so the sequence is even when no write is under way.
    EXPECT_EQ (h->sequence, 6u);
    EXPECT_EQ (h->writtenBlocks, 3u);
}

TEST (CaptureRing, IndicesWrapPastTwoToThe32)
{
    Ring r;
    auto* h = r.header();
    // 16 frames before the 32-bit wrap. The block's first 16 frames go to slots 524272 to 524287
    // and the other 16 to slots 0 to 15, so the index and the audio area wrap at the same frame.
    const std::uint32_t start = 0xFFFFFFF0u;
    h->writeIndex = h->readIndex = start;
    h->consumerActive = 1;
    const auto block = ramp (32, 2);
    ASSERT_TRUE (writeRingInterleaved (h, block.data(), 32, 2, 1));
    EXPECT_EQ (h->writeIndex, start + 32u);
    for (std::uint32_t f = 0; f < 32; ++f)
        EXPECT_FLOAT_EQ (r.sample (start + f, 0), block[f * 2]);

    std::vector<float> out (64);
    // The frames lie in two pieces, at the end and at the start of the audio, and must come out as
    // one run.
    copyRingFrames (h, start, 32, out.data());
    EXPECT_EQ (out, block);

    // The unread frames across the wrap still count against the free space.
    const auto full = ramp (ringCapacityFrames() - 31, 2);
    // writeIndex is now 16, and 16 - 0xFFFFFFF0 is 32 in unsigned arithmetic. That leaves 524256
    // free frames, one fewer than the 524257 of this block.
    EXPECT_FALSE (writeRingInterleaved (h, full.data(), ringCapacityFrames() - 31, 2, 2));
}

TEST (CaptureRing, ConsumerAcceptance)
{
    struct Case
    {
        const char* what;
        std::uint32_t state, capacity, channels, offset;
        // Changes only the mapped size that is reported to the check; the Ring's memory stays the
        // same.
        std::int64_t sizeDelta;
        bool accepted;
    };
    // In the last case 0x80000000 times 4 is 2 to the 33rd, which is 0 in 32 bits. The audio would
    // then seem to need no room at all, so the size has to be worked out in 64 bits.
    const Case cases[] = {
        { "as made", 1, 524288, 2, 448, 0, true },
        { "not ready", 0, 524288, 2, 448, 0, false },
        { "capacity 0", 1, 0, 2, 448, 0, false },
        { "capacity 3", 1, 3, 2, 448, 0, false },
        { "capacity 6", 1, 6, 2, 448, 0, false },
        { "no channels", 1, 524288, 0, 448, 0, false },
        { "data inside the header", 1, 524288, 2, 447, 0, false },
        { "one byte short of the audio", 1, 524288, 2, 448, -1, false },
        { "a larger mapping", 1, 524288, 2, 448, 64, true },
        { "capacity times channels overflowing 32 bits", 1, 0x80000000u, 4, 448, 0, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Ring r;
        auto* h = r.header();
        h->state = c.state;
        h->capacityFrames = c.capacity;
        h->channelCount = c.channels;
        h->dataOffset = c.offset;
        const auto mapped = (std::uint64_t) ((std::int64_t) ringSectionBytes() + c.sizeDelta);
        EXPECT_EQ (ringHeaderAcceptable (r.bytes.data(), mapped), c.accepted);
    }
    Ring r;
    // One byte less than the header, refused although the fields themselves are valid.
    EXPECT_FALSE (ringHeaderAcceptable (r.bytes.data(), 447));
    EXPECT_FALSE (ringHeaderAcceptable (nullptr, ringSectionBytes()));
}
} // namespace

namespace
{
// Another process of the user may write anything into the shared header: the producer refuses
// every block while the header's layout values are not the ones it wrote, and never writes
// outside its section. The guard after the section shows any write past it.
TEST (CaptureRing, TheWriterChecksTheLayoutValuesItReadsBackFromTheSharedHeader)
{
    constexpr std::uint32_t capacity = 1024;
    constexpr size_t sectionBytes = ringHeaderBytes + (size_t) capacity * ringChannels * 4;
    // Wide enough to catch the first case: 512 frames from index 1000 would end 12096 bytes into
    // an audio area of 8192, which is 3904 bytes into the guard.
    constexpr size_t guardBytes = 1 << 16;
    constexpr std::uint8_t guardValue = 0xA5;

    struct Case
    {
        const char* what;
        std::uint32_t capacityFrames, channelCount, dataOffset, writeIndex;
    };
    const Case cases[] = {
        { "a larger capacity, written far along", 1u << 20, 2, ringHeaderBytes, 1000 },
        { "a capacity beyond the largest section", 1u << 31, 2, ringHeaderBytes, 1u << 30 },
        { "a capacity that is not a power of two", 1000, 2, ringHeaderBytes, 0 },
        { "no capacity", 0, 2, ringHeaderBytes, 0 },
        { "more channels", 1024, 8, ringHeaderBytes, 0 },
        { "a data offset past the audio", 1024, 2, ringHeaderBytes + 8192, 0 },
        { "a data offset inside the header", 1024, 2, 64, 0 },
    };

    // None of the samples is 0, so any that reached the zeroed audio area would show in the check
    // below.
    const auto block = ramp (512, 2);
    std::vector<float> left (512, 0.5f), right (512, -0.5f);
    const float* planar[] = { left.data(), right.data() };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        std::vector<std::uint8_t> memory (sectionBytes + guardBytes, 0);
        std::fill (memory.begin() + (std::ptrdiff_t) sectionBytes, memory.end(), guardValue);
        initialiseRing (memory.data(), capacity);
        auto* h = reinterpret_cast<CaptureRingHeader*> (memory.data());
        h->capacityFrames = c.capacityFrames;
        h->channelCount = c.channelCount;
        h->dataOffset = c.dataOffset;
        h->writeIndex = c.writeIndex;

        EXPECT_FALSE (writeRingInterleaved (h, block.data(), 512, 2, 1));
        EXPECT_FALSE (writeRingPlanar (h, planar, 512, 2, 2));
        // One refusal from each write function; a header that fails the check still has its drops
        // counted.
        EXPECT_EQ (h->droppedBlocks, 2u);
        EXPECT_EQ (h->writeIndex, c.writeIndex);
        EXPECT_EQ (h->writtenBlocks, 0u);
        EXPECT_TRUE (std::all_of (memory.begin() + (std::ptrdiff_t) sectionBytes, memory.end(),
                                  [] (std::uint8_t b) { return b == guardValue; }))
            << "nothing is written past the section";
        EXPECT_TRUE (std::all_of (memory.begin() + ringHeaderBytes, memory.begin() + (std::ptrdiff_t) sectionBytes,
                                  [] (std::uint8_t b) { return b == 0; }))
            << "nor into its audio";
    }

    // With the values put back, blocks are written again.
    std::vector<std::uint8_t> memory (sectionBytes, 0);
    initialiseRing (memory.data(), capacity);
    auto* h = reinterpret_cast<CaptureRingHeader*> (memory.data());
    EXPECT_TRUE (writeRingInterleaved (h, block.data(), 512, 2, 1));
    EXPECT_TRUE (writeRingPlanar (h, planar, 512, 2, 2));
    EXPECT_EQ (h->writeIndex, 1024u);
}
} // namespace
