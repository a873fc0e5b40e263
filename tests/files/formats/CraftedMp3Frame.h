#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace korvo::test
{
// Writes bits from the most significant down, as MPEG frames store them.
class BitWriter
{
public:
    explicit BitWriter (juce::MemoryBlock& target) : bytes (target) {}

    void put (std::uint32_t value, int bits)
    {
        for (int b = bits - 1; b >= 0; --b, ++position)
            if ((value >> b) & 1)
                static_cast<std::uint8_t*> (bytes.getData())[position / 8] |= (std::uint8_t) (0x80 >> (position % 8));
    }

private:
    juce::MemoryBlock& bytes;
    size_t position = 0;
};

// An MPEG-1 layer III frame at 160 kbps and 48 kHz in intensity stereo whose right channel holds
// non-zero values up to its last band: every one of its 288 pairs is (1, 1) of Huffman table 1
// ("000" and two sign bits, all zero). A decoder that applies intensity stereo from the band
// after the last non-zero one, without stopping at the 22 bands there are, writes up to 158
// values past the 576 of each channel.
inline juce::MemoryBlock intensityStereoFrame()
{
    constexpr int frameBytes = 144 * 160000 / 48000;
    juce::MemoryBlock frame (frameBytes, true);
    BitWriter bits (frame);
    bits.put (0xfffb, 16); // sync, MPEG-1, layer III, no CRC
    bits.put (0xa, 4);     // 160 kbps
    bits.put (1, 2);       // 48 kHz
    bits.put (0, 2);       // no padding, private bit
    bits.put (1, 2);       // joint stereo
    bits.put (1, 2);       // intensity stereo on, mid/side off
    bits.put (0, 4);       // copyright, original, emphasis

    bits.put (0, 9); // main data starts in this frame
    bits.put (0, 3);
    bits.put (0, 8); // no scale factors shared between granules
    for (int granule = 0; granule < 2; ++granule)
    {
        for (int channel = 0; channel < 2; ++channel)
        {
            const auto pairs = channel == 1 ? 288u : 0u;
            bits.put (pairs * 5, 12); // part 2 and 3: no scale factor bits, five bits a pair
            bits.put (pairs, 9);      // big values
            bits.put (160, 8);        // global gain
            bits.put (0, 4);          // scale factors of no bits
            bits.put (0, 1);          // long blocks
            for (int region = 0; region < 3; ++region)
                bits.put (1, 5); // Huffman table 1
            bits.put (7, 4);
            bits.put (7, 3);
            bits.put (0, 3); // no pre-emphasis, scale factor scale, count1 table
        }
    }
    // The main data follows: zero bits throughout, already in place.
    return frame;
}
} // namespace korvo::test
