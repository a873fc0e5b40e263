/*
 * Runs tables of byte strings through three UTF-8 functions. isWellFormedUtf8 judges the whole
 * length it is given and rejects a zero byte, while isWellFormedUtf8Text judges only what precedes
 * the first zero. withMalformedUtf8Replaced repairs instead of rejecting, and its output is put
 * through the strict check again.
 */
#include "shared/ipc/WellFormedUtf8.h"

#include <gtest/gtest.h>

#include <string>

TEST (WellFormedUtf8, TakesOnlyShortestFormsOfRealCodePoints)
{
    struct Case
    {
        const char* name;
        std::string bytes;
        bool wellFormed;
    };
    // The near misses sit right at the limits: \xc0\xaf would decode to 0x2F, which fits one byte;
    // \xf0\x82\x82\xac to U+20AC, which takes three; \xf4\x90\x80\x80 to U+110000, one past the
    // last code point.
    const Case cases[] = {
        { "empty", "", true },
        { "ASCII", "/opt/Korvo Sampler/ML", true },
        { "two, three and four bytes", "\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb9", true },
        { "the last code point", "\xf4\x8f\xbf\xbf", true },
        { "a zero byte", std::string ("a\0b", 3), false },
        { "a lone continuation byte", "a\x80", false },
        { "a lead byte at the end", "a\xe2\x82", false },
        { "a lead byte followed by ASCII", "\xc3(", false },
        { "overlong slash in two bytes", "\xc0\xaf", false },
        { "overlong in three bytes, as a fuzzer found", "x\xe0\x92\x90y", false },
        { "overlong in four bytes", "\xf0\x82\x82\xac", false },
        { "a surrogate", "\xed\xa0\x80", false },
        { "past U+10FFFF", "\xf4\x90\x80\x80", false },
        { "a five-byte lead", "\xf8\x88\x80\x80\x80", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (isWellFormedUtf8 (c.bytes.data(), c.bytes.size()), c.wellFormed) << c.name;
}

TEST (WellFormedUtf8, TextEndsAtItsFirstZeroByteAsTheFrameworkReadsIt)
{
    // Explicit lengths keep the bytes from the zero onwards, which a plain literal would lose. The
    // bad bytes follow the zero in the first string and precede it in the second, so only the
    // second fails as text.
    const std::string zeroThenJunk ("ab\0\xc0\xaf", 5), overlongThenZero ("a\xc0\xaf\0", 4);
    EXPECT_TRUE (isWellFormedUtf8Text (zeroThenJunk.data(), zeroThenJunk.size()));
    EXPECT_FALSE (isWellFormedUtf8 (zeroThenJunk.data(), zeroThenJunk.size()));
    EXPECT_FALSE (isWellFormedUtf8Text (overlongThenZero.data(), overlongThenZero.size()));
    EXPECT_TRUE (isWellFormedUtf8Text ("", 0));
}

TEST (WellFormedUtf8, MalformedBytesAreShownAsReplacementCharacters)
{
    // Each bad byte gives its own U+FFFD, and a zero byte counts as bad. The separate "b" literal
    // ends the \xbd escape, which would otherwise take the b as another hex digit.
    const std::pair<std::string, std::string> cases[] = {
        { "caf\xe9.wav", "caf\xef\xbf\xbd.wav" },                   // Latin-1
        { "\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9" },                 // already UTF-8
        { "\xe2\x82", "\xef\xbf\xbd\xef\xbf\xbd" },                   // cut short: one per byte
        { std::string ("a\0b", 3), "a\xef\xbf\xbd" "b" },
        { "\xc0\xaf", "\xef\xbf\xbd\xef\xbf\xbd" },                   // overlong
    };
    for (const auto& [bytes, shown] : cases)
    {
        const auto text = withMalformedUtf8Replaced (bytes.data(), bytes.size());
        EXPECT_EQ (text, shown);
        EXPECT_TRUE (isWellFormedUtf8 (text.data(), text.size()));
    }
}
