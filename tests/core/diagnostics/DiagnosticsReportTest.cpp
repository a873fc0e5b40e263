/*
 * Checks the plain-text debug report from the bottom up: first the text helpers, then the
 * effects-chain and saved-chop summaries built from bare model structs, and last the whole report
 * of a live processor. Tests that compare fixed clock times hold a ScopedTimeZone, because the
 * helpers turn instants into local time. Expected instants come from utcMillis, which ignores that
 * zone. Most expected texts are spelled out literally, so a change to the report's wording,
 * spacing or number format, or to a model default, needs the same change here.
 */
#include "core/ProcessorFixture.h"
#include "plugin/core/diagnostics/BuildStamp.h"
#include "plugin/core/diagnostics/DiagnosticsReport.h"
#include "plugin/core/diagnostics/DiagnosticsText.h"
#include "plugin/engine/RealtimeManager.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

using korvo::test::ProcessorFixture;
using T = DiagnosticsText;

namespace
{
// Puts the C library into a fixed zone for the life of a test. POSIX zone rules need no zone
// database on the machine.
class ScopedTimeZone
{
public:
    // setenv changes the environment of the whole process, and tzset makes the C library take up
    // the new rules. Other threads must not read or change the environment while an instance is
    // being built or destroyed.
    explicit ScopedTimeZone (const char* zone)
    {
        if (const auto* current = std::getenv ("TZ"))
        {
            hadPrevious = true;
            // Copied into a string because the pointer from getenv may stop being valid once
            // setenv replaces the variable.
            previous = current;
        }
        ::setenv ("TZ", zone, 1);
        ::tzset();
    }

    // Puts back the zone found at construction. The second tzset is needed because the C library
    // would otherwise keep the test's rules after the variable has changed.
    ~ScopedTimeZone()
    {
        if (hadPrevious)
            ::setenv ("TZ", previous.c_str(), 1);
        else
            ::unsetenv ("TZ");
        ::tzset();
    }

private:
    // Tells a TZ that was not set from one set to empty text. The string alone could not, and the
    // two are restored differently.
    bool hadPrevious = false;
    std::string previous;
};

constexpr const char* utc = "UTC0";
// POSIX offsets count westwards, so CET-1 is one hour ahead of UTC and CEST, with no offset given,
// is two. Summer time starts on the last Sunday of March at the default 02:00 and ends on the last
// Sunday of October at 03:00.
constexpr const char* centralEurope = "CET-1CEST,M3.5.0,M10.5.0/3";

// Milliseconds of a UTC date and time, worked out independently of the code under test.
std::int64_t utcMillis (int year, int month, int day, int hour, int minute, int second = 0)
{
    // tm counts years from 1900 and months from 0, so March 2024 is stored as 124 and 2. timegm
    // reads the fields as UTC whatever TZ says.
    std::tm fields {};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    // The cast comes before the multiplication, so the product is formed in 64 bits even where
    // time_t is narrower.
    return static_cast<std::int64_t> (::timegm (&fields)) * 1000;
}

constexpr std::int64_t minute = 60 * 1000;
constexpr std::int64_t hour = 60 * minute;
// A fixed 24 hours, which equals one calendar day only in a zone without clock changes. The tests
// that step by it run in UTC.
constexpr std::int64_t day = 24 * hour;
} // namespace

// Text helpers -----------------------------------------------------------------------------------

TEST (DiagnosticsTextTest, MalformedBuildStampsGiveZeroAndReadUnknown)
{
    const ScopedTimeZone zone (utc);
    // Each pair departs from the stamp format in its own way: an unknown month, wrong case, a
    // month name too long, a missing or extra field, a time with two or four parts. "anF" is there
    // because a plain substring search in a run-together "JanFebMar" would find it at offset 1.
    const std::pair<const char*, const char*> malformed[] = {
        { "Foo  1 2024", "12:00:00" },   { "jan  1 2024", "12:00:00" }, { "Janu 1 2024", "12:00:00" },
        { "anF 1 2024", "12:00:00" },    { "Jan 1", "12:00:00" },       { "Jan 1 2024 7", "12:00:00" },
        { "Jan  1 2024", "12:00" },      { "Jan  1 2024", "1:2:3:4" },  { "", "" },
    };
    for (const auto& [date, time] : malformed)
    {
        EXPECT_EQ (T::parseBuildDateTime (date, time), 0) << date << " / " << time;
        // The zero from a failed parse has to pass through as "Unknown"; taken as an instant it
        // would read as a date in 1970.
        EXPECT_EQ (T::relativeTimeText (T::parseBuildDateTime (date, time), utcMillis (2024, 1, 1, 0, 0)), "Unknown");
    }
}

TEST (DiagnosticsTextTest, BuildStampsReadAsLocalTimeWithTheSystemsDaylightSaving)
{
    {
        const ScopedTimeZone zone (utc);
        // The compiler's date stamp pads a one-digit day with a space, so two spaces before the 5
        // are normal input and must not count as an empty field.
        EXPECT_EQ (T::parseBuildDateTime ("Jan  5 2024", "13:45:30"), utcMillis (2024, 1, 5, 13, 45, 30));
        EXPECT_EQ (T::parseBuildDateTime ("Dec 31 1999", "23:59:59"), utcMillis (1999, 12, 31, 23, 59, 59));
    }
    {
        const ScopedTimeZone zone (centralEurope);
        // The same stamp as above now lies one hour earlier in UTC, since January is CET. The July
        // stamp moves by two hours, 12:00 to 10:00, so the parser must let the zone rules decide
        // on daylight saving.
        EXPECT_EQ (T::parseBuildDateTime ("Jan  5 2024", "13:45:30"), utcMillis (2024, 1, 5, 12, 45, 30));
        EXPECT_EQ (T::parseBuildDateTime ("Jul  4 2024", "12:00:00"), utcMillis (2024, 7, 4, 10, 0));
    }

    // Both zone scopes have ended, so this build's real stamp is read in the machine's own zone.
    // Its value differs from build to build, and only its being valid can be checked.
    const auto built = T::parseBuildDateTime (BuildStamp::date(), BuildStamp::time());
    EXPECT_GT (built, 0);
    EXPECT_NE (T::buildTimeText(), "Unknown");
}

TEST (DiagnosticsTextTest, RelativeTimesFollowTheLocalCalendar)
{
    const ScopedTimeZone zone (utc);
    const auto now = utcMillis (2024, 3, 15, 12, 0);
    const auto justAfterMidnight = utcMillis (2024, 3, 15, 0, 1);

    // The local date picks the first words and the elapsed time matters only within today. Two
    // minutes before 00:01 is therefore already "Yesterday", and 12 March 18:00 is "Three Days
    // Ago" after only 66 hours. Counts are cut, not rounded: 90 seconds is "a minute" and 90
    // minutes "an hour". Named days run from five back to one ahead, so 10 March 00:00 has a name,
    // while one minute earlier and 17 March give plain dates.
    const struct
    {
        std::int64_t time;
        std::int64_t now;
        const char* expected;
    } cases[] = {
        { now - 30 * 1000, now, "Today - a few seconds ago" },
        { now - 44 * 1000, now, "Today - a few seconds ago" },
        { now - 90 * 1000, now, "Today - a minute ago" },
        { now - 10 * minute, now, "Today - 10 minutes ago" },
        { now - 59 * minute, now, "Today - 59 minutes ago" },
        { now - 90 * minute, now, "Today - an hour ago at 10:30am" },
        { now - 5 * hour, now, "Today - 5 hours ago at 7:00am" },
        { now + 10 * minute, now, "Today - in 10 minutes" },
        { now + 3 * hour + 5 * minute, now, "Today - in 3 hours at 3:05pm" },
        { justAfterMidnight - 2 * minute, justAfterMidnight, "Yesterday - at 11:59pm" },
        { now - day, now, "Yesterday - at 12:00pm" },
        { utcMillis (2024, 3, 16, 9, 5), now, "Tomorrow - at 9:05am" },
        { now - 2 * day, now, "Two Days Ago - at 12:00pm" },
        { now - 3 * day + 6 * hour, now, "Three Days Ago - at 6:00pm" },
        { now - 4 * day, now, "Four Days Ago - at 12:00pm" },
        { utcMillis (2024, 3, 10, 0, 0), now, "Five Days Ago - at 12:00am" },
        { utcMillis (2024, 3, 9, 23, 59), now, "Mar 9, 2024" },
        { utcMillis (2024, 3, 17, 0, 0), now, "Mar 17, 2024" },
        { utcMillis (2023, 12, 25, 8, 0), now, "Dec 25, 2023" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (T::relativeTimeText (c.time, c.now), c.expected) << c.expected;

    // Zero stands for a missing time and must not reach the calendar wording.
    EXPECT_EQ (T::relativeTimeText (0, now), "Unknown");
}

TEST (DiagnosticsTextTest, CalendarDaysCountLocalDatesAcrossADaylightSavingChange)
{
    const ScopedTimeZone zone (centralEurope);
    // Noon on the Saturday and Sunday of the spring change: local midnights 23 hours apart.
    const auto saturdayNoon = utcMillis (2024, 3, 30, 11, 0);
    // Sunday noon is CEST and so 10:00 UTC, while Saturday noon was CET and 11:00 UTC. Only 23
    // hours lie between them, and dividing the difference by 24 hours would give 0 days instead of
    // 1.
    const auto sundayNoon = utcMillis (2024, 3, 31, 10, 0);
    EXPECT_EQ (T::calendarDaysBetween (saturdayNoon, sundayNoon), 1);
    // The result is signed: positive when the second argument falls on the later date. Swapping
    // the arguments must change only the sign.
    EXPECT_EQ (T::calendarDaysBetween (sundayNoon, saturdayNoon), -1);
    EXPECT_EQ (T::relativeTimeText (saturdayNoon, sundayNoon), "Yesterday - at 12:00pm");

    // 23:30 UTC is already the next local day.
    EXPECT_EQ (T::calendarDaysBetween (utcMillis (2024, 1, 10, 23, 30), utcMillis (2024, 1, 11, 0, 30)), 0);
}

TEST (DiagnosticsTextTest, TimeOfDayUsesTheTwelveHourClock)
{
    const ScopedTimeZone zone (utc);
    // Hours 0 and 12 both read as 12, and the suffix changes at noon. Hours carry no leading zero
    // but minutes keep two digits, so 13:05 becomes "1:05pm".
    const std::pair<std::int64_t, const char*> cases[] = {
        { utcMillis (2024, 1, 1, 0, 0), "12:00am" },  { utcMillis (2024, 1, 1, 0, 7), "12:07am" },
        { utcMillis (2024, 1, 1, 11, 59), "11:59am" }, { utcMillis (2024, 1, 1, 12, 0), "12:00pm" },
        { utcMillis (2024, 1, 1, 13, 5), "1:05pm" },   { utcMillis (2024, 1, 1, 23, 30), "11:30pm" },
    };
    for (const auto& [time, expected] : cases)
        EXPECT_EQ (T::timeOfDayText (time), expected);
}

TEST (DiagnosticsTextTest, AuthorisationStatesAndTheQuietNaN)
{
    // The values 6 and -1 lie just outside the named range on either side and must fall back to
    // the same word as 0.
    const std::pair<int, const char*> states[] = { { 0, "Unknown" },        { 1, "Not Applicable" }, { 2, "Unavailable" },
                                                   { 3, "Not Determined" }, { 4, "Granted" },        { 5, "Denied" },
                                                   { 6, "Unknown" },        { -1, "Unknown" } };
    for (const auto& [state, expected] : states)
        EXPECT_EQ (T::captureAuthorizationText (state), expected) << state;

    // The bits are compared because a NaN is unequal even to itself, so EXPECT_EQ on the float
    // would fail. memcpy reads them without breaking the aliasing rules. The expected pattern has
    // a clear sign, all exponent bits set and only the top fraction bit set.
    const auto q = T::quietNaN();
    std::uint32_t bits = 0;
    std::memcpy (&bits, &q, sizeof (bits));
    EXPECT_EQ (bits, 0x7fc00000u);
    EXPECT_TRUE (std::isnan (q));
}

TEST (DiagnosticsTextTest, ValueForms)
{
    // plain keeps six significant digits, drops trailing zeros and changes to an exponent for
    // large values. Six digits also hide the error of a widened float: 0.6f is about 0.60000002 as
    // a double.
    EXPECT_EQ (T::plain (44100.0), "44100");
    EXPECT_EQ (T::plain (0.6f), "0.6");
    EXPECT_EQ (T::plain (123.4567891), "123.457");
    EXPECT_EQ (T::plain (1.0e7), "1e+07");
    EXPECT_EQ (T::decimals (2.0, 2), "2.00");
    // A negative zero must lose its sign, or a setting at rest would read "-0.0".
    EXPECT_EQ (T::decimals (-0.0, 1), "0.0");
    // Percentages are cut towards zero: 25.7 gives 25 and -1.9 gives -1. A NaN needs its own
    // answer, because converting one to an integer is undefined in C++.
    EXPECT_EQ (T::truncatedPercent (0.257f), 25);
    EXPECT_EQ (T::truncatedPercent (-0.019f), -1);
    EXPECT_EQ (T::truncatedPercent (std::nanf ("")), 0);
    // Indices are stored from zero and shown from one; a negative index means that nothing is
    // chosen.
    EXPECT_EQ (T::oneBased (-1), "none");
    EXPECT_EQ (T::oneBased (0), "1");
    EXPECT_EQ (T::stemStateText (5), "Complete (On Disk)");
    EXPECT_EQ (T::stemStateText (9), "Idle");
    EXPECT_EQ (T::stemSelectionText (0), "Full (0)");
    EXPECT_EQ (T::stemSelectionText (3), "Other (3)");
    // With 16 present the low four bits pick the parts, so 29 names three of them and 31, with all
    // four, collapses to "Full". The 3 above lacks the 16 and is not split into parts. The raw
    // number stays in brackets because 0 and 31 share the same word.
    EXPECT_EQ (T::stemSelectionText (16 + 1 + 4 + 8), "Vocals+Bass+Other (29)");
    EXPECT_EQ (T::stemSelectionText (16 + 15), "Full (31)");
}

// Effects chain and saved-chop pool ---------------------------------------------------------------

TEST (DiagnosticsReportTest, ADisabledRackListsItsOrderWithoutSettings)
{
    // A default rack has every effect off, so the summary holds names alone, without stars or
    // brackets.
    Model::EffectsRack rack;
    EXPECT_EQ (DiagnosticsReport::effectsChainSummary (rack),
               "Formant > EQ > Air Enhancer > Compressor > Lo-Fi > Bit Crush > Tape Saturation > Distortion > Filter > "
               "Phaser > Flanger > Chorus > Frequency Shifter > Tremolo > Auto Pan > Noise > Delay > Reverb");

    // Exchanging the first and last of the 18 places shows that the summary walks the rack's own
    // order and not a fixed list.
    std::swap (rack.order[0], rack.order[17]);
    EXPECT_TRUE (DiagnosticsReport::effectsChainSummary (rack).startsWith ("Reverb > EQ > "));
}

TEST (DiagnosticsReportTest, EveryEnabledEffectShowsItsSettings)
{
    // The star marks an enabled effect, and its settings follow in brackets. The numbers are the
    // defaults of a new EffectsRack, so changing a default there breaks the matching line here.
    const std::pair<EffectType, const char*> defaults[] = {
        { EffectTypes::filter, "Filter*(LP 3000Hz Q2.91)" },
        { EffectTypes::distortion, "Distortion*(Soft drv0.30 mix0.99)" },
        { EffectTypes::chorus, "Chorus*(1.00Hz dep0.25 mix0.50)" },
        { EffectTypes::delay, "Delay*(250ms fb0.65 mix0.20)" },
        { EffectTypes::reverb, "Reverb*(sz0.99 dmp0.80 mix0.15)" },
        { EffectTypes::eq, "EQ*(0 active bands, loC12 hiC12)" },
        { EffectTypes::compressor, "Compressor*(thr-18.0 rat4.0 atk10.0 rel150 mk0.0 mix1.00)" },
        { EffectTypes::tapesat, "Tape Saturation*(drv0.30 tone12000 mix0.30)" },
        { EffectTypes::phaser, "Phaser*(0.40Hz dep0.60 ctr800 fb0.30 mix0.50)" },
        { EffectTypes::flanger, "Flanger*(0.25Hz dep0.70 fb0.50 mix0.50)" },
        { EffectTypes::freqshift, "Frequency Shifter*(+0Hz mix1.00)" },
        { EffectTypes::tremolo, "Tremolo*(9.6Hz dep0.85)" },
        { EffectTypes::autopan, "Auto Pan*(1.0Hz dep0.34)" },
        { EffectTypes::lofi, "Lo-Fi*(rate4400Hz)" },
        { EffectTypes::air, "Air Enhancer*(mid0.00 high0.00 trim0.0dB)" },
        { EffectTypes::bitcrush, "Bit Crush*(crush0%)" },
        { EffectTypes::formant, "Formant*(0.0st)" },
        { EffectTypes::noise, "Noise*(wht0% dst0% sta0%)" },
    };
    for (const auto& [type, expected] : defaults)
    {
        Model::EffectsRack rack;
        rack.setEnabled (type, true);
        const auto summary = DiagnosticsReport::effectsChainSummary (rack);
        EXPECT_TRUE (summary.contains (expected)) << summary;
        // The first and last star being the same one means that no other effect is enabled. The
        // check above has already shown that there is a star, since both searches would return -1
        // without one.
        EXPECT_EQ (summary.indexOfChar ('*'), summary.lastIndexOfChar ('*')) << summary;
    }
}

TEST (DiagnosticsReportTest, EffectSettingsChooseTheirWordsSignsAndActiveBands)
{
    const struct
    {
        // A lambda without captures converts to a plain function pointer, which lets each edit sit
        // in the table beside its expected text.
        void (*edit) (Model::EffectsRack&);
        // Only a fragment of the summary, sometimes cut off before the settings that the case does
        // not care about. The unlisted filter mode 7 falls back to "LP".
        const char* expected;
    } cases[] = {
        { [] (Model::EffectsRack& r) { r.FilterEnabled = true; r.FilterMode = 1; }, "Filter*(HP 3000Hz" },
        { [] (Model::EffectsRack& r) { r.FilterEnabled = true; r.FilterMode = 2; r.FilterCutoffHz = 123.456f; }, "Filter*(BP 123.456Hz" },
        { [] (Model::EffectsRack& r) { r.FilterEnabled = true; r.FilterMode = 7; }, "Filter*(LP " },
        { [] (Model::EffectsRack& r) { r.DistortionEnabled = true; r.DistortionType = 1; }, "Distortion*(Hard " },
        { [] (Model::EffectsRack& r) { r.FreqShiftEnabled = true; r.FreqShiftHz = -25.5f; }, "Frequency Shifter*(-25.5Hz mix1.00)" },
        { [] (Model::EffectsRack& r) { r.FormantEnabled = true; r.FormantSemitones = 3.0f; }, "Formant*(+3.0st)" },
        { [] (Model::EffectsRack& r) { r.FormantEnabled = true; r.FormantSemitones = -2.5f; }, "Formant*(-2.5st)" },
        { [] (Model::EffectsRack& r) { r.BitCrushEnabled = true; r.BitCrushAmount = 0.257f; }, "Bit Crush*(crush25%)" },
        { [] (Model::EffectsRack& r) { r.NoiseEnabled = true; r.NoiseWhite = 0.999f; r.NoiseDust = 0.5f; r.NoiseStatic = 0.014f; },
          "Noise*(wht99% dst50% sta1%)" },
        { [] (Model::EffectsRack& r) { r.AirEnhancerEnabled = true; r.AirEnhancerLink = true; r.AirEnhancerTrimDb = -1.3f; },
          "Air Enhancer*(mid0.00 high0.00 link trim-1.3dB)" },
        // Cut bands count by their frequency, other bands by their gain.
        { [] (Model::EffectsRack& r) {
              // No gain is touched here, so the count of 2 comes from the frequencies of the two
              // outer bands alone. The high slope of 1 turns "hiC12" into "hiC24".
              r.EqEnabled = true;
              r.EqBandFreqHz[0] = 30.0f;
              r.EqBandFreqHz[7] = 19999.0f;
              r.EqHighBandSlope = 1;
          },
          "EQ*(2 active bands, loC12 hiC24)" },
        { [] (Model::EffectsRack& r) {
              r.EqEnabled = true;
              r.EqLowBandType = 1;
              r.EqBandFreqHz[0] = 30.0f;
              r.EqHighBandType = 2;
              r.EqBandGainDb[7] = -3.0f;
              // Too small to count, whereas the -0.02 dB on the next line does count, so the sign
              // plays no part. Band 0 is no longer a cut band, and its changed frequency adds
              // nothing; that leaves bands 5 and 7.
              r.EqBandGainDb[3] = 0.005f;
              r.EqBandGainDb[5] = -0.02f;
          },
          "EQ*(2 active bands, loS hiB)" },
    };
    for (const auto& c : cases)
    {
        Model::EffectsRack rack;
        c.edit (rack);
        const auto summary = DiagnosticsReport::effectsChainSummary (rack);
        EXPECT_TRUE (summary.contains (c.expected)) << c.expected << "\n in " << summary;
    }
}

TEST (DiagnosticsReportTest, SavedChopEntriesShowOnlyWhatDiffersFromAClearedSlot)
{
    // The engine's fades are handed to the summary as arguments, and a chop's own fades are
    // compared with them. A chop that sets the same values explicitly counts as unchanged.
    constexpr float engineFadeIn = 0.0f;
    constexpr float engineFadeOut = 0.005f;

    // Once a slot differs in anything, its entry shows all four offsets, zeros included, and the
    // mode word. The lane counts in round brackets appear in mode 2, or when a lane no longer has
    // 2 points. The braces appear when the envelope or a fade differs: an attack of 0.01 s reads
    // "a10" and a sustain of 0.5 "s50". Without an own fade-out they end in "foinh", and a
    // differing fade-in opens them without being shown itself.
    const struct
    {
        void (*edit) (SavedChop&);
        // Compared as the whole text, leading space included, and empty when no slot differs.
        const char* expected;
    } cases[] = {
        { [] (SavedChop&) {}, "" },
        // Own fades equal to the engine's change nothing.
        { [] (SavedChop& c) { c.chopFadeInSeconds = 0.0f; c.chopFadeOutSeconds = 0.005f; }, "" },
        { [] (SavedChop& c) { c.speedSemitoneOffset = -2.5f; c.pitchSemitoneOffset = 3.0f; },
          " [2: spd-2.5 pit+3.0 bpm+0.0 vol+0.0 simple]" },
        { [] (SavedChop& c) { c.isReversed = true; c.holdToSustain = true; c.fullRangeAutomation = true; c.playbackMode = 1; },
          " [2: spd+0.0 pit+0.0 bpm+0.0 vol+0.0 rev hold full adv]" },
        { [] (SavedChop& c) { c.playbackMode = 2; }, " [2: spd+0.0 pit+0.0 bpm+0.0 vol+0.0 auto(s2 p2 t2 v2)]" },
        { [] (SavedChop& c) { c.tempoLane.count = 3; }, " [2: spd+0.0 pit+0.0 bpm+0.0 vol+0.0 simple(s2 p2 t3 v2)]" },
        { [] (SavedChop& c) { c.envelopeAttackSeconds = 0.01f; c.envelopeSustainLevel = 0.5f; },
          " [2: spd+0.0 pit+0.0 bpm+0.0 vol+0.0 simple {a10 d0 s50 r0 foinh}]" },
        { [] (SavedChop& c) { c.chopFadeOutSeconds = 0.02f; }, " [2: spd+0.0 pit+0.0 bpm+0.0 vol+0.0 simple {a0 d0 s100 r0 fo20.0}]" },
        { [] (SavedChop& c) { c.chopFadeInSeconds = 0.1f; c.volumeDbOffset = -6.0f; },
          " [2: spd+0.0 pit+0.0 bpm+0.0 vol-6.0 simple {a0 d0 s100 r0 foinh}]" },
    };
    for (const auto& c : cases)
    {
        Model::SavedChops pool;
        pool.count = 3;
        // The middle of three slots is edited, so the entries read "2" when counted from one, and
        // the untouched neighbours must add nothing.
        c.edit (pool.chops[1]);
        EXPECT_EQ (DiagnosticsReport::savedChopPoolEntries (pool, engineFadeIn, engineFadeOut), c.expected);
    }

    // Slots beyond the count are not part of the pool.
    Model::SavedChops pool;
    pool.count = 1;
    // This edit would give an entry if the summary walked the whole array instead of stopping at
    // the count.
    pool.chops[1].isReversed = true;
    EXPECT_EQ (DiagnosticsReport::savedChopPoolEntries (pool, engineFadeIn, engineFadeOut), "");
}

// The whole report -------------------------------------------------------------------------------

using DiagnosticsProcessorTest = ProcessorFixture;

namespace
{
// The bytes a host would save for the processor. Taken before and after a report, they reveal any
// saved state that the report changed.
juce::MemoryBlock stateBlob (PluginProcessor& p)
{
    juce::MemoryBlock blob;
    p.getStateInformation (blob);
    return blob;
}
} // namespace

TEST_F (DiagnosticsProcessorTest, AFreshProcessorsReportHasTheFixedStructureAndChangesNothing)
{
    auto& p = makeProcessor();
    const auto before = stateBlob (p);
    // The settings live in a file outside the processor's state, so their text needs a snapshot of
    // its own, also taken before the first report.
    const auto settingsBefore = SettingsManager::getSettingsFile().loadFileAsString();

    juce::String report;
    EXPECT_NO_THROW (report = p.createDiagnosticsReport());

    EXPECT_TRUE (report.startsWith ("Debug Info: \n\n-- Processor --\nBuilt: ")) << report;

    // The processor section ends with its last line and the engine's section follows after one
    // line feed.
    juce::String engineSection;
    // The engine appends its section to an empty string here, and the result must match the end of
    // the report exactly. This needs an engine whose status stays the same between the two calls.
    p.getRealtimeManager()->appendDebugStatus (engineSection);
    // Stops the test at once, because an empty section would let the comparison of the report's
    // end say nothing about the engine.
    ASSERT_TRUE (engineSection.startsWith ("-- Manager --"));
    EXPECT_TRUE (report.endsWith ("\nIs Standalone: No\n" + engineSection));
    EXPECT_EQ (report.indexOf ("-- Manager --"), report.lastIndexOf ("-- Manager --"));

    // The line feeds around each text tie it to whole lines, and texts of several lines also fix
    // their order. In the NaN line, Yes means that the test recognised the NaN, which is why
    // std::isfinite reads Yes too although it returns false for one.
    for (const auto* line : { "\nFormat: Unknown Format\n", "\nChannel Layout: Unknown Channel Layout\n",
                              "\nNaN Detected: std::isnan Yes, std::isfinite Yes, x != x Yes\n",
                              "\nCapture Phase: 0\n", "\nCapture Companion Path: not installed\n",
                              "\nLast Export Directory: Not Set Yet\n", "\nSession Number: (unclaimed)\n",
                              "\nSession Folder: (none)\nSession Folder Exists: No\nProject File: (none)\n",
                              "\nProject Name: (none)\nProject Saved At: (none)\nHost State Refused: No\n",
                              "\nStem Track 9 State: Idle (0%), spec=No, used=No, selection=Full (0), layerRankings=(none)"
                              "\nStem Track 9 Cache: saved=No, folder=(none), folderExists=No, identity=(none)\n",
                              "\nDrum Active Preset: 1 (BOOTSNCATS)\n", "\nMIDI CC Mappings: Speed=none, Pitch=none, Tempo=none\n",
                              "\nPoly UI Slots: none\nRaw Held MIDI Notes: none\n",
                              "\nTrack 1: Audio=No Pool=0 ChopCount=12 Voices=Mono Trigger=Hybrid Velocity=On "
                              "AutoRoundTempo=On Import=(none) DisplayName=(none)\n",
                              "\nReel Title: Song Name\nReel Producer Tag: (none)\n" })
        EXPECT_TRUE (report.contains (line)) << line;

    EXPECT_EQ (stateBlob (p), before);
    EXPECT_EQ (SettingsManager::getSettingsFile().loadFileAsString(), settingsBefore);
    // Still zero, so printing "(unclaimed)" did not claim a session number as a side effect.
    EXPECT_EQ (p.session.sessionNumber.load(), 0);
    // Everything after the build age reads the same the second time.
    const auto afterBuildAge = [] (const juce::String& text) { return text.fromFirstOccurrenceOf ("\nApplication: ", true, false); };
    // The build age may move on between two reports, for example from 10 to 11 minutes, so both
    // are compared only from the "Application" line onwards.
    EXPECT_EQ (afterBuildAge (p.createDiagnosticsReport()), afterBuildAge (report));
}

TEST_F (DiagnosticsProcessorTest, TheReportShowsTheSessionsRecordsPerTrack)
{
    auto& p = makeProcessor();

    Model::SavedChops pool;
    pool.count = 2;
    pool.chops[0].id = 0;
    // The two ranges, 10 to 30 and 20 to 40 percent, share the stretch from 20 to 30, so each chop
    // must report one overlap.
    pool.chops[0].startPercent = 10.0;
    pool.chops[0].endPercent = 30.0;
    setSavedChopName (pool.chops[0], "Kick");
    pool.chops[1].id = 1;
    pool.chops[1].startPercent = 20.0;
    pool.chops[1].endPercent = 40.0;
    // Makes the second chop the only one that differs from a cleared slot. The line of the track
    // then lists just "[2: ...]", while the section of saved chops shows both.
    pool.chops[1].speedSemitoneOffset = 2.0f;
    setSavedChopName (pool.chops[1], "Snare");
    // Tracks are counted from zero here and from one in the report, so index 1 appears as "Track
    // 2".
    p.setSavedChops (1, pool);
    // Read back from the processor so that the expected text does not depend on how revisions are
    // numbered.
    const auto poolRevision = p.copySavedChops (1).revision;

    auto rack = p.copyEffectsRack (2);
    rack.FilterEnabled = true;
    rack.FilterMode = 2;
    p.setEffectsRack (2, rack);

    auto drums = p.copyDrumMachine();
    drums.activeIndex = 0;
    // Comes after the change of index, so that the active pattern is taken from the newly chosen
    // preset before the copy is handed back.
    drums.refreshActivePattern();
    p.setDrumMachine (drums);

    Model::ChopFrames frames;
    frames.count = 1;
    // Start 95 plus span 10 would end at 105; the report must show the end held at 100.
    frames.frames[0] = { 95.0, 10.0, 3, 92.5f };
    p.setChopFrames (4, frames);

    SettingsManager settings;
    ASSERT_TRUE (settings.setValue (SettingsManager::lastDirectoryUsedForExportKey, "/exports"));
    // The report lists the latest import first, so "/b.wav" comes before "/a.wav".
    p.addRecentImport ("/a.wav");
    p.addRecentImport ("/b.wav");
    // Only the flag is raised and no take is recorded, which gives "flagged, no file".
    p.runtimeStatus.captureTakeHeld.exchange (true);
    // Slot 2 plays a saved chop on track index 4. The report writes this as "1 [2: t5 pool 7]":
    // one active slot, slot and pool numbers as stored, and the track counted from one.
    p.runtimeStatus.voiceTrack[2].exchange (4);
    p.runtimeStatus.voiceSaved[2].exchange (1);
    p.runtimeStatus.voiceSavedIndex[2].exchange (7);
    p.runtimeStatus.heldNotes[60].exchange (true);
    p.runtimeStatus.heldNotes[64].exchange (true);

    const auto report = p.createDiagnosticsReport();

    const juce::String expected[] = {
        "\nLast Export Directory: /exports\n",
        "\nRecent Imports: /b.wav, /a.wav\n",
        "\nCapture Held Take: flagged, no file\n",
        "\nDrum Is Metronome: Yes (locked)\nDrum Active Preset: 0 (METRONOME)\n",
        "\nDrum Custom Pattern: \n    ACC X...............|X...............\n    BEAT ....X...X...X...|....X...X...X...\n",
        "\nPoly UI Slots: 1 [2: t5 pool 7]\nRaw Held MIDI Notes: 60 64\n",
        "\nTrack 2: Audio=No Pool=2 [2: spd+2.0 pit+0.0 bpm+0.0 vol+0.0 simple] ChopCount=12 ",
        "\n  Track 5: Count=1, Revision=" + juce::String (p.copyChopFrames (4).revision)
            + "\n    [0] Start=95.0000%, Span=10.0000%, End=100.0000%, LengthId=3, TargetBpm=92.50\n",
        "\n  Track 2: 2 saved (revision " + juce::String (poolRevision) + ")"
            + "\n    1 id=0 [10.000% to 30.000%] overlaps=1 \"Kick\""
            + "\n    2 id=1 [20.000% to 40.000%] overlaps=1 \"Snare\"\n",
    };
    for (const auto& line : expected)
        EXPECT_TRUE (report.contains (line)) << line;

    // Cuts out the part between the headings of tracks 3 and 4, so that the filter is found under
    // the right track and not just somewhere in the report.
    const auto track3 = report.fromFirstOccurrenceOf ("\nTrack 3: ", false, false).upToFirstOccurrenceOf ("\nTrack 4: ", false, false);
    EXPECT_TRUE (track3.contains ("\n  FX: ") && track3.contains ("Filter*(BP 3000Hz Q2.91)")) << track3;
    // One occurrence in the whole report shows that the rack set for index 2 did not reach another
    // track.
    EXPECT_EQ (report.indexOf ("Filter*("), report.lastIndexOf ("Filter*("));
}
