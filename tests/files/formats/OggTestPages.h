/*
 * Builds and rewrites Ogg pages in memory, with libogg computing the checksums, so that streams
 * can be composed from parts. oggPage makes a page from its fields, while withSerial reparses a
 * whole file and renumbers its pages. firstSerialOf reads the number that a caller can offset to
 * give withSerial a different one. All three rely on the stream number lying at header bytes 14 to
 * 17, low byte first.
 */
#pragma once

#include <juce_core/juce_core.h>

#include <ogg/ogg.h>

#include <cstdint>
#include <cstring>

namespace korvo::test
{
// One Ogg page holding one packet of under 255 bytes, its checksum set.
inline juce::MemoryBlock oggPage (const juce::MemoryBlock& packet, std::uint32_t serial, std::uint32_t sequence, bool opening)
{
    // 27 fixed bytes and a segment table of one entry; the fields not set below stay zero.
    juce::MemoryBlock header (28, true);
    std::memcpy (header.getData(), "OggS", 4);
    auto* h = static_cast<std::uint8_t*> (header.getData());
    h[5] = opening ? 2 : 0;
    for (int i = 0; i < 4; ++i)
    {
        h[14 + i] = (std::uint8_t) (serial >> (8 * i));
        h[18 + i] = (std::uint8_t) (sequence >> (8 * i));
    }
    h[26] = 1;
    h[27] = (std::uint8_t) packet.getSize();
    auto body = packet;
    ogg_page page { static_cast<unsigned char*> (header.getData()), 28, static_cast<unsigned char*> (body.getData()), (long) body.getSize() };
    // The checksum covers header and body, so it is set after every other field, and before the
    // append can move the header's memory.
    ogg_page_checksum_set (&page);
    header.append (body.getData(), body.getSize());
    return header;
}

// The same pages, every one moved to another stream number.
inline juce::MemoryBlock withSerial (const juce::MemoryBlock& file, std::uint32_t serial)
{
    ogg_sync_state sync;
    ogg_sync_init (&sync);
    auto* buffer = ogg_sync_buffer (&sync, (long) file.getSize());
    std::memcpy (buffer, file.getData(), file.getSize());
    ogg_sync_wrote (&sync, (long) file.getSize());
    juce::MemoryBlock out;
    for (ogg_page page; ogg_sync_pageout (&sync, &page) == 1;)
    {
        for (int i = 0; i < 4; ++i)
            page.header[14 + i] = (unsigned char) (serial >> (8 * i));
        ogg_page_checksum_set (&page);
        out.append (page.header, (size_t) page.header_len);
        out.append (page.body, (size_t) page.body_len);
    }
    ogg_sync_clear (&sync);
    return out;
}

// The stream number of an Ogg file's first page.
inline std::uint32_t firstSerialOf (const juce::MemoryBlock& file)
{
    if (file.getSize() < 18)
        return 0;
    const auto* h = static_cast<const std::uint8_t*> (file.getData());
    return (std::uint32_t) h[14] | (std::uint32_t) h[15] << 8 | (std::uint32_t) h[16] << 16 | (std::uint32_t) h[17] << 24;
}
} // namespace korvo::test
