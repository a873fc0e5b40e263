#include "shared/stem-protocol/StemProtocol.h"

#include "shared/ipc/WellFormedUtf8.h"

#include <cfenv>
#include <cmath>
#include <cstring>

namespace StemSeparation
{
std::int64_t StemProtocol::stemFrameCount (std::int64_t sourceFrames, double sourceRate)
{
    const double exact = static_cast<double> (sourceFrames) * stemRate / sourceRate;
    if (! std::isfinite (exact) || std::abs (exact) >= 9.2e18)
        return -1;
    // The default rounding mode rounds half to even, as the peer does.
    return static_cast<std::int64_t> (std::nearbyint (exact));
}

std::string StemProtocol::sectionName (const juce::String& jobId, int index)
{
    jassert (index >= 0 && index < sectionCount);
    return "/kvt." + jobId.toStdString() + sectionLetters[index];
}

juce::String StemProtocol::mapCommandFor (const juce::String& jobId)
{
    return "map " + jobId + "\n";
}

juce::String StemProtocol::jobIdOfMapCommand (const std::string& line)
{
    constexpr std::size_t commandLength = 4 + static_cast<std::size_t> (jobIdLength);
    if (line.size() != commandLength || line.compare (0, 4, "map ") != 0)
        return {};
    for (std::size_t i = 4; i < commandLength; ++i)
        if (juce::CharacterFunctions::getHexDigitValue (static_cast<juce::juce_wchar> (line[i])) < 0)
            return {};
    return juce::String (line.substr (4));
}

juce::String StemProtocol::rateToBits (double rate)
{
    std::uint64_t bits = 0;
    std::memcpy (&bits, &rate, sizeof (bits));
    return juce::String::toHexString (static_cast<juce::int64> (bits));
}

double StemProtocol::rateFromBits (const juce::String& text)
{
    std::uint64_t bits = 0;
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const int digit = juce::CharacterFunctions::getHexDigitValue (*p);
        if (digit >= 0)
            bits = (bits << 4) | static_cast<std::uint64_t> (digit);
    }
    double rate = 0.0;
    std::memcpy (&rate, &bits, sizeof (rate));
    return rate;
}

juce::String StemProtocol::lineFor (const juce::String& message)
{
    return juce::String (linePrefix) + message + "\n";
}

juce::String StemProtocol::onOneLine (const juce::String& text)
{
    return text.replaceCharacter ('\r', ' ').replaceCharacter ('\n', ' ');
}

bool StemProtocol::takeMessage (std::string& received, juce::StringArray& tokens)
{
    const std::string prefix = linePrefix;
    for (auto end = received.find ('\n'); end != std::string::npos; end = received.find ('\n'))
    {
        std::string line = received.substr (0, end);
        received.erase (0, end + 1);
        if (line.compare (0, prefix.size(), prefix) != 0)
            continue;
        line.erase (0, prefix.size());
        if (! isWellFormedUtf8Text (line.data(), line.size()))
            for (auto& c : line)
                if (static_cast<unsigned char> (c) >= 0x80)
                    c = '?';
        tokens = juce::StringArray::fromTokens (juce::String::fromUTF8 (line.data(), static_cast<int> (line.size())).trim(), " ", "");
        tokens.removeEmptyStrings();
        if (! tokens.isEmpty())
            return true;
    }
    return false;
}

bool StemProtocol::parseDecimal (const juce::String& text, std::int64_t& value)
{
    auto p = text.getCharPointer();
    const bool negative = *p == '-';
    if (negative)
        ++p;
    if (p.isEmpty())
        return false;

    std::uint64_t magnitude = 0;
    for (; ! p.isEmpty(); ++p)
    {
        if (*p < '0' || *p > '9')
            return false;
        const auto digit = static_cast<std::uint64_t> (*p - '0');
        if (magnitude > (static_cast<std::uint64_t> (INT64_MAX) - digit) / 10)
            return false;
        magnitude = magnitude * 10 + digit;
    }
    value = negative ? -static_cast<std::int64_t> (magnitude) : static_cast<std::int64_t> (magnitude);
    return true;
}
} // namespace StemSeparation
