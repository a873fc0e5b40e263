/*
 * Computes an MD5 digest by gathering input into a 64-byte buffer and folding each full block into
 * four state words. add may be called any number of times with pieces of any size, and the split
 * does not affect the digest. finishAsHex pads through add itself and so changes the state, which
 * is why it comes last and only once.
 */
#include "plugin/files/stems/Md5Digest.h"

#include <cstring>

namespace
{
constexpr std::array<std::uint32_t, 64> sineTable {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391
};
constexpr std::array<int, 16> shifts { 7, 12, 17, 22, 5, 9, 14, 20, 4, 11, 16, 23, 6, 10, 15, 21 };

// n must stay within 1..31, since shifting a 32-bit value by 32 is undefined; the table above
// gives 4..23.
std::uint32_t rotateLeft (std::uint32_t x, int n) noexcept
{
    return (x << n) | (x >> (32 - n));
}
} // namespace

Md5Digest::Md5Digest() : state { 0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476 }
{
}

void Md5Digest::processBlock (const std::uint8_t* block) noexcept
{
    std::array<std::uint32_t, 16> words {};
    // Words are put together low byte first whatever the host's byte order: bytes 01 02 03 04 give
    // 0x04030201.
    for (size_t i = 0; i < 16; ++i)
        words[i] = (std::uint32_t) block[i * 4] | ((std::uint32_t) block[i * 4 + 1] << 8) | ((std::uint32_t) block[i * 4 + 2] << 16)
                 | ((std::uint32_t) block[i * 4 + 3] << 24);

    auto a = state[0], b = state[1], c = state[2], d = state[3];
    // Each run of 16 steps has its own mixing function and word order. Step 21 uses word (5 * 21 +
    // 1) % 16 = 10 and shift entry 1 * 4 + 1 = 5, which is 9.
    for (int i = 0; i < 64; ++i)
    {
        std::uint32_t f = 0;
        int g = 0;
        if (i < 16)
        {
            f = (b & c) | (~b & d);
            g = i;
        }
        else if (i < 32)
        {
            f = (d & b) | (~d & c);
            g = (5 * i + 1) % 16;
        }
        else if (i < 48)
        {
            f = b ^ c ^ d;
            g = (3 * i + 5) % 16;
        }
        else
        {
            f = c ^ (b | ~d);
            g = (7 * i) % 16;
        }
        const auto next = d;
        d = c;
        c = b;
        b = b + rotateLeft (a + f + sineTable[(size_t) i] + words[(size_t) g], shifts[(size_t) ((i / 16) * 4 + i % 4)]);
        a = next;
    }
    // Adding to the old state, rather than replacing it, chains this block to the ones before.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

void Md5Digest::add (const void* data, size_t size) noexcept
{
    const auto* bytes = static_cast<const std::uint8_t*> (data);
    // The fill level comes from the byte count, so it must be taken before the count grows: after
    // 70 bytes it is 6, and 58 more complete the block.
    auto used = (size_t) (totalBytes % 64);
    totalBytes += size;
    while (size > 0)
    {
        const auto take = std::min (size, (size_t) 64 - used);
        std::memcpy (buffer.data() + used, bytes, take);
        used += take;
        bytes += take;
        size -= take;
        if (used == 64)
        {
            processBlock (buffer.data());
            used = 0;
        }
    }
}

juce::String Md5Digest::finishAsHex()
{
    // Taken before padding, because add counts the padding bytes too.
    const auto bits = totalBytes * 8;
    const std::uint8_t one = 0x80, zero = 0;
    add (&one, 1);
    // Stops 8 bytes short of a block end, where the length goes. A 3-byte message gets 0x80 and 52
    // zeros; a 60-byte one runs on to 120 and needs a second block.
    while (totalBytes % 64 != 56)
        add (&zero, 1);
    std::array<std::uint8_t, 8> length {};
    for (size_t i = 0; i < 8; ++i)
        length[i] = (std::uint8_t) (bits >> (8 * i));
    add (length.data(), length.size());

    juce::String hex;
    for (auto word : state)
        for (int i = 0; i < 4; ++i)
            hex << juce::String::toHexString ((int) ((word >> (8 * i)) & 0xff)).paddedLeft ('0', 2);
    return hex;
}
