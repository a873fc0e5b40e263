/*
 * Validates or repairs UTF-8 by stepping through the bytes one sequence at a time. A single
 * decoder measures the sequence at a position and reports 0 for a malformed one; the checks stop
 * there, while the repair substitutes a replacement character and moves on.
 */
#include "shared/ipc/WellFormedUtf8.h"

#include <cstdint>
#include <cstring>

namespace
{
// The length of the well-formed sequence that starts at bytes[i], or 0 when none does.
std::size_t sequenceLength (const unsigned char* bytes, std::size_t i, std::size_t size) noexcept
{
    const auto lead = bytes[i];
    if (lead == 0)
        return 0;
    if (lead < 0x80)
        return 1;

    std::size_t length = 0;
    std::uint32_t codePoint = 0;
    // The lowest code point that needs this length. It exposes overlong forms: c0 80 decodes to 0,
    // below 0x80.
    std::uint32_t smallest = 0;
    if ((lead & 0xe0) == 0xc0)
    {
        length = 2;
        codePoint = lead & 0x1fu;
        smallest = 0x80;
    }
    else if ((lead & 0xf0) == 0xe0)
    {
        length = 3;
        codePoint = lead & 0x0fu;
        smallest = 0x800;
    }
    else if ((lead & 0xf8) == 0xf0)
    {
        length = 4;
        codePoint = lead & 0x07u;
        smallest = 0x10000;
    }
    else
    {
        return 0;
    }

    // Callers keep i below size, so the subtraction cannot wrap.
    if (size - i < length)
        return 0;
    for (std::size_t k = 1; k < length; ++k)
    {
        const auto continuation = bytes[i + k];
        if ((continuation & 0xc0) != 0x80)
            return 0;
        // Each continuation byte adds six bits: e2 82 ac goes from 0x2 to 0x82 to 0x20ac.
        codePoint = (codePoint << 6) | (continuation & 0x3fu);
    }
    if (codePoint < smallest || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
        return 0;
    return length;
}
} // namespace

bool isWellFormedUtf8 (const void* data, std::size_t size) noexcept
{
    const auto* bytes = static_cast<const unsigned char*> (data);
    for (std::size_t i = 0; i < size;)
    {
        const auto length = sequenceLength (bytes, i, size);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

bool isWellFormedUtf8Text (const void* data, std::size_t size) noexcept
{
    // An empty input skips memchr and counts as well formed.
    const auto* zero = size > 0 ? std::memchr (data, 0, size) : nullptr;
    return isWellFormedUtf8 (data, zero != nullptr ? static_cast<std::size_t> (static_cast<const char*> (zero) - static_cast<const char*> (data)) : size);
}

std::string withMalformedUtf8Replaced (const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const unsigned char*> (data);
    std::string text;
    text.reserve (size);
    for (std::size_t i = 0; i < size;)
    {
        const auto length = sequenceLength (bytes, i, size);
        if (length == 0)
        {
            text += "\xef\xbf\xbd";
            // Advancing by one byte lets decoding resume at the next valid start: e2 82 41 gives
            // two replacement characters and then "A".
            ++i;
            continue;
        }
        text.append (reinterpret_cast<const char*> (bytes + i), length);
        i += length;
    }
    return text;
}
