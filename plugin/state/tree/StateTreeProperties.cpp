/*
 * Reads typed values out of state-tree properties without overflow on extreme input. A reader
 * finds the property, converts it through the StateTree functions and then stores the finished
 * value in the field. Text goes to the two parsers here, doubles bound for an integer are
 * saturated, and the remaining kinds use juce::var's own conversion. The functions keep no state
 * between calls; what a caller must watch is the difference between "present", which is the return
 * value, and "stored".
 */
#include "plugin/state/tree/StateTreeProperties.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace
{
// The leading integer of a text as the framework reads it (white space, an optional minus, then
// digits), saturated instead of wrapped.
std::int64_t parseLeadingInteger (const juce::String& text)
{
    // Text that does not start with a number gives 0, and parsing stops at the first other
    // character: "12px" is 12, "abc" is 0, and "+5" is 0 because a plus is not accepted.
    auto s = text.getCharPointer().findEndOfWhitespace();
    const bool negative = *s == '-';
    if (negative)
        ++s;

    constexpr auto maxMagnitude = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t magnitude = 0;
    bool overflow = false;
    for (auto c = *s; c >= '0' && c <= '9'; c = *++s)
    {
        const auto digit = static_cast<std::uint64_t> (c - '0');
        // Tests before multiplying, as an unsigned overflow would wrap unnoticed. With magnitude
        // 1844674407370955161, the digit 5 still fits and gives exactly the 64-bit maximum, while
        // 6 is refused.
        if (magnitude > (maxMagnitude - digit) / 10)
        {
            overflow = true;
            break;
        }
        magnitude = magnitude * 10 + digit;
    }

    constexpr auto int64Max = static_cast<std::uint64_t> (std::numeric_limits<std::int64_t>::max());
    // The lowest value has a magnitude one above int64Max, which cannot be negated as a signed
    // number. "-9223372036854775808" therefore takes the saturating branch, which returns exactly
    // that value.
    if (negative)
    {
        if (overflow || magnitude > int64Max)
            return std::numeric_limits<std::int64_t>::min();
        return -static_cast<std::int64_t> (magnitude);
    }
    if (overflow || magnitude > int64Max)
        return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t> (magnitude);
}

// Uses from_chars because it ignores the locale: "0.5" reads the same where the decimal sign is a
// comma. It accepts no leading plus, so the sign is taken off here first.
double parseLeadingDouble (const juce::String& text)
{
    const auto utf8 = text.trimStart().toStdString();
    const char* first = utf8.data();
    const char* last = first + utf8.size();
    bool negative = false;
    if (first != last && (*first == '+' || *first == '-'))
    {
        negative = *first == '-';
        ++first;
        // from_chars would accept a minus of its own, so without this test "--5" would come out as
        // 5.
        if (first != last && (*first == '+' || *first == '-'))
            return 0.0;
    }

    double result = 0.0;
    const auto [end, error] = std::from_chars (first, last, result, std::chars_format::general);
    if (error == std::errc::result_out_of_range)
    {
        // from_chars leaves the value alone here: tell overflow from underflow by the exponent.
        const auto exponentAt = std::find_if (first, end, [] (char c) { return c == 'e' || c == 'E'; });
        // "1e999" becomes infinity and "1e-999" becomes 0.
        const bool tiny = exponentAt != end && exponentAt + 1 != end && exponentAt[1] == '-';
        result = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    }
    else if (error != std::errc())
    {
        return 0.0;
    }
    return negative ? -result : result;
}

// Converting a double outside the target's range is undefined in C++, so the limits are tested
// first. The upper test needs >= because the 64-bit maximum rounds up to 2^63 as a double, a value
// that no longer fits. Values in range lose their fraction: 2.9 gives 2 and -2.9 gives -2.
template <typename Int>
Int saturate (double value)
{
    if (std::isnan (value))
        return 0;
    if (value <= static_cast<double> (std::numeric_limits<Int>::min()))
        return std::numeric_limits<Int>::min();
    if (value >= static_cast<double> (std::numeric_limits<Int>::max()))
        return std::numeric_limits<Int>::max();
    return static_cast<Int> (value);
}

std::int32_t saturate32 (std::int64_t value)
{
    return static_cast<std::int32_t> (juce::jlimit<std::int64_t> (std::numeric_limits<std::int32_t>::min(),
                                                                  std::numeric_limits<std::int32_t>::max(),
                                                                  value));
}

// Null stands for both an invalid tree and a missing property, so readers need one test. The
// pointer refers to the tree's own value; use it before the tree changes.
const juce::var* findProperty (const juce::ValueTree& tree, const juce::Identifier& name)
{
    if (! tree.isValid())
        return nullptr;
    return tree.getPropertyPointer (name);
}

// A finite double can still be too large for a float: 1e39 is refused, since the float limit is
// about 3.4e38. On false, result is untouched.
bool readFiniteFloat (const juce::var& value, float& result)
{
    const auto wide = StateTree::toDouble (value);
    if (! std::isfinite (wide) || std::abs (wide) > static_cast<double> (std::numeric_limits<float>::max()))
        return false;
    result = static_cast<float> (wide);
    return true;
}
} // namespace

namespace StateTree
{
const juce::Identifier version { "version" };

// Tests that a version is present; its value is not examined.
bool isVersionedTree (const juce::ValueTree& tree, const juce::Identifier& type)
{
    return tree.isValid() && tree.hasType (type) && tree.hasProperty (version);
}

// Text counts as true by its leading integer or by the words "true" and "yes" in either case. So
// "1" and " Yes " are true, while "0.5" is false because its leading integer is 0; a real double
// of 0.5 is true.
bool toBool (const juce::var& value)
{
    if (value.isString())
    {
        const auto text = value.toString();
        const auto trimmed = text.trim();
        return parseLeadingInteger (text) != 0 || trimmed.equalsIgnoreCase ("true") || trimmed.equalsIgnoreCase ("yes");
    }
    if (value.isDouble())
        return static_cast<double> (value) != 0.0;
    return static_cast<bool> (value);
}

std::int32_t toInt32 (const juce::var& value)
{
    if (value.isString())
        return saturate32 (parseLeadingInteger (value.toString()));
    if (value.isDouble())
        return saturate<std::int32_t> (static_cast<double> (value));
    // A 64-bit value needs its own case, since a plain narrowing would drop the high bits:
    // 3000000000 becomes 2147483647 here.
    if (value.isInt64())
        return saturate32 (static_cast<juce::int64> (value));
    return static_cast<int> (value);
}

// Integer text is not routed through a double, so "9007199254740993" keeps its last digit, which a
// double could not hold.
std::int64_t toInt64 (const juce::var& value)
{
    if (value.isString())
        return parseLeadingInteger (value.toString());
    if (value.isDouble())
        return saturate<std::int64_t> (static_cast<double> (value));
    return static_cast<juce::int64> (value);
}

// Can return infinity, for instance for "1e999"; the float and double readers below filter that
// out.
double toDouble (const juce::var& value)
{
    if (value.isString())
        return parseLeadingDouble (value.toString());
    return static_cast<double> (value);
}
} // namespace StateTree

bool readStringProperty (const juce::ValueTree& tree, const juce::Identifier& name, AtomicText& field)
{
    if (const auto* value = findProperty (tree, name))
    {
        field.set (value->toString());
        return true;
    }
    return false;
}

bool readStringProperty (const juce::ValueTree& tree, const juce::Identifier& name, juce::String& field)
{
    if (const auto* value = findProperty (tree, name))
    {
        field = value->toString();
        return true;
    }
    return false;
}

// In the atomic readers the conversion is finished before the single store, so a half-converted
// value does not reach the field.
bool readBoolPropertyAtomic (const juce::ValueTree& tree, const juce::Identifier& name, AtomicValue<bool>& field)
{
    if (const auto* value = findProperty (tree, name))
    {
        field.store (StateTree::toBool (*value));
        return true;
    }
    return false;
}

bool readIntPropertyAtomic (const juce::ValueTree& tree, const juce::Identifier& name, AtomicValue<std::int32_t>& field)
{
    if (const auto* value = findProperty (tree, name))
    {
        field.store (StateTree::toInt32 (*value));
        return true;
    }
    return false;
}

// With 0.5 in the field and "1e39" in the property, the result is true and the field stays 0.5.
bool readFloatPropertyAtomic (const juce::ValueTree& tree, const juce::Identifier& name, AtomicValue<float>& field)
{
    if (const auto* value = findProperty (tree, name))
    {
        float result = 0.0f;
        if (readFiniteFloat (*value, result))
            field.store (result);
        return true;
    }
    return false;
}

bool readBoolProperty (const juce::ValueTree& tree, const juce::Identifier& name, bool& field)
{
    if (const auto* value = findProperty (tree, name))
    {
        field = StateTree::toBool (*value);
        return true;
    }
    return false;
}

// Unlike the floating-point readers, this one stores whenever the property exists: a NaN becomes 0
// and a huge number becomes the nearest limit. Range checks for the field's meaning are left to
// the caller.
bool readIntProperty (const juce::ValueTree& tree, const juce::Identifier& name, std::int32_t& field)
{
    if (const auto* value = findProperty (tree, name))
    {
        field = StateTree::toInt32 (*value);
        return true;
    }
    return false;
}

bool readInt64Property (const juce::ValueTree& tree, const juce::Identifier& name, std::int64_t& field)
{
    if (const auto* value = findProperty (tree, name))
    {
        field = StateTree::toInt64 (*value);
        return true;
    }
    return false;
}

// Accepts the whole finite double range, so 1e39 is stored here although readFloatProperty refuses
// it.
bool readDoubleProperty (const juce::ValueTree& tree, const juce::Identifier& name, double& field)
{
    if (const auto* value = findProperty (tree, name))
    {
        const auto result = StateTree::toDouble (*value);
        if (std::isfinite (result))
            field = result;
        return true;
    }
    return false;
}

bool readFloatProperty (const juce::ValueTree& tree, const juce::Identifier& name, float& field)
{
    if (const auto* value = findProperty (tree, name))
    {
        float result = 0.0f;
        if (readFiniteFloat (*value, result))
            field = result;
        return true;
    }
    return false;
}
