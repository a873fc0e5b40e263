/*
 * Turns messages into bytes and back, and checks what the peer sent before it is used.
 * decodeCaptureMessage first has TreeBytesCheck walk the payload with a single cursor, and JUCE
 * parses the same bytes only when that walk succeeds. The other functions make and compare tokens
 * and convert single values, answering with a fallback, zero or false for what does not fit.
 */
#include "shared/capture-protocol/CaptureProtocol.h"

#include "shared/ipc/WellFormedUtf8.h"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

namespace KorvoCaptureIpc
{
namespace
{
// Walks JUCE's binary tree format without building anything, so that a declared count or length
// is checked against the bytes that are really there before the framework allocates for it.
class TreeBytesCheck
{
public:
    TreeBytesCheck (const std::uint8_t* d, size_t n) : data (d), size (n) {}

    // Bytes left over after the root tree make the payload fail too.
    bool wholeTree() { return tree (0) && pos == size; }

private:
    size_t left() const noexcept { return size - pos; }

    bool skip (size_t n)
    {
        // Compares with what is left instead of adding to pos, so a huge n cannot overflow the
        // sum.
        if (n > left())
            return false;
        pos += n;
        return true;
    }

    bool string (bool allowEmpty)
    {
        // The search is limited to the remaining bytes, so text without a terminating zero fails.
        // On success pos ends up behind that zero.
        const auto* end = static_cast<const std::uint8_t*> (std::memchr (data + pos, 0, left()));
        if (end == nullptr)
            return false;
        const auto length = static_cast<size_t> (end - (data + pos));
        // Names become the framework's text, which assumes UTF-8 and reads past malformed text.
        if (! isUtf8 (data + pos, length))
            return false;
        pos += length + 1;
        return allowEmpty || length > 0;
    }

    static bool isUtf8 (const std::uint8_t* bytes, size_t length)
    {
        return isWellFormedUtf8Text (bytes, length);
    }

    // Reads JUCE's compressed integer: a size byte with the sign in its top bit, then up to 4
    // bytes, lowest first. The bytes 2, 44, 1 give 300, the bytes 0x81, 5 give -5, and a single 0
    // gives 0.
    bool compressedInt (int& value)
    {
        if (left() < 1)
            return false;
        const auto sizeByte = data[pos++];
        if (sizeByte == 0)
        {
            value = 0;
            return true;
        }
        const int numBytes = sizeByte & 0x7f;
        if (numBytes > 4 || left() < (size_t) numBytes)
            return false;
        std::uint32_t v = 0;
        for (int i = 0; i < numBytes; ++i)
            v |= (std::uint32_t) data[pos + (size_t) i] << (8 * i);
        pos += (size_t) numBytes;
        // Keeps the cast and the negation below within the range of int.
        if (v > 0x7fffffffu)
            return false;
        value = (sizeByte & 0x80) != 0 ? -(int) v : (int) v;
        return true;
    }

    bool value()
    {
        int numBytes = 0;
        if (! compressedInt (numBytes))
            return false;
        // A length of zero or less stands for a value with neither marker nor body.
        if (numBytes <= 0)
            return true;
        // Must come before the marker is read. It also covers the body, which the text case
        // examines before skip tests its length.
        if ((size_t) numBytes > left())
            return false;
        const auto marker = data[pos++];
        // The length counts the marker byte, so the text "abc" has length 4 and a body of 3.
        const auto body = (size_t) numBytes - 1;
        switch (marker)
        {
            case 1: return body == 4 && skip (4);  // int
            case 2:
            case 3: return body == 0;              // booleans
            case 4:
            case 6: return body == 8 && skip (8);  // double, int64
            case 5: return isUtf8 (data + pos, body) && skip (body); // text
            case 8: return skip (body);            // binary
            case 7: return false;                  // arrays are never sent
            default: return skip (body);
        }
    }

    // Reads a type name, a property count, the name and value pairs, a child count and then the
    // children, each a complete tree. The root has depth 0, so with a maxTreeDepth of 4 five
    // levels pass.
    bool tree (int depth)
    {
        if (depth > maxTreeDepth || ! string (false))
            return false;

        int numProps = 0;
        // A property takes at least 3 bytes: one letter, its zero and an empty value. With 30
        // bytes left, a count of 11 fails before the loop starts.
        if (! compressedInt (numProps) || numProps < 0 || numProps > maxTreeProperties
            || (size_t) numProps > left() / 3)
            return false;
        // The framework's writer names a property once; a name given twice has the reader compare
        // the two values, which for empty binary values hands the C library a null pointer.
        std::array<std::pair<size_t, size_t>, (size_t) maxTreeProperties> names {};
        for (int i = 0; i < numProps; ++i)
        {
            const auto start = pos;
            if (! string (false))
                return false;
            // pos is already behind the terminating zero, which does not belong to the name.
            const auto length = pos - 1 - start;
            for (int j = 0; j < i; ++j)
                if (names[(size_t) j].second == length && std::memcmp (data + names[(size_t) j].first, data + start, length) == 0)
                    return false;
            names[(size_t) i] = { start, length };
            if (! value())
                return false;
        }

        int numChildren = 0;
        // A child takes at least 4 bytes: a one-letter type, its zero and two zero counts.
        if (! compressedInt (numChildren) || numChildren < 0 || numChildren > maxTreeChildren
            || (size_t) numChildren > left() / 4)
            return false;
        for (int i = 0; i < numChildren; ++i)
            if (! tree (depth + 1))
                return false;
        return true;
    }

    const std::uint8_t* data;
    size_t size;
    size_t pos = 0;
};
} // namespace

juce::ValueTree makeCaptureMessage (const juce::Identifier& type)
{
    juce::ValueTree message (type);
    message.setProperty (ids::protocolVersion, protocolVersionNumber, nullptr);
    return message;
}

juce::MemoryBlock encodeCaptureMessage (const juce::ValueTree& message)
{
    juce::MemoryOutputStream out (256);
    message.writeToStream (out);
    return out.getMemoryBlock();
}

juce::ValueTree decodeCaptureMessage (const void* data, size_t size)
{
    if (data == nullptr || size == 0 || size > maxFrameBytes)
        return {};
    if (! TreeBytesCheck (static_cast<const std::uint8_t*> (data), size).wholeTree())
        return {};
    // The last argument has the stream read the caller's memory in place instead of copying it, so
    // data must stay valid until this call returns.
    juce::MemoryInputStream in (data, size, false);
    return juce::ValueTree::readFromStream (in);
}

bool tokensMatch (const juce::String& expected, const juce::String& offered) noexcept
{
    const auto a = expected.toStdString();
    const auto b = offered.toStdString();
    const auto n = std::max (a.size(), b.size());
    // Different lengths are recorded here, yet the loop still runs over the longer token, with 0
    // for the missing bytes. Leaving early would reveal through the timing how much of a token was
    // right.
    unsigned diff = a.size() == b.size() ? 0u : 1u;
    for (size_t i = 0; i < n; ++i)
    {
        const auto x = i < a.size() ? (unsigned char) a[i] : 0u;
        const auto y = i < b.size() ? (unsigned char) b[i] : 0u;
        diff |= x ^ y;
    }
    return ! a.empty() && diff == 0;
}

juce::String makeRandomHexToken (int hexDigits)
{
    std::uint8_t bytes[64] {};
    // Two digits per byte, rounded up: 5 digits take 3 bytes, and substring cuts the 6 digits back
    // to 5. The buffer limits the result to 128 digits.
    const auto count = (size_t) juce::jlimit (1, 64, (hexDigits + 1) / 2);
    size_t got = 0;
    while (got < count)
    {
        // May deliver fewer bytes than asked for, so the loop goes on from where it stopped.
        const auto n = getrandom (bytes + got, count - got, 0);
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            return {};
        }
        got += (size_t) n;
    }
    return juce::String::toHexString (bytes, (int) count, 0).substring (0, hexDigits).toLowerCase();
}

juce::int64 readWireInt64 (const juce::var& value, juce::int64 fallback) noexcept
{
    // A boolean counts as a number, with true reading as 1, while text is not parsed and gives the
    // fallback.
    if (value.isInt() || value.isInt64() || value.isBool())
        return (juce::int64) value;
    if (value.isDouble())
    {
        // 2^63 is exactly representable; every double below it in magnitude converts.
        const double d = value;
        return std::isfinite (d) && std::abs (d) < 9223372036854775808.0 ? (juce::int64) d : fallback;
    }
    return fallback;
}

int readWireInt (const juce::var& value, int fallback) noexcept
{
    // The fallback serves both steps: 3000000000 passes the 64-bit read but not the int range, so
    // it also ends as the fallback.
    const auto wide = readWireInt64 (value, fallback);
    return wide >= std::numeric_limits<int>::min() && wide <= std::numeric_limits<int>::max() ? (int) wide : fallback;
}

double readWireSampleRate (const juce::var& value) noexcept
{
    // A boolean is refused here, unlike in readWireInt64.
    if (! (value.isDouble() || value.isInt() || value.isInt64()))
        return 0.0;
    const double rate = value;
    // Both limits are inclusive, and the 0 returned otherwise lies outside them, so a caller can
    // tell it from a real rate.
    return std::isfinite (rate) && rate >= 1.0 && rate <= 768000.0 ? rate : 0.0;
}

bool iconPayloadUsable (int width, int height, size_t pixelBytes) noexcept
{
    // Comes before the multiplication, which with edges of 1 to 256 gives at most 262144 bytes. A
    // 32x32 icon needs 4096, and a larger block passes too.
    if (width < 1 || height < 1 || width > maxIconEdge || height > maxIconEdge)
        return false;
    const auto needed = (std::uint64_t) width * (std::uint64_t) height * 4u;
    return (std::uint64_t) pixelBytes >= needed;
}
} // namespace KorvoCaptureIpc
