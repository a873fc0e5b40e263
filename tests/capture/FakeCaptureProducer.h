/*
 * Stands in for the companion by creating a shared memory ring and filling it with numbered
 * frames. A test maps the section by name, publishes a rate, then writes blocks whose samples can
 * be predicted from their position.
 */
#pragma once

#include "shared/capture-protocol/CaptureProtocol.h"
#include "shared/capture-protocol/CaptureRingHeader.h"
#include "shared/ipc/SharedMemoryRegion.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace korvo::test
{
// The companion's side of a capture ring, made in this process.
struct FakeProducer
{
    explicit FakeProducer (std::uint64_t bytes = KorvoCaptureIpc::ringSectionBytes())
    {
        using namespace KorvoCaptureIpc;
        name = "/kvb." + makeRandomHexToken (24);
        EXPECT_TRUE (region.createNew (name.toStdString(), bytes));
        // A section smaller than a whole ring stays uninitialised, so header() must not be relied
        // on for it.
        if (bytes >= ringSectionBytes())
        {
            std::memset (region.getView(), 0, (size_t) bytes);
            initialiseRing (region.getView(), ringCapacityFrames());
        }
    }
    KorvoCaptureIpc::CaptureRingHeader* header() { return static_cast<KorvoCaptureIpc::CaptureRingHeader*> (region.getView()); }
    void publish (std::uint32_t rate)
    {
        // The rate goes in before the generation rises, so a reader that notices the new
        // generation finds the new rate.
        KorvoCaptureIpc::ringStore (header()->sampleRate, rate);
        KorvoCaptureIpc::ringIncrement (header()->formatGeneration);
    }
    // The value frame number i carries, the same in both channels.
    static float frameValue (std::uint32_t i) { return (float) (i % 1000) / 1000.0f; }
    // Frames numbered from next on.
    void write (std::uint32_t frames)
    {
        std::vector<float> block ((size_t) frames * 2);
        for (std::uint32_t f = 0; f < frames; ++f)
            block[f * 2] = block[f * 2 + 1] = frameValue (next + f);
        // The numbering advances only when the ring took the block, so a refused block leaves no
        // gap in the frame values.
        if (KorvoCaptureIpc::writeRingInterleaved (header(), block.data(), frames, 2, 0))
            next += frames;
    }
    juce::String name;
    SharedMemoryRegion region;
    std::uint32_t next = 0;
};
} // namespace korvo::test
