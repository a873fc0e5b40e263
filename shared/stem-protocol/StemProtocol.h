#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>

namespace StemSeparation
{
// The contract between the plug-in and the stem program: names, numbers and texts both sides
// must agree on.
struct StemProtocol
{
    static constexpr int version = 1;
    static constexpr const char* linePrefix = "korvo-stems ";
    static constexpr const char* sectionLetters = "ivdbo";
    static constexpr int sectionCount = 5;
    static constexpr const char* lockName = "KorvoStemSeparationGate";
    static constexpr int jobIdLength = 24;
    static constexpr double stemRate = 44100.0;
    static constexpr std::int64_t maxFrames = 2147483647;

    enum ExitCode
    {
        exitDone = 0,
        exitTerminated = 1,
        exitUnusableArguments = 2,
        exitWrongProtocol = 4,
        exitInputEnded = 5,
        exitFailedBeforeModel = 8,
        exitFailedAfterModel = 9,
        exitSharedMemory = 10,
        exitOutOfMemory = 12
    };

    // Frames of every stem at 44100 Hz for n source frames at rate r, rounded half to even;
    // -1 when the value is not a finite number in the 64-bit range.
    static std::int64_t stemFrameCount (std::int64_t sourceFrames, double sourceRate);

    // "map " + the job identifier + line feed: the command that hands the stem program the names
    // of its shared memory. The identifier travels only here, never on the command line, which
    // every user of the system can read.
    static juce::String mapCommandFor (const juce::String& jobId);
    // The identifier of a map command line (without its line feed); empty when the line is not one.
    static juce::String jobIdOfMapCommand (const std::string& line);

    // "/kvt." + job identifier + the letter of the section (0 to 4 for "ivdbo").
    static std::string sectionName (const juce::String& jobId, int index);

    // The 64 bits of a double as lowercase hexadecimal without leading zeros, and back: every
    // character that is not a hexadecimal digit is skipped.
    static juce::String rateToBits (double rate);
    static double rateFromBits (const juce::String& bits);

    // The protocol line for a message text: prefix, text, line feed.
    static juce::String lineFor (const juce::String& message);
    // Every carriage return and line feed of text replaced by a space.
    static juce::String onOneLine (const juce::String& text);

    // Takes the first protocol message out of the bytes received so far: lines before it that do
    // not carry the prefix are dropped with it, and bytes after it stay. True with the message's
    // words (at least one); false when no whole message has arrived yet. Text that is not UTF-8
    // keeps its ASCII only.
    static bool takeMessage (std::string& received, juce::StringArray& tokens);

    // Strict decimal integer: optional '-', then digits only, within 64 bits.
    static bool parseDecimal (const juce::String& text, std::int64_t& value);
};
} // namespace StemSeparation
