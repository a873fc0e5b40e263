/*
 * Turns instants, state codes and numbers into short strings for a report. The build text runs
 * from the compiler's stamp through parseBuildDateTime to epoch milliseconds, then into
 * relativeTimeText, which picks its wording by local calendar date before it looks at elapsed
 * time. Time 0 stands for an unknown time from the parser through to the wording. Conversions from
 * an instant to local date fields go through localFields, so they share one fallback. Nothing is
 * kept between calls.
 */
#include "plugin/core/diagnostics/DiagnosticsText.h"

#include "plugin/core/diagnostics/BuildStamp.h"
#include "plugin/state/StemMode.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>

namespace
{
constexpr const char* monthNames = "JanFebMarAprMayJunJulAugSepOctNovDec";

// Floor division, so that instants before the epoch still fall into the right second.
std::time_t secondsOf (std::int64_t milliseconds) noexcept
{
    // Integer division truncates toward zero: -1500 / 1000 gives -1 with remainder -500, so one
    // more is taken off to reach -2.
    auto seconds = milliseconds / 1000;
    if (milliseconds % 1000 < 0)
        --seconds;
    return static_cast<std::time_t> (seconds);
}

// The local date and time of an instant; the UTC fields when the C library cannot convert it, so
// that even an absurd time gives some text.
std::tm localFields (std::int64_t milliseconds) noexcept
{
    const auto seconds = secondsOf (milliseconds);
    std::tm fields {};
    // The _r forms fill the caller's struct instead of a static buffer shared by the whole
    // process. If both fail, the zeroed fields read as "Jan 0, 1900".
    if (localtime_r (&seconds, &fields) == nullptr && gmtime_r (&seconds, &fields) == nullptr)
        fields = std::tm {};
    return fields;
}

// Leading decimal digits; none read as 0. Saturates far above any date field so that a long run
// of digits cannot overflow.
int leadingDigits (const juce::String& text) noexcept
{
    int value = 0;
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (c < '0' || c > '9')
            break;
        // The largest value that still passes is 99999999, which grows to at most 999999999 and
        // fits an int; digits after that are skipped.
        if (value < 100000000)
            value = value * 10 + static_cast<int> (c - '0');
    }
    return value;
}

// Gives one piece more than there are separators: "12::30" yields "12", "" and "30", and an empty
// text yields one empty piece. The caller's check for three pieces relies on this.
juce::StringArray splitKeepingEmpty (const juce::String& text, juce::juce_wchar separator)
{
    juce::StringArray pieces;
    int start = 0;
    for (;;)
    {
        const auto next = text.indexOfChar (start, separator);
        if (next < 0)
        {
            pieces.add (text.substring (start));
            return pieces;
        }
        pieces.add (text.substring (start, next));
        start = next + 1;
    }
}

// Expects a non-negative amount. 45 to 119 seconds read as "a minute", 3599 as "59 minutes", 7199
// still as "an hour" and 7200 as "2 hours".
juce::String relativeAmountText (std::int64_t seconds)
{
    if (seconds < 45)
        return "a few seconds";
    const auto minutes = seconds / 60;
    if (minutes < 2)
        return "a minute";
    if (minutes < 60)
        return juce::String (minutes) + " minutes";
    if (seconds < 7200)
        return "an hour";
    return juce::String (seconds / 3600) + " hours";
}
} // namespace

juce::String DiagnosticsText::buildTimeText()
{
    return relativeTimeText (parseBuildDateTime (BuildStamp::date(), BuildStamp::time()), juce::Time::currentTimeMillis());
}

std::int64_t DiagnosticsText::parseBuildDateTime (const juce::String& dateText, const juce::String& timeText)
{
    juce::StringArray date;
    date.addTokens (dateText, " ", {});
    // The compiler pads a one-digit day with a second space, as in "Jan  5 2024", which leaves an
    // empty token that would break the count of three.
    date.removeEmptyStrings();
    const auto time = splitKeepingEmpty (timeText, ':');
    if (date.size() != 3 || time.size() != 3)
        return 0;

    const auto& month = date[0];
    const auto position = juce::String (monthNames).indexOf (month);
    // A match counts only at a multiple of three, since "anF" is also found, at position 1, across
    // two names. "Mar" is found at 6 and gives month 2, counted from zero.
    if (month.length() != 3 || position < 0 || position % 3 != 0)
        return 0;

    std::tm fields {};
    fields.tm_mon = position / 3;
    fields.tm_mday = leadingDigits (date[1]);
    fields.tm_year = leadingDigits (date[2]) - 1900;
    fields.tm_hour = leadingDigits (time[0]);
    fields.tm_min = leadingDigits (time[1]);
    fields.tm_sec = leadingDigits (time[2]);
    // -1 lets mktime work out whether daylight saving applied on that date; a fixed 0 would shift
    // a summer stamp by the daylight saving offset.
    fields.tm_isdst = -1;

    const auto seconds = std::mktime (&fields);
    if (seconds == static_cast<std::time_t> (-1))
        return 0;
    return static_cast<std::int64_t> (seconds) * 1000;
}

int DiagnosticsText::calendarDaysBetween (std::int64_t time, std::int64_t now)
{
    const auto localMidnight = [] (std::int64_t instant) {
        auto fields = localFields (instant);
        fields.tm_hour = 0;
        fields.tm_min = 0;
        fields.tm_sec = 0;
        fields.tm_isdst = -1;
        return std::mktime (&fields);
    };

    // Days with a clock change last 23 or 25 hours, so the quotient may be 0.958 or 1.042;
    // rounding brings both to 1, where truncation would lose a day.
    const auto days = std::round (std::difftime (localMidnight (now), localMidnight (time)) / 86400.0);
    if (! std::isfinite (days))
        return 0;
    // Clamped before the cast, because converting a double outside the range of int is undefined.
    return static_cast<int> (juce::jlimit (-1.0e9, 1.0e9, days));
}

juce::String DiagnosticsText::relativeTimeText (std::int64_t time, std::int64_t now)
{
    if (time == 0)
        return "Unknown";

    // Dates decide, not hours: twenty minutes across midnight read as "Yesterday", while 23 hours
    // within one date stay "Today".
    const auto days = calendarDaysBetween (time, now);
    if (days == 0)
    {
        // Negative for a future time. Division drops the fraction, so 500 ms ahead becomes 0 and
        // reads "a few seconds ago".
        const auto delta = (now - time) / 1000;
        const auto seconds = delta < 0 ? -delta : delta;
        const auto amount = relativeAmountText (seconds);
        const auto relative = delta < 0 ? "in " + amount : amount + " ago";
        if (seconds < 3600)
            return "Today - " + relative;
        // From one hour on the clock time is added: 7500 seconds after 1:05pm gives "Today - 2
        // hours ago at 1:05pm".
        return "Today - " + relative + " at " + timeOfDayText (time);
    }

    if (days == 1)
        return "Yesterday - at " + timeOfDayText (time);
    if (days == -1)
        return "Tomorrow - at " + timeOfDayText (time);
    if (days >= 2 && days <= 5)
    {
        static constexpr const char* counts[] = { "Two", "Three", "Four", "Five" };
        return juce::String (counts[days - 2]) + " Days Ago - at " + timeOfDayText (time);
    }

    // Reached by dates more than five days back and by those two or more days ahead. Month 4 takes
    // characters 12 to 14, "May".
    const auto fields = localFields (time);
    const auto month = juce::String (monthNames).substring (fields.tm_mon * 3, fields.tm_mon * 3 + 3);
    return month + " " + juce::String (fields.tm_mday) + ", " + juce::String (fields.tm_year + 1900);
}

juce::String DiagnosticsText::timeOfDayText (std::int64_t time)
{
    const auto fields = localFields (time);
    // Hours 0 and 12 both show as 12, and 13 shows as 1.
    const auto hour = fields.tm_hour % 12 == 0 ? 12 : fields.tm_hour % 12;
    return juce::String (hour) + ":" + juce::String (fields.tm_min).paddedLeft ('0', 2) + (fields.tm_hour < 12 ? "am" : "pm");
}

juce::String DiagnosticsText::captureAuthorizationText (int state)
{
    switch (state)
    {
        case 1: return "Not Applicable";
        case 2: return "Unavailable";
        case 3: return "Not Determined";
        case 4: return "Granted";
        case 5: return "Denied";
        default: return "Unknown";
    }
}

float DiagnosticsText::quietNaN() noexcept
{
    static_assert (sizeof (float) == sizeof (std::uint32_t), "a float must be 32 bits");
    const std::uint32_t bits = 0x7fc00000u;
    float value;
    // Copying the bytes keeps the exact pattern and avoids the undefined behaviour of reading an
    // integer through a float pointer.
    std::memcpy (&value, &bits, sizeof (value));
    return value;
}

juce::String DiagnosticsText::plain (double value)
{
    char buffer[64];
    // Large or tiny values switch to an exponent: 1234567 becomes "1.23457e+06".
    std::snprintf (buffer, sizeof (buffer), "%g", value);
    return buffer;
}

juce::String DiagnosticsText::decimals (double value, int numDecimals)
{
    // Negative zero compares equal to zero, so this assignment drops its sign.
    if (value == 0.0)
        value = 0.0;
    // The largest double has 309 digits before the point; with sign, point, 17 decimals and
    // terminator that makes 329 characters.
    char buffer[400];
    std::snprintf (buffer, sizeof (buffer), "%.*f", juce::jlimit (0, 17, numDecimals), value);
    return buffer;
}

int DiagnosticsText::truncatedPercent (float value) noexcept
{
    // The product is taken in double: 0.29f lies just below 0.29 and gives 28, whereas a float
    // product would round up to 29.
    const auto percent = static_cast<double> (value) * 100.0;
    if (! std::isfinite (percent))
        return 0;
    return static_cast<int> (juce::jlimit (static_cast<double> (std::numeric_limits<int>::min()),
                                            static_cast<double> (std::numeric_limits<int>::max()), percent));
}

juce::String DiagnosticsText::oneBased (int index)
{
    // Widened before the addition so that the largest int does not overflow.
    return index < 0 ? juce::String ("none") : juce::String (static_cast<std::int64_t> (index) + 1);
}

juce::String DiagnosticsText::orPlaceholder (const juce::String& text, const juce::String& placeholder)
{
    return text.isEmpty() ? placeholder : text;
}

juce::String DiagnosticsText::stemStateText (int state)
{
    switch (state)
    {
        case 1: return "Processing";
        case 2: return "Complete";
        case 3: return "Failed";
        case 4: return "Too Long";
        case 5: return "Complete (On Disk)";
        default: return "Idle";
    }
}

juce::String DiagnosticsText::stemSelectionText (int mode)
{
    const auto names = stemNamesForMode (sanitiseStemMode (mode));
    const auto selection = names.isEmpty() ? juce::String ("Full") : names.joinIntoString ("+");
    // The number printed is the argument itself, so a stored mode that sanitising changed still
    // shows.
    return selection + " (" + juce::String (mode) + ")";
}
