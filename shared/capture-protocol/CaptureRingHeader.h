#pragma once

#include <cstddef>
#include <cstdint>

namespace KorvoCaptureIpc
{
// The header at the start of a capture ring section. Each field has one writer; the fields are
// touched only through the atomic accessors below, because the two processes share them.
struct CaptureRingHeader
{
    std::uint32_t state;
    std::uint32_t formatGeneration;
    std::uint32_t sampleRate;
    std::uint32_t channelCount;
    std::uint32_t capacityFrames;
    std::uint32_t dataOffset;
    std::uint8_t reserved0[40];
    std::uint32_t writeIndex;
    std::uint8_t reserved1[60];
    std::uint32_t readIndex;
    std::uint8_t reserved2[60];
    std::uint32_t monitorIndex;
    std::uint8_t reserved3[60];
    std::uint32_t consumerActive;
    std::uint8_t reserved4[60];
    std::uint32_t droppedBlocks;
    std::uint32_t writtenBlocks;
    std::uint8_t reserved5[56];
    std::uint32_t sequence;
    std::uint32_t totalFramesLow;
    std::uint32_t totalFramesHigh;
    std::uint32_t lastBlockTimeLow;
    std::uint32_t lastBlockTimeHigh;
    std::uint8_t reserved6[44];
};

static_assert (sizeof (CaptureRingHeader) == 448, "ring header layout");
static_assert (offsetof (CaptureRingHeader, writeIndex) == 64, "ring header layout");
static_assert (offsetof (CaptureRingHeader, readIndex) == 128, "ring header layout");
static_assert (offsetof (CaptureRingHeader, monitorIndex) == 192, "ring header layout");
static_assert (offsetof (CaptureRingHeader, consumerActive) == 256, "ring header layout");
static_assert (offsetof (CaptureRingHeader, droppedBlocks) == 320, "ring header layout");
static_assert (offsetof (CaptureRingHeader, sequence) == 384, "ring header layout");
static_assert (offsetof (CaptureRingHeader, totalFramesLow) == 388, "ring header layout");
static_assert (offsetof (CaptureRingHeader, lastBlockTimeLow) == 396, "ring header layout");

constexpr std::uint32_t ringHeaderBytes = 448;
constexpr std::uint32_t ringChannels = 2;

// The smallest power of two of at least 384000 frames, reached by doubling from 1.
constexpr std::uint32_t ringCapacityFrames()
{
    std::uint32_t c = 1;
    while (c < 384000u)
        c *= 2;
    return c;
}

constexpr std::uint64_t ringSectionBytes() { return ringHeaderBytes + (std::uint64_t) ringCapacityFrames() * ringChannels * 4u; }

static_assert (ringSectionBytes() == 4194752u, "ring size");

// Shared 32-bit fields: loads acquire, stores release.
inline std::uint32_t ringLoad (const std::uint32_t& field) noexcept { return __atomic_load_n (&field, __ATOMIC_ACQUIRE); }
inline void ringStore (std::uint32_t& field, std::uint32_t value) noexcept { __atomic_store_n (&field, value, __ATOMIC_RELEASE); }
inline std::uint32_t ringIncrement (std::uint32_t& field) noexcept { return __atomic_add_fetch (&field, 1u, __ATOMIC_ACQ_REL); }
inline std::uint32_t ringExchange (std::uint32_t& field, std::uint32_t value) noexcept { return __atomic_exchange_n (&field, value, __ATOMIC_ACQ_REL); }

// The zeroed section made ready: capacity, two channels, no rate yet, state 1 stored last.
void initialiseRing (void* section, std::uint32_t capacityFrames);

// Whether a mapped section of the given size carries a usable ring header.
bool ringHeaderAcceptable (const void* section, std::uint64_t mappedBytes) noexcept;

// The producer's block writers (one thread per ring). A block is written whole or refused and
// counted in droppedBlocks; so is every block while the header's capacity, channel count or
// data offset is not what the producer wrote into its full-size section. Allocate nothing and
// take no lock.
bool writeRingInterleaved (CaptureRingHeader* header, const float* interleaved, std::uint32_t frames,
                           std::uint32_t sourceChannels, std::int64_t timestampMs) noexcept;
bool writeRingPlanar (CaptureRingHeader* header, const float* const* planar, std::uint32_t frames,
                      std::uint32_t sourceChannels, std::int64_t timestampMs) noexcept;

// totalFrames and lastBlockTimeMs read consistently through the sequence counter.
bool readRingStatistics (const CaptureRingHeader* header, std::uint64_t& totalFrames, std::uint64_t& lastBlockTimeMs,
                         int attempts = 1000) noexcept;

// Copies frames [from, from + frames) of every ring channel into out (interleaved, wrapping at
// the end of the audio area).
void copyRingFrames (const CaptureRingHeader* header, std::uint32_t from, std::uint32_t frames, float* out) noexcept;
} // namespace KorvoCaptureIpc
