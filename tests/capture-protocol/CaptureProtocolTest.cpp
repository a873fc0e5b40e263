/*
 * Checks that capture messages survive encoding and decoding, that malformed bytes decode to an
 * invalid tree, and that the rendezvous file carries a port and a token. Trees made with
 * makeCaptureMessage go through the codec, whole by roundTrip or with their bytes altered in
 * between, while handMade supplies byte runs that are written out by hand. Icon sizes, tokens and
 * error codes are checked directly, without the codec. The rendezvous tests parse plain texts
 * first, then write and read a real file below a temporary folder.
 */
#include "shared/capture-protocol/CaptureProtocol.h"
#include "shared/capture-protocol/CaptureRendezvous.h"
#include "support/InjectedAllocationFailure.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <chrono>

namespace
{
namespace ids = KorvoCaptureIpc::ids;
using KorvoCaptureIpc::decodeCaptureMessage;
using KorvoCaptureIpc::encodeCaptureMessage;
using KorvoCaptureIpc::makeCaptureMessage;

juce::ValueTree roundTrip (const juce::ValueTree& tree)
{
    const auto bytes = encodeCaptureMessage (tree);
    return decodeCaptureMessage (bytes.getData(), bytes.getSize());
}

// Bytes of a tree header written by hand: type, then a property count, as the stream format has it.
juce::MemoryBlock handMade (std::initializer_list<std::uint8_t> bytes)
{
    juce::MemoryBlock block;
    for (auto b : bytes)
        block.append (&b, 1);
    return block;
}

TEST (CaptureProtocol, EveryMessageOfBothDirectionsSurvivesTheWireWithItsVersion)
{
    std::vector<juce::ValueTree> messages;
    auto add = [&messages] (const juce::Identifier& type, std::initializer_list<std::pair<juce::Identifier, juce::var>> props) {
        auto m = makeCaptureMessage (type);
        for (const auto& [name, value] : props)
            m.setProperty (name, value, nullptr);
        // ValueTree is a handle to shared data: the stored and the returned tree are the same, so
        // the children appended to list further down are part of the message that is sent round.
        messages.push_back (m);
        return m;
    };
    add (ids::hello, { { ids::authToken, "0123456789abcdef0123456789abcdef" }, { ids::hostProcessId, 4242 } });
    add (ids::listProcesses, {});
    add (ids::requestProcessIcon, { { ids::processIdentifier, "firefox-esr" } });
    add (ids::selectProcess, { { ids::processIdentifier, "pacat" } });
    add (ids::deselectProcess, {});
    add (ids::sharedMemoryMapped, { { ids::sharedMemoryRole, 0 } });
    add (ids::shutdownSession, {});
    add (ids::helloOk, { { ids::sessionId, "ffffffffffffffffffffffffffffffff" }, { ids::captureAuthorization, 1 } });
    add (ids::sharedMemoryReady, { { ids::sharedMemoryRole, 0 }, { ids::sharedMemoryName, "/kvb.0123456789abcdef01234567" }, { ids::sharedMemoryBytes, 4194752 } });
    auto list = add (ids::processList, {});
    for (int i = 0; i < 3; ++i)
    {
        juce::ValueTree child (ids::process);
        child.setProperty (ids::processIdentifier, "app" + juce::String (i), nullptr);
        child.setProperty (ids::processDisplayName, juce::String (juce::CharPointer_UTF8 ("Spieler \xc3\xa4")), nullptr);
        child.setProperty (ids::processPid, 100 + i, nullptr);
        child.setProperty (ids::processIsProducingAudio, i == 0, nullptr);
        list.appendChild (child, nullptr);
    }
    const std::uint8_t pixels[16] = { 1, 2, 3, 4 };
    add (ids::processIcon, { { ids::processIdentifier, "x" }, { ids::processIconWidth, 2 }, { ids::processIconHeight, 2 },
                             { ids::processIconPixels, juce::var (pixels, sizeof (pixels)) } });
    add (ids::captureState, { { ids::isTargetSelected, true }, { ids::processIdentifier, "pacat" }, { ids::captureAuthorization, 1 },
                              { ids::targetSampleRate, 48000.0 }, { ids::targetChannelCount, 2 } });
    add (ids::errorReport, { { ids::errorCode, 13 }, { ids::errorMessage, "tapCreate failed, status (5, 0x00000005)" } });
    add (ids::targetProcess, { { ids::processIdentifier, "pacat" }, { ids::processDisplayName, "Korvo Test Tone" }, { ids::processPid, 0 } });

    for (const auto& m : messages)
    {
        SCOPED_TRACE (m.getType().toString().toStdString());
        // Looked at before the trip, which proves that makeCaptureMessage puts it in; the
        // equivalence check below then covers it on the wire.
        EXPECT_EQ ((int) m.getProperty (ids::protocolVersion), 3);
        const auto back = roundTrip (m);
        ASSERT_TRUE (back.isValid());
        EXPECT_TRUE (back.isEquivalentTo (m));
    }
}

// The codes travel as plain integers in an error report, so the numbers are written out here:
// inserting or reordering an enumerator would otherwise change their meaning for the other side.
// The table has no 2, 10 or 11.
TEST (CaptureProtocol, ErrorCodesKeepTheirWireValues)
{
    using E = KorvoCaptureIpc::CaptureError;
    const std::pair<E, int> table[] = { { E::none, 0 }, { E::companionMissing, 1 }, { E::companionTimeout, 3 }, { E::protocolMismatch, 4 },
                                        { E::sharedMemoryFailed, 5 }, { E::connectionLost, 6 }, { E::companionNotAnswering, 7 }, { E::writeFailed, 8 },
                                        { E::formatChanged, 9 }, { E::captureDenied, 12 }, { E::tapStartFailed, 13 },
                                        { E::targetNotFound, 14 }, { E::noSources, 15 }, { E::emptyTake, 16 } };
    for (const auto& [code, value] : table)
        EXPECT_EQ ((int) code, value);
}

// The child makes the cuts fall into nested data too, not just into the root's properties. Each
// length from zero to one byte short is tried, and the whole message last as proof that the
// refusals come from the cut.
TEST (CaptureProtocol, EveryTruncationOfAValidMessageIsRefused)
{
    auto list = makeCaptureMessage (ids::processList);
    juce::ValueTree child (ids::process);
    child.setProperty (ids::processIdentifier, "pacat", nullptr);
    child.setProperty (ids::processPid, 77, nullptr);
    list.appendChild (child, nullptr);
    const auto bytes = encodeCaptureMessage (list);
    for (size_t n = 0; n < bytes.getSize(); ++n)
        EXPECT_FALSE (decodeCaptureMessage (bytes.getData(), n).isValid()) << n;
    EXPECT_TRUE (decodeCaptureMessage (bytes.getData(), bytes.getSize()).isValid());

    // The decoder has to use up the bytes exactly: one byte after a complete tree spoils it.
    auto longer = bytes;
    longer.append ("x", 1);
    EXPECT_FALSE (decodeCaptureMessage (longer.getData(), longer.getSize()).isValid()) << "trailing bytes";
}

TEST (CaptureProtocol, AbsurdDeclaredCountsAndLengthsAreRefusedWithoutAllocating)
{
    // 'p' '\0', then compressed integers: 0x84 = four bytes follow (little-endian).
    const juce::MemoryBlock cases[] = {
        handMade ({ 'p', 0, 0, 0x84, 0xff, 0xff, 0xff, 0x7f }),                        // 2^31 - 1 children
        handMade ({ 'p', 0, 0x84, 0xff, 0xff, 0xff, 0x7f }),                            // 2^31 - 1 properties
        handMade ({ 'p', 0, 0x01, 0x05, 'n', 0, 0x84, 0xff, 0xff, 0xff, 0x7f, 8 }),      // five props but bytes for one
        handMade ({ 'p', 0, 1, 'n', 0, 0x84, 0xff, 0xff, 0xff, 0x7f, 8, 0, 0 }),         // a binary value of 2 GiB
        handMade ({ 'p', 0, 1, 'n', 0, 0x84, 0xff, 0xff, 0xff, 0x7f, 5, 'a', 0, 0 }),    // a text of 2 GiB
        handMade ({ 'p', 0, 1, 'n', 0, 2, 7, 0x84, 0xff, 0xff, 0xff, 0x7f, 0 }),         // an array of 2^31 - 1 items
        handMade ({ 'p', 0, 1, 'n', 0, 3, 1, 0, 0, 0 }),                                 // an int missing a byte
        handMade ({ 'p', 0, 0x85, 1, 1, 1, 1, 1 }),                                      // a count of five bytes
        handMade ({ 'p', 0, 0x81, 0xff, 0 }),                                            // a negative property count
        handMade ({ 0, 0, 0 }),                                                          // an empty type
        handMade ({ 'p', 0, 1, 0, 1, 2, 0 }),                                            // an empty property name
        handMade ({ 'p', 'p', 'p' }),                                                    // a type never ended
    };
    // Three separate demands on each case: a decoder that refuses in the end still fails when it
    // first made a large request or took too long. The counter is new for each case, so a request
    // is blamed on the right one.
    for (size_t i = 0; i < std::size (cases); ++i)
    {
        // Counts, refuses nothing: a decoder that believed a declared size asks for it here.
        korvo::test::InjectedAllocationFailure memory (1024 * 1024, std::numeric_limits<int>::max());
        const auto started = std::chrono::steady_clock::now();
        EXPECT_FALSE (decodeCaptureMessage (cases[i].getData(), cases[i].getSize()).isValid()) << "case " << i;
        EXPECT_EQ (memory.largeRequests(), 0) << "case " << i;
        // Only a decoder that walks a declared count of two thousand million takes this long.
        EXPECT_LT (std::chrono::steady_clock::now() - started, std::chrono::seconds (20)) << "case " << i;
    }
}

TEST (CaptureProtocol, APropertyNamedTwiceInOneTreeIsRefused)
{
    // 'p', one or two properties "n" holding an empty binary value (one byte: the binary marker),
    // no children. The framework never writes a name twice, and reading one makes it compare the
    // two values.
    const auto once = handMade ({ 'p', 0, 1, 1, 'n', 0, 1, 1, 8, 0 });
    // The same name twice under a count of two, otherwise well formed. The bytes of apart have the
    // same length and differ in one letter, m for n, so that a refusal here can only be due to the
    // name.
    const auto twice = handMade ({ 'p', 0, 1, 2, 'n', 0, 1, 1, 8, 'n', 0, 1, 1, 8, 0 });
    const auto apart = handMade ({ 'p', 0, 1, 2, 'n', 0, 1, 1, 8, 'm', 0, 1, 1, 8, 0 });
    EXPECT_TRUE (decodeCaptureMessage (once.getData(), once.getSize()).hasProperty ("n"));
    EXPECT_FALSE (decodeCaptureMessage (twice.getData(), twice.getSize()).isValid());
    EXPECT_EQ (decodeCaptureMessage (apart.getData(), apart.getSize()).getNumProperties(), 2);
}

TEST (CaptureProtocol, TreesDeeperOrWiderThanTheLimitsAreRefused)
{
    auto deep = makeCaptureMessage (ids::processList);
    auto at = deep;
    // The handle moves down to the child just added, which still belongs to deep: the chain ends
    // up with maxTreeDepth + 1 levels below the root.
    for (int i = 0; i < KorvoCaptureIpc::maxTreeDepth + 1; ++i)
    {
        juce::ValueTree child (ids::process);
        at.appendChild (child, nullptr);
        at = child;
    }
    EXPECT_FALSE (roundTrip (deep).isValid());

    auto wide = makeCaptureMessage (ids::processList);
    for (int i = 0; i < KorvoCaptureIpc::maxTreeChildren + 1; ++i)
        wide.appendChild (juce::ValueTree (ids::process), nullptr);
    EXPECT_FALSE (roundTrip (wide).isValid());

    // The limit itself is allowed, which pins the comparison at both sides of the edge.
    auto atLimit = makeCaptureMessage (ids::processList);
    for (int i = 0; i < KorvoCaptureIpc::maxTreeChildren; ++i)
        atLimit.appendChild (juce::ValueTree (ids::process), nullptr);
    EXPECT_EQ (roundTrip (atLimit).getNumChildren(), KorvoCaptureIpc::maxTreeChildren);
}

// Names and texts become the framework's text, which assumes UTF-8: a message whose type, a
// property's name or a text value is not UTF-8 is refused; binary values may hold any byte.
TEST (CaptureProtocol, NamesAndTextsThatAreNotUtf8AreRefused)
{
    auto message = makeCaptureMessage (ids::processIcon);
    message.setProperty (ids::processDisplayName, juce::String::fromUTF8 ("Caf\xc3\xa9 \xe2\x99\xab"), nullptr);
    // The length is given because the third byte is zero. As text these bytes would be refused, as
    // binary they must pass.
    message.setProperty (ids::processIconPixels, juce::var (juce::MemoryBlock ("\xff\xfe\x00\xc3", 4)), nullptr);
    const auto good = encodeCaptureMessage (message);
    ASSERT_TRUE (decodeCaptureMessage (good.getData(), good.getSize()).isEquivalentTo (message));

    // Each mutant puts a stray continuation byte or a cut sequence where text is.
    const auto replaced = [&good] (const char* text, const std::string& bytes) {
        auto block = good;
        auto* b = static_cast<char*> (block.getData());
        // Finds the first occurrence. The type stands before the properties, so searching for it
        // hits the type and not a later property name that begins with the same letters.
        const auto* at = std::search (b, b + block.getSize(), text, text + std::strlen (text));
        EXPECT_NE (at, b + block.getSize()) << text;
        // The replacement is as long as the text, so no length or position in the message changes
        // and only the encoding is wrong: "Caf" and its mutant are three bytes each.
        std::memcpy (const_cast<char*> (at), bytes.data(), bytes.size());
        return block;
    };
    // 0x80 cannot begin a character, 0xc3 lacks its second byte because the name's zero follows,
    // and 0xff occurs nowhere in UTF-8.
    for (const auto& [what, block] : { std::pair { "type", replaced ("processIcon", "\x80rocessIcon") },
                                       std::pair { "property name", replaced ("processDisplayName", "processDisplayNam\xc3") },
                                       std::pair { "text value", replaced ("Caf", "Ca\xff") } })
        EXPECT_FALSE (decodeCaptureMessage (block.getData(), block.getSize()).isValid()) << what;
}

TEST (CaptureProtocol, IconSizesAreCheckedWithoutOverflow)
{
    struct Case
    {
        int width, height;
        size_t bytes;
        bool usable;
    };
    // Four bytes a pixel: 32 x 32 needs 4096, and 4095 is one short. 257 x 1 has the right 1028
    // bytes but a side beyond 256. The large sizes would wrap in 32 bits: 0x7fffffff squared
    // becomes 1, times four is 4, exactly the payload given; 46341 squared is 2147488281, just
    // over the largest int.
    const Case cases[] = {
        { 32, 32, 4096, true },  { 32, 32, 4095, false }, { 0, 0, 0, false },          { -1, 32, 4096, false },
        { 256, 256, 262144, true }, { 257, 1, 1028, false }, { 65536, 65536, 16, false }, { 0x7fffffff, 0x7fffffff, 4, false },
        { 46341, 46341, 64, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (KorvoCaptureIpc::iconPayloadUsable (c.width, c.height, c.bytes), c.usable) << c.width << "x" << c.height;
}

TEST (CaptureProtocol, TokensMatchOnlyExactly)
{
    const juce::String token = "0123456789abcdef0123456789abcdef";
    EXPECT_TRUE (KorvoCaptureIpc::tokensMatch (token, token));
    // Wrong in turn by the case of the last letter, one missing, all missing, one too many, and
    // the first character.
    for (const juce::String other : { "0123456789abcdef0123456789abcdeF", "0123456789abcdef0123456789abcde", "",
                                      "0123456789abcdef0123456789abcdef0", "x123456789abcdef0123456789abcdef" })
        EXPECT_FALSE (KorvoCaptureIpc::tokensMatch (token, other)) << other;
    // Equal, and still no match: a token that was never set must not open a session.
    EXPECT_FALSE (KorvoCaptureIpc::tokensMatch ({}, {}));
}

TEST (CaptureProtocol, RandomTokensAreLowercaseHexAndFresh)
{
    // The argument counts digits, not bytes. With 32 random hex digits, 128 bits, two equal
    // results by chance are practically impossible.
    const auto a = KorvoCaptureIpc::makeRandomHexToken (32), b = KorvoCaptureIpc::makeRandomHexToken (32);
    EXPECT_EQ (a.length(), 32);
    EXPECT_TRUE (a.containsOnly ("0123456789abcdef"));
    EXPECT_NE (a, b);
    EXPECT_EQ (KorvoCaptureIpc::makeRandomHexToken (24).length(), 24);
}

TEST (CaptureRendezvous, ParsesOnlyAPortAndAToken)
{
    struct Case
    {
        const char* text;
        bool ok;
        int port;
        const char* token;
    };
    // The three line endings count alike and the last may be absent. The port is read up to the
    // first character that is no digit, so "80x" gives 80 and "x1" gives 0, which is refused like
    // a port above 65535. A token is trimmed, and one of blanks alone is refused.
    const Case cases[] = {
        { "4321\r\nabcdef\r\n", true, 4321, "abcdef" }, { "4321\nabcdef", true, 4321, "abcdef" },
        { "4321\rabcdef\r", true, 4321, "abcdef" },     { "80x\r\n  tok  \r\n", true, 80, "tok" },
        { "4321\r\n", false, 0, "" },                   { "0\r\nabcdef\r\n", false, 0, "" },
        { "x1\r\nabcdef\r\n", false, 0, "" },           { "4321\r\n   \r\n", false, 0, "" },
        { "70000\r\nabcdef\r\n", false, 0, "" },        { "", false, 0, "" },
    };
    for (const auto& c : cases)
    {
        int port = -1;
        juce::String token;
        EXPECT_EQ (CaptureRendezvous::parse (c.text, port, token), c.ok) << c.text;
        if (c.ok)
        {
            EXPECT_EQ (port, c.port);
            EXPECT_EQ (token, juce::String (c.token));
        }
    }
}

TEST (CaptureRendezvous, IsWrittenPrivatelyAndReadBack)
{
    // Only picks an unused name; the folder is made by the next line. The folder below it is left
    // for write() to create.
    const auto root = juce::File::createTempFile ("rendezvous");
    root.createDirectory();
    const auto file = root.getChildFile ("Korvo Audio Capture").getChildFile ("rendezvous");
    juce::String error;
    ASSERT_TRUE (CaptureRendezvous::write (file, 5555, "feedface", error)) << error;
    ASSERT_TRUE (CaptureRendezvous::write (file, 5556, "cafebabe", error)) << error;

    struct stat st {};
    ASSERT_EQ (::stat (file.getParentDirectory().getFullPathName().toRawUTF8(), &st), 0);
    // The mask leaves just the permission bits. Folder and file admit the owner only, since the
    // file holds the token.
    EXPECT_EQ (st.st_mode & 0777, 0700u);
    ASSERT_EQ (::stat (file.getFullPathName().toRawUTF8(), &st), 0);
    EXPECT_EQ (st.st_mode & 0777, 0600u);
    EXPECT_EQ (file.loadFileAsString(), "5556\r\ncafebabe\r\n");

    int port = 0;
    juce::String token;
    ASSERT_TRUE (CaptureRendezvous::read (file, port, token));
    EXPECT_EQ (port, 5556);
    EXPECT_EQ (token, "cafebabe");

    // A folder or a link where the file should be is no companion.
    const auto link = file.getSiblingFile ("linked");
    // The link leads to the valid file just read, so its refusal is due to the link and not to the
    // content.
    ASSERT_EQ (::symlink (file.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
    EXPECT_FALSE (CaptureRendezvous::read (link, port, token));
    EXPECT_FALSE (CaptureRendezvous::read (file.getParentDirectory(), port, token));
    root.deleteRecursively();
}
} // namespace
