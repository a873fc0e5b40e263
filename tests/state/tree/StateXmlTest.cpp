/*
 * Exercises the reading and writing of saved state, with JUCE's own XML and value tree classes as
 * the yardstick for the result. On the reading side, text reaches the parser directly, from a file
 * or inside a framed blob, and bad input must give null or false and, where it is checked, a set
 * reason in the error string. On the writing side, numbers, documents and blobs must match JUCE's
 * output exactly. A tree built from a fixed seed serves as the sample session in both directions.
 */
#include "plugin/state/tree/StateXml.h"
#include "state/ManyNamesDocument.h"
#include "state/RandomModel.h"
#include "state/StateTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <vector>

namespace
{
// Text that sends the framework's own parser into an endless loop: an attribute left open, a
// processing instruction inside a tag, then the end of the data.
const char parserHang[] = "<?xml version=\"1ng=\"UTF-8\"?>\n<SavedChopsTree version=\"1\"><SavedChop id=\"3\" s0\" enco<?xml version?>hhhtionPoint2.5\" ecrsion>s<ParaSaved";

// The generator starts from the same seed on each call, so two calls give equal trees. PLUGINSTATE
// holds InternalState, which holds the reel title beside TrackState_1 with its saved chops and
// chop points.
juce::ValueTree sessionLikeTree()
{
    juce::Random random (99);
    juce::ValueTree state ("PLUGINSTATE");
    state.setProperty ("version", 1, nullptr);
    juce::ValueTree internal ("InternalState");
    internal.setProperty ("version", 1, nullptr);
    Model::ReelTitle title;
    korvo::test::fillRandom (random, title);
    internal.appendChild (writeReelTitleTree (title), nullptr);
    auto saved = std::make_unique<Model::SavedChops>();
    korvo::test::fillRandom (random, *saved);
    auto points = std::make_unique<Model::ChopPoints>();
    korvo::test::fillRandom (random, *points);
    juce::ValueTree track ("TrackState_1");
    track.appendChild (writeSavedChopsTree (*saved), nullptr);
    track.appendChild (writeChopPointsTree (*points), nullptr);
    internal.appendChild (track, nullptr);
    state.appendChild (internal, nullptr);
    return state;
}

// The length is the count of UTF-8 bytes without the closing zero, not the count of characters.
// The reason for a refusal is dropped here, so tests that check the message call parseDocument
// themselves.
std::unique_ptr<juce::XmlElement> parse (const juce::String& text)
{
    juce::String error;
    return StateXml::parseDocument (text.toRawUTF8(), text.getNumBytesAsUTF8(), error);
}
} // namespace

TEST (StateXml, acceptsWhatTheProductWritesInEveryTextForm)
{
    const auto tree = sessionLikeTree();
    const auto xml = tree.createXml();

    for (const auto& format : { juce::XmlElement::TextFormat(), juce::XmlElement::TextFormat().singleLine() })
    {
        const auto text = xml->toString (format);
        const auto back = parse (text);
        ASSERT_NE (back, nullptr) << text;
        EXPECT_TRUE (juce::ValueTree::fromXml (*back).isEquivalentTo (tree));
    }

    juce::MemoryBlock blob;
    StateXml::writeBlob (*xml, blob);
    juce::String error;
    const auto fromBlob = StateXml::readBlob (blob.getData(), blob.getSize(), error);
    ASSERT_NE (fromBlob, nullptr) << error;
    EXPECT_TRUE (juce::ValueTree::fromXml (*fromBlob).isEquivalentTo (tree));

    // One text combines a byte order mark, single quotes, a comment, loose text and two kinds of
    // character reference. The size minus one leaves out the literal's closing zero, which would
    // otherwise count as part of the document.
    const char withMarkAndComment[] = "\xef\xbb\xbf<PLUGINSTATE version='1'><!-- note --><InternalState/>text &amp; &#233;</PLUGINSTATE>";
    EXPECT_NE (StateXml::parseDocument (withMarkAndComment, sizeof (withMarkAndComment) - 1, error), nullptr) << error;
}

TEST (StateXml, blobHasTheHostFraming)
{
    // The frame is four bytes of magic, four bytes of text length, the text and one zero byte,
    // with both numbers little-endian. The length leaves out the header and the zero, so a text of
    // 14 bytes makes a blob of 23.
    juce::MemoryBlock blob;
    StateXml::writeBlob (juce::XmlElement ("PLUGINSTATE"), blob);
    const auto* bytes = static_cast<const char*> (blob.getData());
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes), StateXml::blobMagic);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), blob.getSize() - 9);
    EXPECT_EQ (bytes[blob.getSize() - 1], 0);
}

TEST (StateXml, refusesBlobsOutsideTheFraming)
{
    juce::MemoryBlock good;
    StateXml::writeBlob (juce::XmlElement ("PLUGINSTATE"), good);
    juce::String error;

    EXPECT_EQ (StateXml::readBlob (good.getData(), 8, error), nullptr);

    // Each case from here damages one field in a copy of the good blob, so the rest of the frame
    // stays valid.
    auto wrongMagic = good;
    static_cast<char*> (wrongMagic.getData())[0] = 'X';
    EXPECT_EQ (StateXml::readBlob (wrongMagic.getData(), wrongMagic.getSize(), error), nullptr);

    auto zeroLength = good;
    std::memset (static_cast<char*> (zeroLength.getData()) + 4, 0, 4);
    EXPECT_EQ (StateXml::readBlob (zeroLength.getData(), zeroLength.getSize(), error), nullptr);

    auto hugeLength = good;
    // The value is swapped on big-endian machines so that its bytes are little-endian in the blob.
    // It claims about 2 GB, and a reader that believed it would run far past the end of the
    // buffer.
    const auto claimed = juce::ByteOrder::swapIfBigEndian (std::uint32_t { 0x7fffffff });
    std::memcpy (static_cast<char*> (hugeLength.getData()) + 4, &claimed, 4);
    EXPECT_NE (StateXml::readBlob (hugeLength.getData(), hugeLength.getSize(), error), nullptr) << "the text is cut to the bytes present";
}

TEST (StateXml, refusesMalformedTextBeforeTheFrameworkParsesIt)
{
    // In order: a two-byte lead followed by a plain letter, an overlong zero, an encoded surrogate
    // (U+D800), a value just past the last code point (U+110000) and a three-byte sequence cut
    // short. The raw bytes go in directly, because a juce::String would not carry them through
    // unchanged.
    for (const auto* bad : { "<a b=\"\xd3P\"/>", "<a b=\"\xc0\x80\"/>", "<a b=\"\xed\xa0\x80\"/>", "<a b=\"\xf4\x90\x80\x80\"/>", "<a b=\"\xe2\x82\"/>" })
    {
        juce::String error;
        EXPECT_EQ (StateXml::parseDocument (bad, std::strlen (bad), error), nullptr) << bad;
        EXPECT_EQ (error, "The document is not valid UTF-8 text");
    }

    // The array size minus one gives nine bytes: four, the zero and four more. A length from
    // strlen would stop at the zero and hide what follows it.
    const char withZero[] = "<a/>\0<b/>";
    juce::String error;
    EXPECT_EQ (StateXml::parseDocument (withZero, sizeof (withZero) - 1, error), nullptr);

    for (const auto* bad : { parserHang, "<a><?pi?></a>", "<!DOCTYPE a><a/>", "<a><![CDATA[x]]></a>", "<a b=1/>", "<a b='&bogus;'/>",
                             "<a/><b/>", "<a>", "<a></a>trailing", "</a>", "", "<a b='1'c='2'/>" })
        EXPECT_EQ (parse (bad), nullptr) << bad;
}

TEST (StateXml, boundsFilesAndDocumentsBeforeReadingThem)
{
    korvo::test::TemporaryFolder folder;
    const auto file = folder.getFile().getChildFile ("preset.xml");
    ASSERT_TRUE (file.replaceWithText ("<PLUGINSTATE version=\"1\"/>"));
    juce::String error;
    EXPECT_NE (StateXml::readDocumentFile (file, error), nullptr);

    ASSERT_TRUE (file.replaceWithText ("<a/>"));
    {
        // Seeking 16 bytes past the limit and writing one byte makes a file of the limit plus 17
        // bytes without writing all of it. The block ends the stream's life, so the byte is
        // flushed before the file is read.
        juce::FileOutputStream out (file);
        out.setPosition (static_cast<juce::int64> (StateXml::maxDocumentBytes) + 16);
        out.writeByte (' ');
    }
    EXPECT_EQ (StateXml::readDocumentFile (file, error), nullptr);
    EXPECT_EQ (error, "The document is too large");
    EXPECT_EQ (StateXml::readDocumentFile (folder.getFile().getChildFile ("missing.xml"), error), nullptr);
    // The buffer holds five bytes, closing zero included, while the length claims more than the
    // limit. The length must be refused before any byte is read on the strength of it.
    EXPECT_EQ (StateXml::parseDocument ("<a/>", StateXml::maxDocumentBytes + 1, error), nullptr);
}

TEST (StateXml, TooManyDistinctNamesAreRefusedBeforeTheFrameworkReadsThem)
{
    constexpr int million = 1000000;
    // Taken from StateXml so that the edge cases move with it. Generating limit - 2 names beside
    // the state's own three makes limit + 1, which is refused; limit - 3 makes exactly the limit,
    // which is accepted.
    const auto limit = static_cast<int> (StateXml::maxDistinctNames);
    const auto refusal = juce::String ("The document has more distinct names than any saved state has");

    struct Case
    {
        const char* what;
        std::string text;
        bool accepted;
    };
    const auto session = sessionLikeTree().createXml()->toString().toStdString();
    const Case cases[] = {
        { "a million attribute names", korvo::test::manyDistinctNamesDocument (million, false), false },
        { "a million element names", korvo::test::manyDistinctNamesDocument (million, true), false },
        { "a session with a million more names", korvo::test::withManyDistinctNames (session, million, false), false },
        // The state's own three names count too.
        { "one name past the limit", korvo::test::manyDistinctNamesDocument (limit - 2, false), false },
        { "names up to the limit", korvo::test::manyDistinctNamesDocument (limit - 3, true), true },
        { "a name used a million times", [] {
              // However many children are added, the document has three distinct names:
              // SavedChopsTree, SavedChop and s. The limit counts names, not their uses.
              std::string children;
              for (int i = 0; i < million / 10; ++i)
                  children += "<SavedChop s=\"1\"/>";
              return "<SavedChopsTree>" + children + "</SavedChopsTree>";
          }(), true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::String error;
        const auto document = StateXml::parseDocument (c.text.data(), c.text.size(), error);
        EXPECT_EQ (document != nullptr, c.accepted) << error;
        EXPECT_EQ (StateXml::checkDocument (c.text.data(), c.text.size(), error), c.accepted);
        if (! c.accepted)
        {
            EXPECT_EQ (error, refusal);
            // Framing the same text as host state shows that readBlob applies the same limit and
            // passes on the same reason.
            const auto blob = korvo::test::hostStateOfText (c.text);
            EXPECT_EQ (StateXml::readBlob (blob.getData(), blob.getSize(), error), nullptr) << "the host state";
            EXPECT_EQ (error, refusal);
        }
    }

    korvo::test::TemporaryFolder folder;
    const auto file = folder.getFile().getChildFile ("names.xml");
    const auto text = korvo::test::manyDistinctNamesDocument (million, false);
    ASSERT_TRUE (file.replaceWithData (text.data(), text.size()));
    juce::String error;
    EXPECT_EQ (StateXml::readDocumentFile (file, error), nullptr);
    EXPECT_EQ (error, refusal);
    EXPECT_FALSE (StateXml::checkUnfilteredDocumentFile (file, error));

    // A summary reads only the outer element, which is refused the same way.
    EXPECT_EQ (StateXml::parseOuterElement (text.data(), text.size(), error), nullptr);
}

// An attribute or an element under a name we never write is cut out of the text before the
// framework reads it: the attribute with the space before it, the element with all it holds.
TEST (StateXml, NamesWeNeverWriteAreLeftOutBeforeTheFrameworkReadsThem)
{
    struct Case
    {
        const char* what;
        const char* text;
        const char* read; // what parseDocument gives, as the framework would read it
    };
    // Names are matched whole: versions is cut although version is ours. In the last case the cut
    // happens in the text, so the words on both sides of it meet and parse as one text node;
    // removing the element after parsing would leave two.
    const Case cases[] = {
        { "an attribute among ours", "<PLUGINSTATE version='1' future=\"x\" pluginVersion='2'/>",
          "<PLUGINSTATE version='1' pluginVersion='2'/>" },
        { "attributes only", "<PLUGINSTATE a='1'\n\tb=\"&amp;&#233;\"/>", "<PLUGINSTATE/>" },
        { "an empty element", "<PLUGINSTATE><Future a='1'/><InternalState version='1'/></PLUGINSTATE>",
          "<PLUGINSTATE><InternalState version='1'/></PLUGINSTATE>" },
        { "an element with ours, comments and others inside",
          "<PLUGINSTATE><Future><InternalState version='1'><!-- <x/> --><Deeper/></InternalState>text</Future><ParameterState/></PLUGINSTATE>",
          "<PLUGINSTATE><ParameterState/></PLUGINSTATE>" },
        { "elements side by side and deep", "<PLUGINSTATE><a/><b></b><InternalState><c><d/></c><SpeedTree e='1' version='1'/><f/></InternalState></PLUGINSTATE>",
          "<PLUGINSTATE><InternalState><SpeedTree version='1'/></InternalState></PLUGINSTATE>" },
        { "names that only begin like ours", "<PLUGINSTATE versions='1' base64:version='AA==' TrackState_10='1' EqBand8Q='1'/>", "<PLUGINSTATE/>" },
        { "an attribute of a kept child", "<SavedChopsTree><SavedChop id='2' shade='red' name='Kick'/></SavedChopsTree>",
          "<SavedChopsTree><SavedChop id='2' name='Kick'/></SavedChopsTree>" },
        { "text beside a cut element", "<PLUGINSTATE>before<x>inside</x>after</PLUGINSTATE>", "<PLUGINSTATE>beforeafter</PLUGINSTATE>" },
    };
    korvo::test::TemporaryFolder folder;
    const auto file = folder.getFile().getChildFile ("document.xml");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::String error;
        const auto read = parse (c.text);
        ASSERT_NE (read, nullptr);
        // JUCE parses the hand-cut text as the expected result. The false in the comparison means
        // that attribute order is not ignored, so the kept attributes must stay in sequence.
        const auto expected = juce::parseXML (c.read);
        ASSERT_NE (expected, nullptr);
        EXPECT_TRUE (read->isEquivalentTo (expected.get(), false)) << read->toString();
        // Foreign names inside a known outer element do not make a document invalid, so the check
        // passes even though the result lacks them.
        EXPECT_TRUE (StateXml::checkDocument (c.text, std::strlen (c.text), error)) << error;

        // A file that the framework's own reader would read is refused instead.
        ASSERT_TRUE (file.replaceWithText (c.text));
        EXPECT_FALSE (StateXml::checkUnfilteredDocumentFile (file, error));
        EXPECT_EQ (error, "The document has names that this program never writes");
        ASSERT_TRUE (file.replaceWithText (c.read));
        EXPECT_TRUE (StateXml::checkUnfilteredDocumentFile (file, error)) << error;
    }

    // The outer element is the document: one under a name we never write is refused, and so is
    // its summary.
    for (const auto* foreign : { "<a b='1'><c/></a>", "<?xml version=\"1.0\"?><PluginState version='1'/>", "<a/>" })
    {
        // PluginState differs from PLUGINSTATE in letter case alone and is still foreign. A
        // leading XML declaration does not change the verdict.
        juce::String error;
        EXPECT_EQ (parse (foreign), nullptr) << foreign;
        EXPECT_EQ (StateXml::parseDocument (foreign, std::strlen (foreign), error), nullptr);
        EXPECT_EQ (error, StateXml::foreignDocumentReason);
        EXPECT_FALSE (StateXml::checkDocument (foreign, std::strlen (foreign), error));
        EXPECT_EQ (StateXml::parseOuterElement (foreign, std::strlen (foreign), error), nullptr);
    }

    // A summary reads the outer element without the attributes it does not know.
    const char project[] = "<PLUGINSTATE zq='1' projectName='Night' zr='2'><InternalState/>";
    juce::String error;
    // PLUGINSTATE is not closed in this text. The call still succeeds, because a summary needs the
    // start tag and not the end of the document.
    const auto outer = StateXml::parseOuterElement (project, sizeof (project) - 1, error);
    ASSERT_NE (outer, nullptr) << error;
    EXPECT_EQ (outer->getNumAttributes(), 1);
    EXPECT_EQ (outer->getStringAttribute ("projectName"), "Night");
}

TEST (StateXml, NumbersAreWrittenAsTheFrameworkWritesThem)
{
    std::vector<double> values { 0.0, -0.0, 1.0, -1.0, 0.5, 0.1, 1.0 / 3.0, 2.0 / 3.0, 99.99999999999999, 1.5e-5,
                                 999999.9999999999, 123456.789, 3.0e-5, 1.0e-5, 1.0e6, 2147483647.5, 1e300, 5e-324, 1.0e-300,
                                 -2.5e-7, 1.0e22, 1.0e100, 12345678.0, 1.0e-6,
                                 std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                                 std::numeric_limits<double>::quiet_NaN(), 120.0, 44100.0, 0.7071067811865476 };
    // Each side of every boundary where the count of decimals or the notation changes, and of
    // whole numbers.
    for (double decade = 1.0e-6; decade <= 1.0e7; decade *= 10.0)
        for (const double edge : { decade, -decade, 2.0 * decade, 5.0 * decade })
            for (const double v : { std::nextafter (edge, 0.0), edge, std::nextafter (edge, 2.0 * edge) })
                values.push_back (v);
    // For 7.0 this adds the closest double below, the closest above and the negative of the one
    // below. They look whole when rounded but are not, so a loose test for whole numbers would be
    // caught.
    for (const double whole : { 1.0, 7.0, 100.0, 65536.0, 999999.0 })
        values.insert (values.end(), { std::nextafter (whole, 0.0), std::nextafter (whole, 1.0e9), -std::nextafter (whole, 0.0) });

    // The 20000 rounds add five values each, 100000 in all. The exponent range lets v run from
    // 1e-7 to 1e8, past both ends of the decades stepped through above.
    std::mt19937_64 random (7);
    std::uniform_real_distribution<double> exponent (-7.0, 8.0), unit (0.0, 1.0);
    for (int i = 0; i < 20000; ++i)
    {
        const double v = std::pow (10.0, exponent (random));
        values.push_back (unit (random) < 0.5 ? -v : v);
        values.push_back (std::round (v * 1000.0) / 1000.0); // few digits, as typed values have
        // Random bits read as a double can give any kind of value, including subnormals,
        // infinities and not-a-number. Copying the bytes is well defined, where reading them
        // through a cast pointer would not be.
        const auto bits = random();
        double anything;
        std::memcpy (&anything, &bits, sizeof (anything));
        values.push_back (anything);
        values.push_back ((double) (float) v); // a float stored in a tree
        values.push_back (std::pow (10.0, 600.0 * unit (random) - 300.0));
    }

    // Texts are compared, not numbers, so not-a-number can match itself. The assert stops at the
    // first mismatch and prints the value with 25 decimals, as its usual text is the thing in
    // doubt.
    for (const double v : values)
        ASSERT_EQ (StateXml::numberText (v), juce::var (v).toString()) << juce::String (v, 25);
}

TEST (StateXml, ADocumentAndABlobOfATreeAreTheFrameworksOwnWritingOfIt)
{
    auto tree = sessionLikeTree();
    // This branch mixes the kinds of value a tree can carry with empty and nested children. The
    // output is compared and not parsed back, so its names need not be ones that StateXml knows.
    juce::ValueTree kinds ("Kinds");
    kinds.setProperty ("int", -42, nullptr);
    kinds.setProperty ("int64", (juce::int64) 1 << 40, nullptr);
    kinds.setProperty ("flag", true, nullptr);
    kinds.setProperty ("number", 0.1, nullptr);
    kinds.setProperty ("tiny", 1.0e-9, nullptr);
    kinds.setProperty ("text", juce::String::fromUTF8 ("a \"quoted\" <tag> & caf\xc3\xa9\n"), nullptr);
    kinds.setProperty ("empty", juce::String(), nullptr);
    juce::String everyAscii;
    // Starts at 1 because a zero would end the string. The range takes in control characters,
    // quotes, angle brackets and the ampersand, so the escaping of each is compared with JUCE's.
    for (int c = 1; c < 128; ++c)
        everyAscii += juce::String::charToString ((juce::juce_wchar) c);
    kinds.setProperty ("ascii", everyAscii, nullptr);
    kinds.setProperty ("beyond", juce::String::fromUTF8 ("\xf0\x9f\x8e\xb5 \xe4\xb8\xad \xc3\xa9"), nullptr);
    kinds.setProperty ("notANumber", std::numeric_limits<double>::quiet_NaN(), nullptr);
    kinds.setProperty ("huge", -1.0e300, nullptr);
    // JUCE writes a binary property as base64 text. The zero at the front would cut the data short
    // if it were handled as a C string.
    const char bytes[] = { 0, 1, 2, 3, (char) 0xff };
    kinds.setProperty ("data", juce::MemoryBlock (bytes, sizeof (bytes)), nullptr);
    kinds.appendChild (juce::ValueTree ("Empty"), nullptr);
    juce::ValueTree deep ("Deep");
    deep.appendChild (juce::ValueTree ("Deeper").setProperty ("x", 2.5, nullptr), nullptr);
    kinds.appendChild (deep, nullptr);
    tree.appendChild (kinds, nullptr);

    const auto framework = tree.createXml();
    const auto ours = StateXml::createDocument (tree);
    ASSERT_NE (ours, nullptr);
    for (const auto& format : { juce::XmlElement::TextFormat(), juce::XmlElement::TextFormat().singleLine() })
        EXPECT_TRUE (ours->toString (format) == framework->toString (format)); // thousands of characters: not printed

    juce::MemoryBlock frameworkBlob, ourBlob, straightBlob;
    StateXml::writeBlob (*framework, frameworkBlob);
    StateXml::writeBlob (*ours, ourBlob);
    // This overload takes the tree itself, with no XmlElement handed in, and must still give the
    // same bytes as the other two blobs.
    StateXml::writeBlob (tree, straightBlob);
    EXPECT_TRUE (ourBlob == frameworkBlob);
    EXPECT_TRUE (straightBlob == frameworkBlob) << "written straight from the tree";
    EXPECT_EQ (StateXml::createDocument (juce::ValueTree()), nullptr);
}
