#include "plugin/state/tree/StateXml.h"

#include "plugin/state/tree/StateNames.h"
#include "shared/ipc/WellFormedUtf8.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_set>

namespace StateXml
{
namespace
{
// A strict reader of the XML subset that the product writes: an optional declaration, then one
// element tree of elements, attributes in quotes, the five named entities and numeric character
// references, white space and comments; nothing else. The framework's parser loops forever or
// reads out of bounds on some malformed documents, so it is only handed text that passed here.
// It also looks at every element and attribute name. The framework keeps every name it reads in
// one sorted process-wide pool, where each new one costs an insertion and stays until the pool is
// next collected, so names from outside would add up across documents: the scanner marks where
// each name that no document of ours carries stands, for the reader to cut it out before the
// framework sees the text. It counts the distinct names too, and a document with more than any
// state of ours could have is refused whole.
class PlainXmlScanner
{
public:
    enum class Verdict
    {
        accepted,
        malformed,
        tooManyNames,
        foreignOuterElement
    };

    PlainXmlScanner (const char* textToScan, std::size_t size, std::size_t nameLimit)
        : text (textToScan), end (textToScan + size), maxNames (nameLimit)
    {
    }

    Verdict verdict()
    {
        const auto wellFormed = scan();
        if (tooManyNames)
            return Verdict::tooManyNames;
        if (! wellFormed)
            return Verdict::malformed;
        return foreignOuter ? Verdict::foreignOuterElement : Verdict::accepted;
    }

    // Whether any name we never write was met, and the text without them: without each such
    // attribute and the space before it, and each such element with everything it holds. Valid
    // once verdict() has accepted the text.
    bool cutAny() const noexcept { return keptUpTo != text; }
    std::string takeKeptText()
    {
        kept.append (keptUpTo, static_cast<std::size_t> (end - keptUpTo));
        return std::move (kept);
    }

private:
    bool scan()
    {
        skipSpace();
        if (startsWith ("<?xml"))
        {
            const auto* close = find ("?>");
            if (close == nullptr)
                return false;
            p = close + 2;
        }

        bool rootSeen = false;
        for (;;)
        {
            if (! skipSpaceAndComments())
                return false;
            if (p == end)
                return rootSeen && depth == 0;
            if (*p != '<' || (rootSeen && depth == 0))
                return false;
            if (! element())
                return false;
            rootSeen = true;
            while (depth > 0)
                if (! content())
                    return false;
        }
    }

    static constexpr int maxDepth = 32;

    static bool isNameStart (char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':'; }
    static bool isNameChar (char c) { return isNameStart (c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }
    static bool isSpace (char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

    bool startsWith (const char* literal) const
    {
        const auto length = std::strlen (literal);
        return static_cast<std::size_t> (end - p) >= length && std::memcmp (p, literal, length) == 0;
    }

    const char* find (const char* literal) const
    {
        const auto length = std::strlen (literal);
        for (const auto* q = p; static_cast<std::size_t> (end - q) >= length; ++q)
            if (std::memcmp (q, literal, length) == 0)
                return q;
        return nullptr;
    }

    void skipSpace()
    {
        while (p != end && isSpace (*p))
            ++p;
    }

    bool skipSpaceAndComments()
    {
        for (;;)
        {
            skipSpace();
            if (! startsWith ("<!--"))
                return true;
            p += 4;
            const auto* close = find ("-->");
            if (close == nullptr)
                return false;
            p = close + 3;
        }
    }

    bool name()
    {
        if (p == end || ! isNameStart (*p))
            return false;
        while (p != end && isNameChar (*p))
            ++p;
        return true;
    }

    // A name of an opening tag or an attribute: one that the framework interns. Whether it is one
    // of ours goes to known.
    bool internedName (bool& known)
    {
        const auto* start = p;
        if (! name())
            return false;
        const std::string_view spelled (start, static_cast<std::size_t> (p - start));
        if (names.size() < maxNames)
            names.insert (spelled);
        else if (names.find (spelled) == names.end())
            tooManyNames = true;
        known = StateNames::isKnown (spelled);
        return ! tooManyNames;
    }

    bool reference()
    {
        ++p; // '&'
        for (const auto* named : { "amp;", "lt;", "gt;", "quot;", "apos;" })
        {
            if (startsWith (named))
            {
                p += std::strlen (named);
                return true;
            }
        }
        if (p == end || *p != '#')
            return false;
        ++p;
        const bool hex = p != end && *p == 'x';
        if (hex)
            ++p;
        int digits = 0;
        while (p != end && digits <= 8 && (std::isdigit (static_cast<unsigned char> (*p)) || (hex && std::isxdigit (static_cast<unsigned char> (*p)))))
        {
            ++p;
            ++digits;
        }
        if (digits == 0 || digits > 8 || p == end || *p != ';')
            return false;
        ++p;
        return true;
    }

    // An opening tag with its attributes; a tag that is not empty leaves one more level open.
    bool element()
    {
        const auto* open = p++; // '<'
        bool known = false;
        if (! internedName (known))
            return false;
        if (! known && depth == 0)
            foreignOuter = true;
        else if (! known && cutFrom == nullptr)
        {
            cutFrom = open;
            cutDepth = depth;
        }

        for (;;)
        {
            const auto* beforeSpace = p;
            skipSpace();
            if (p == end)
                return false;
            if (*p == '/')
            {
                ++p;
                if (p == end || *p != '>')
                    return false;
                ++p;
                if (cutFrom == open)
                    endCut();
                return true;
            }
            if (*p == '>')
            {
                ++p;
                return ++depth <= maxDepth;
            }
            if (p == beforeSpace || ! internedName (known))
                return false;
            skipSpace();
            if (p == end || *p != '=')
                return false;
            ++p;
            skipSpace();
            if (p == end || (*p != '"' && *p != '\''))
                return false;
            const auto quote = *p++;
            while (p != end && *p != quote)
            {
                if (*p == '<')
                    return false;
                if (*p == '&')
                {
                    if (! reference())
                        return false;
                }
                else
                {
                    ++p;
                }
            }
            if (p == end)
                return false;
            ++p;
            if (! known && cutFrom == nullptr)
                cut (beforeSpace, p);
        }
    }

    // The kept text grows as the scan goes: it never takes more than the document's own size,
    // however many names are cut.
    void cut (const char* from, const char* to)
    {
        kept.append (keptUpTo, static_cast<std::size_t> (from - keptUpTo));
        keptUpTo = to;
    }

    void endCut()
    {
        cut (cutFrom, p);
        cutFrom = nullptr;
    }

    // What lies inside an open element: text, comments, child elements or the closing tag.
    bool content()
    {
        while (p != end && *p != '<')
        {
            if (*p == '&')
            {
                if (! reference())
                    return false;
            }
            else if (*p == '>')
            {
                return false;
            }
            else
            {
                ++p;
            }
        }
        if (p == end)
            return false;
        if (startsWith ("<!--"))
            return skipSpaceAndComments();
        if (startsWith ("</"))
        {
            p += 2;
            if (! name())
                return false;
            skipSpace();
            if (p == end || *p != '>')
                return false;
            ++p;
            if (--depth == cutDepth && cutFrom != nullptr)
                endCut();
            return true;
        }
        return element();
    }

    const char* text;
    const char* end;
    std::size_t maxNames;
    const char* p = text;
    int depth = 0;
    std::unordered_set<std::string_view> names;
    bool tooManyNames = false;
    bool foreignOuter = false;
    std::string kept;
    const char* keptUpTo = text;
    // The element being cut out, from its '<', and the depth outside it.
    const char* cutFrom = nullptr;
    int cutDepth = -1;
};

// The text of a document without its byte-order mark, when it is one the framework may be handed,
// with whether names we never write had to be cut out of it and then the text without them.
struct CheckedText
{
    const char* text = nullptr;
    std::size_t size = 0;
    bool cut = false;
    std::string kept;
};

bool checkText (const void* data, std::size_t size, std::size_t maxNames, CheckedText& checked, juce::String& error)
{
    if (size > maxDocumentBytes)
    {
        error = "The document is too large";
        return false;
    }

    const auto* text = static_cast<const char*> (data);
    if (size >= 3 && std::memcmp (text, "\xef\xbb\xbf", 3) == 0)
    {
        text += 3;
        size -= 3;
    }

    if (size == 0 || ! isWellFormedUtf8 (text, size))
    {
        error = "The document is not valid UTF-8 text";
        return false;
    }

    PlainXmlScanner scanner (text, size, maxNames);
    switch (scanner.verdict())
    {
        case PlainXmlScanner::Verdict::accepted:
            checked.text = text;
            checked.size = size;
            checked.cut = scanner.cutAny();
            if (checked.cut)
                checked.kept = scanner.takeKeptText();
            return true;
        case PlainXmlScanner::Verdict::malformed:
            error = "The document is not well-formed XML";
            return false;
        case PlainXmlScanner::Verdict::tooManyNames:
            error = "The document has more distinct names than any saved state has";
            return false;
        case PlainXmlScanner::Verdict::foreignOuterElement:
            error = foreignDocumentReason;
            return false;
    }
    return false;
}

// A file's bytes, when it is a file of at most maxDocumentBytes.
bool readBoundedFile (const juce::File& file, juce::MemoryBlock& contents, juce::String& error)
{
    if (! file.existsAsFile())
    {
        error = "No such file: " + file.getFullPathName();
        return false;
    }
    if (file.getSize() > static_cast<juce::int64> (maxDocumentBytes))
    {
        error = "The document is too large";
        return false;
    }

    juce::FileInputStream stream (file);
    if (! stream.openedOk())
    {
        error = "Cannot read " + file.getFullPathName();
        return false;
    }

    const auto wanted = static_cast<std::size_t> (maxDocumentBytes) + 1;
    stream.readIntoMemoryBlock (contents, static_cast<ssize_t> (wanted));
    return true;
}
} // namespace

bool checkDocument (const void* data, std::size_t size, juce::String& error)
{
    CheckedText checked;
    return checkText (data, size, maxDistinctNames, checked, error);
}

std::unique_ptr<juce::XmlElement> parseDocument (const void* data, std::size_t size, juce::String& error, std::size_t maxNames)
{
    CheckedText checked;
    if (! checkText (data, size, maxNames, checked, error))
        return {};

    // Attributes and elements under names we never write are left out, as our readers would
    // ignore them: a state from a later version reads as far as this one knows it.
    juce::XmlDocument parser (checked.cut ? juce::String::fromUTF8 (checked.kept.data(), static_cast<int> (checked.kept.size()))
                                          : juce::String::fromUTF8 (checked.text, static_cast<int> (checked.size)));
    auto document = parser.getDocumentElement();
    if (document == nullptr)
        error = parser.getLastParseError().isNotEmpty() ? parser.getLastParseError() : juce::String ("The document is empty");
    return document;
}

std::unique_ptr<juce::XmlElement> parseOuterElement (const void* data, std::size_t size, juce::String& error)
{
    const auto* text = static_cast<const char*> (data);
    const auto* end = text + std::min (size, maxDocumentBytes);
    const auto startsWith = [&end] (const char* at, const char* literal) {
        const auto length = std::strlen (literal);
        return static_cast<std::size_t> (end - at) >= length && std::memcmp (at, literal, length) == 0;
    };
    const auto skipPast = [&end] (const char* from, const char* literal) -> const char* {
        const auto length = std::strlen (literal);
        for (const auto* q = from; static_cast<std::size_t> (end - q) >= length; ++q)
            if (std::memcmp (q, literal, length) == 0)
                return q + length;
        return nullptr;
    };

    const auto* p = startsWith (text, "\xef\xbb\xbf") ? text + 3 : text;
    for (;;)
    {
        while (p != end && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n'))
            ++p;
        if (startsWith (p, "<?") || startsWith (p, "<!--"))
            p = skipPast (p, startsWith (p, "<?") ? "?>" : "-->");
        else
            break;
        if (p == nullptr)
            break;
    }
    if (p == nullptr || p == end || *p != '<')
    {
        error = "The document does not start with an element";
        return {};
    }

    // The start tag ends at the first '>' outside quotes.
    const auto* close = p;
    for (char quote = 0; close != end; ++close)
    {
        if (quote != 0)
            quote = *close == quote ? 0 : quote;
        else if (*close == '"' || *close == '\'')
            quote = *close;
        else if (*close == '>')
            break;
    }
    if (close == end)
    {
        error = "The document's first element does not end where it was read";
        return {};
    }

    // The start tag alone, closed, goes through the same checks as a whole document.
    std::string element (p, static_cast<std::size_t> (close - p));
    if (element.empty() || element.back() != '/')
        element += '/';
    element += '>';
    return parseDocument (element.data(), element.size(), error);
}

bool checkUnfilteredDocument (const void* data, std::size_t size, juce::String& error)
{
    CheckedText checked;
    if (! checkText (data, size, maxDistinctNames, checked, error))
        return false;
    if (checked.cut)
    {
        error = "The document has names that this program never writes";
        return false;
    }
    return true;
}

bool checkUnfilteredDocumentFile (const juce::File& file, juce::String& error)
{
    juce::MemoryBlock contents;
    return readBoundedFile (file, contents, error) && checkUnfilteredDocument (contents.getData(), contents.getSize(), error);
}

std::unique_ptr<juce::XmlElement> readDocumentFile (const juce::File& file, juce::String& error)
{
    juce::MemoryBlock contents;
    if (! readBoundedFile (file, contents, error))
        return {};
    return parseDocument (contents.getData(), contents.getSize(), error);
}

std::unique_ptr<juce::XmlElement> readBlob (const void* data, std::size_t size, juce::String& error)
{
    if (data == nullptr || size <= 8)
    {
        error = "The state is too short";
        return {};
    }

    const auto* bytes = static_cast<const char*> (data);
    const auto magic = juce::ByteOrder::littleEndianInt (bytes);
    const auto length = static_cast<juce::int32> (juce::ByteOrder::littleEndianInt (bytes + 4));
    if (magic != blobMagic || length <= 0)
    {
        error = "The state is not in the expected form";
        return {};
    }

    auto textBytes = std::min (static_cast<std::size_t> (length), size - 8);
    // The writer ends the text with a zero byte; a reader that takes the length field at its word
    // may include it.
    while (textBytes > 0 && bytes[8 + textBytes - 1] == 0)
        --textBytes;
    return parseDocument (bytes + 8, textBytes, error);
}

namespace
{
// The host framing around a document's text.
void frameBlob (const void* text, std::size_t size, juce::MemoryBlock& destination)
{
    destination.setSize (size + 9);
    auto* bytes = static_cast<char*> (destination.getData());
    const auto magic = juce::ByteOrder::swapIfBigEndian (blobMagic);
    const auto length = juce::ByteOrder::swapIfBigEndian (static_cast<std::uint32_t> (size));
    std::memcpy (bytes, &magic, sizeof (magic));
    std::memcpy (bytes + 4, &length, sizeof (length));
    std::memcpy (bytes + 8, text, size);
    bytes[8 + size] = 0;
}

// The framework's writer escapes each ASCII character of an attribute in its own way (most
// stand for themselves), learned from it once; every other character it writes as a numeric
// reference.
const std::array<std::string, 128>& attributeEscapes()
{
    static const auto escapes = [] {
        std::array<std::string, 128> table;
        const auto format = juce::XmlElement::TextFormat().singleLine().withoutHeader();
        const std::string open = "<a b=\"", close = "\"/>";
        for (int c = 1; c < 128; ++c)
        {
            juce::XmlElement element ("a");
            element.setAttribute ("b", juce::String::charToString ((juce::juce_wchar) c));
            const auto text = element.toString (format).toStdString();
            table[(size_t) c] = text.substr (open.size(), text.size() - open.size() - close.size());
        }
        return table;
    }();
    return escapes;
}

void appendEscaped (std::string& out, juce::CharPointer_UTF8 text)
{
    const auto& escapes = attributeEscapes();
    for (;;)
    {
        const auto c = (std::uint32_t) text.getAndAdvance();
        if (c == 0)
            return;
        if (c < escapes.size())
            out += escapes[c];
        else
            out.append ("&#").append (std::to_string (c)).append (";");
    }
}

// The digits of a number as the framework writes it, into text (64 chars); null for what is
// left to the framework.
char* writeNumber (double value, char* text);

// One element as the framework's single-line writer writes the element createDocument makes.
void appendElement (std::string& out, const juce::ValueTree& tree)
{
    const auto type = tree.getType().toString();
    out.append ("<").append (type.toRawUTF8());
    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        const auto name = tree.getPropertyName (i);
        const auto& value = *tree.getPropertyPointer (name);
        out.append (" ");
        if (const auto* data = value.getBinaryData())
        {
            out.append ("base64:").append (name.toString().toRawUTF8()).append ("=\"");
            appendEscaped (out, data->toBase64Encoding().getCharPointer());
        }
        else
        {
            out.append (name.toString().toRawUTF8()).append ("=\"");
            char number[64];
            if (const auto* end = value.isDouble() ? writeNumber ((double) value, number) : nullptr)
                out.append (number, (size_t) (end - number));
            else
                appendEscaped (out, value.toString().getCharPointer());
        }
        out.append ("\"");
    }

    if (tree.getNumChildren() == 0)
    {
        out.append ("/>");
        return;
    }
    out.append (">");
    for (const auto& child : tree)
        appendElement (out, child);
    out.append ("</").append (type.toRawUTF8()).append (">");
}
} // namespace

void writeBlob (const juce::XmlElement& document, juce::MemoryBlock& destination)
{
    juce::MemoryOutputStream text;
    document.writeTo (text, juce::XmlElement::TextFormat().singleLine());
    frameBlob (text.getData(), text.getDataSize(), destination);
}

void writeBlob (const juce::ValueTree& tree, juce::MemoryBlock& destination)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> ";
    text.reserve (256 * 1024);
    appendElement (text, tree);
    frameBlob (text.data(), text.size(), destination);
}

namespace
{
char* writeNumber (double value, char* text)
{
    // Infinities and NaN are left to the framework: a session never holds them.
    if (! std::isfinite (value))
        return nullptr;

    const auto magnitude = std::abs (value);
    // Fixed or scientific notation at a given precision is exact, as the C library's formatting
    // behind the framework's stream is, so the digits are the same; then the trailing zeros go,
    // down to one after the point, as the framework trims them.
    const auto trimmed = [] (char* end) {
        while (end[-1] == '0' && end[-2] != '.')
            --end;
        return end;
    };

    if (magnitude >= 1.0e6 || magnitude <= 1.0e-5)
    {
        // Fifteen decimals in scientific notation, the exponent without its plus sign and leading
        // zeros, and none at all when it is zero (as for 0).
        auto* const end = std::to_chars (text, text + 64, value, std::chars_format::scientific, 15).ptr;
        auto* const e = std::find (text, end, 'e');
        auto* out = trimmed (e);
        const bool negative = e[1] == '-';
        const auto* digits = e + 2;
        while (digits < end && *digits == '0')
            ++digits;
        if (digits == end)
            return out;
        *out++ = 'e';
        if (negative)
            *out++ = '-';
        // Moved down over the sign and zeros it drops, never past them.
        std::memmove (out, digits, (size_t) (end - digits));
        return out + (end - digits);
    }

    // Whole numbers get one decimal, others a count of decimals set by their magnitude.
    const bool whole = (double) (int) value == value;
    const int places = whole                ? 1
                     : magnitude < 1.0e-4   ? 20
                     : magnitude < 1.0e-3   ? 19
                     : magnitude < 1.0e-2   ? 18
                     : magnitude < 1.0e-1   ? 17
                     : magnitude < 1.0      ? 16
                     : magnitude < 1.0e1    ? 15
                     : magnitude < 1.0e2    ? 14
                     : magnitude < 1.0e3    ? 13
                     : magnitude < 1.0e4    ? 12
                     : magnitude < 1.0e5    ? 11
                                            : 10;
    auto* end = std::to_chars (text, text + 64, value, std::chars_format::fixed, places).ptr;
    return whole ? end : trimmed (end);
}
} // namespace

juce::String numberText (double value)
{
    char text[64];
    if (const auto* end = writeNumber (value, text))
        return juce::String (text, (size_t) (end - text));
    return juce::var (value).toString();
}

std::unique_ptr<juce::XmlElement> createDocument (const juce::ValueTree& tree)
{
    if (! tree.isValid())
        return nullptr;

    auto element = std::make_unique<juce::XmlElement> (tree.getType());
    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        const auto name = tree.getPropertyName (i);
        const auto& value = *tree.getPropertyPointer (name);
        if (const auto* data = value.getBinaryData())
            element->setAttribute ("base64:" + name.toString(), data->toBase64Encoding());
        else
            element->setAttribute (name, value.isDouble() ? numberText ((double) value) : value.toString());
    }
    // Prepending from the last child on keeps each insertion at the list's head.
    for (int i = tree.getNumChildren(); --i >= 0;)
        element->prependChildElement (createDocument (tree.getChild (i)).release());
    return element;
}
} // namespace StateXml
