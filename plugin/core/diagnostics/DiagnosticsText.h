#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

// The small texts of the diagnostics report: build age, relative times, value forms. Times are
// milliseconds since the epoch; local dates and times follow the C library's time zone. Every
// function is total: malformed input gives a placeholder, never an error.
class DiagnosticsText
{
public:
    // The relative time of the build stamp against the current time.
    static juce::String buildTimeText();

    // The compiler's date ("Mmm dd yyyy") and time ("hh:mm:ss") read as local time; 0 when
    // either text is malformed.
    static std::int64_t parseBuildDateTime (const juce::String& dateText, const juce::String& timeText);

    // "Unknown" for time 0; "Today - ..." on the same local date, "Yesterday - at ...",
    // "Tomorrow - at ...", "Two".."Five Days Ago - at ...", else "Mmm d, yyyy".
    static juce::String relativeTimeText (std::int64_t time, std::int64_t now);

    // Whole calendar days from the local date of time to the local date of now.
    static int calendarDaysBetween (std::int64_t time, std::int64_t now);

    // 12-hour clock: "12:00am", "1:05pm".
    static juce::String timeOfDayText (std::int64_t time);

    static juce::String captureAuthorizationText (int state);

    // Positive sign, all exponent bits and the top mantissa bit set. Kept out of line so that the
    // report's NaN checks judge a value the compiler cannot fold.
    static float quietNaN() noexcept;

    // Value forms ---------------------------------------------------------------------------------

    // At most six significant digits, no trailing zeros: a standard stream's default form.
    static juce::String plain (double value);
    // Fixed point with exactly the given number of decimals; a negative zero prints as zero.
    static juce::String decimals (double value, int numDecimals);
    // value × 100 truncated toward zero; 0 for a value that is not finite.
    static int truncatedPercent (float value) noexcept;

    static juce::String yesNo (bool flag) { return flag ? "Yes" : "No"; }
    static juce::String onOff (bool flag) { return flag ? "On" : "Off"; }
    // "none" for a negative index, else index + 1.
    static juce::String oneBased (int index);
    static juce::String orPlaceholder (const juce::String& text, const juce::String& placeholder);

    // 1 "Processing", 2 "Complete", 3 "Failed", 4 "Too Long", 5 "Complete (On Disk)", else "Idle".
    static juce::String stemStateText (int state);
    // The stems of the sanitised mode joined by "+" ("Full" for none), then the stored number in
    // parentheses: "Vocals+Drums (19)".
    static juce::String stemSelectionText (int mode);
};
