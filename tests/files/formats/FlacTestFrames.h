#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <utility>
#include <vector>

namespace korvo::test
{
// Where the fields of a FLAC file's STREAMINFO block lie: it follows "fLaC" and its 4-byte
// block header.
constexpr size_t flacBlockSizeAt = 8 + 2;   // the largest block size, 2 bytes
constexpr size_t flacFrameSizesAt = 8 + 4;  // the smallest and largest frame size, 3 bytes each
constexpr size_t flacTotalSamplesAt = 8 + 13; // 36 bits: the low 4 bits of this byte, then 4 bytes
constexpr size_t flacSignatureAt = 8 + 18;  // the MD5 of the decoded audio, 16 bytes

inline const std::uint8_t* bytesOf (const juce::MemoryBlock& block)
{
    return static_cast<const std::uint8_t*> (block.getData());
}

// The block size of a stream whose frames all hold the same number of samples.
inline int flacBlockSize (const juce::MemoryBlock& file)
{
    return file.getSize() > flacBlockSizeAt + 1 ? bytesOf (file)[flacBlockSizeAt] << 8 | bytesOf (file)[flacBlockSizeAt + 1] : 0;
}

// The frame header's closing CRC-8 (polynomial 0x07).
inline std::uint8_t flacHeaderCrc (const std::uint8_t* bytes, size_t count)
{
    std::uint8_t crc = 0;
    for (size_t i = 0; i < count; ++i)
    {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (std::uint8_t) ((crc & 0x80) != 0 ? (crc << 1) ^ 0x07 : crc << 1);
    }
    return crc;
}

// Whether the header of a frame of a fixed block size that carries the frame number `number`
// starts at `at`: a frame sync code, the frame number in its UTF-8-like coding, the optional block
// size and sample rate, and a CRC-8 that matches.
inline bool isFlacFrameHeaderAt (const juce::MemoryBlock& file, size_t at, std::uint64_t number)
{
    const auto* b = bytesOf (file) + at;
    const auto left = file.getSize() - at;
    if (left < 6 || b[0] != 0xff || b[1] != 0xf8)
        return false;
    // The frame number: a lead byte whose high bits count the bytes, then bytes of 10xxxxxx.
    const auto lead = b[4];
    int ones = 0;
    while (ones < 8 && (lead & (0x80 >> ones)) != 0)
        ++ones;
    const auto extra = ones == 0 ? 0 : ones - 1;
    if (ones == 1 || ones > 7 || left < (size_t) extra + 6)
        return false;
    auto coded = (std::uint64_t) (lead & (0x7f >> ones));
    for (int i = 1; i <= extra; ++i)
    {
        if ((b[4 + i] & 0xc0) != 0x80)
            return false;
        coded = coded << 6 | (b[4 + i] & 0x3f);
    }
    auto length = (size_t) (5 + extra);
    const auto blockSizeCode = b[2] >> 4, rateCode = b[2] & 0x0f;
    length += blockSizeCode == 6 ? 1 : blockSizeCode == 7 ? 2 : 0;
    length += rateCode == 12 ? 1 : rateCode == 13 || rateCode == 14 ? 2 : 0;
    return coded == number && length < left && flacHeaderCrc (b, length) == b[length];
}

// Where each audio frame of a FLAC stream of a fixed block size begins, after its metadata, then
// the file's size: frame i spans offsets[i] up to offsets[i + 1]. A header is taken only where it
// carries the next frame number, so that the bytes of a frame's audio never pass for one.
inline std::vector<size_t> flacFrameOffsets (const juce::MemoryBlock& file)
{
    std::vector<size_t> offsets;
    const auto* b = bytesOf (file);
    size_t at = 4;
    for (auto last = false; ! last && at + 4 <= file.getSize();)
    {
        last = (b[at] & 0x80) != 0;
        at += 4 + (size_t) (b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3]);
    }
    for (; at < file.getSize(); ++at)
        if (isFlacFrameHeaderAt (file, at, offsets.size()))
            offsets.push_back (at);
    offsets.push_back (file.getSize());
    return offsets;
}

inline size_t flacFrameCount (const juce::MemoryBlock& file)
{
    return flacFrameOffsets (file).size() - 1;
}

// The file's metadata, then its frames in the order given by their numbers: a frame may be left
// out, repeated or moved, as a damaged copy or a cut of the stream has them.
inline juce::MemoryBlock withFrames (const juce::MemoryBlock& file, const std::vector<size_t>& frames)
{
    const auto offsets = flacFrameOffsets (file);
    juce::MemoryBlock out (file.getData(), offsets.front());
    for (const auto frame : frames)
        if (frame + 1 < offsets.size())
            out.append (bytesOf (file) + offsets[frame], offsets[frame + 1] - offsets[frame]);
    return out;
}

// The frame numbers from first up to (not including) end.
inline std::vector<size_t> flacFrameRange (size_t first, size_t end)
{
    std::vector<size_t> frames (end > first ? end - first : 0);
    std::iota (frames.begin(), frames.end(), first);
    return frames;
}

// Every frame but count of them from first on.
inline juce::MemoryBlock withFramesLeftOut (const juce::MemoryBlock& file, size_t first, size_t count)
{
    auto frames = flacFrameRange (0, flacFrameCount (file));
    frames.erase (frames.begin() + (std::ptrdiff_t) std::min (first, frames.size()),
                  frames.begin() + (std::ptrdiff_t) std::min (first + count, frames.size()));
    return withFrames (file, frames);
}

// Frames first and first + 1 in each other's place.
inline juce::MemoryBlock withFramesSwapped (const juce::MemoryBlock& file, size_t first)
{
    auto frames = flacFrameRange (0, flacFrameCount (file));
    if (first + 1 < frames.size())
        std::swap (frames[first], frames[first + 1]);
    return withFrames (file, frames);
}

// The file without the MD5 signature of its audio, as an encoder that cannot go back to its
// STREAMINFO block leaves it.
inline juce::MemoryBlock withoutSignature (const juce::MemoryBlock& file)
{
    auto out = file;
    if (out.getSize() >= flacSignatureAt + 16)
        std::fill_n (static_cast<std::uint8_t*> (out.getData()) + flacSignatureAt, 16, (std::uint8_t) 0);
    return out;
}

// The file as an encoder writing to a pipe leaves it: STREAMINFO gives no number of samples, no
// frame sizes and no signature.
inline juce::MemoryBlock withUnknownLength (const juce::MemoryBlock& file)
{
    auto out = withoutSignature (file);
    if (out.getSize() >= flacSignatureAt)
    {
        auto* b = static_cast<std::uint8_t*> (out.getData());
        std::fill_n (b + flacFrameSizesAt, 6, (std::uint8_t) 0);
        b[flacTotalSamplesAt] &= 0xf0;
        std::fill_n (b + flacTotalSamplesAt + 1, 4, (std::uint8_t) 0);
    }
    return out;
}
} // namespace korvo::test
