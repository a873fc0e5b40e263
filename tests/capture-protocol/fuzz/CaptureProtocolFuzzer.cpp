// libFuzzer target for the capture protocol, at what each side takes from the other. The first
// byte picks the door:
//   0: the byte stream of a connection, as the plug-in reads the companion's frames and the
//      companion the plug-in's (both through the same framed reader over a real socket);
//   1: one frame's payload, which must decode into a tree within the limits that encodes and
//      decodes again to a tree of the same shape;
//   2: a ring section as the plug-in maps it: an accepted header is read, and its frames copied,
//      within the mapped bytes alone.

#include "shared/capture-protocol/CaptureConnection.h"
#include "shared/capture-protocol/CaptureProtocol.h"
#include "shared/capture-protocol/CaptureRingHeader.h"
#include "support/CaptureFuzzMessages.h"
#include "support/FuzzSupport.h"

#include <juce_events/juce_events.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace
{
using namespace KorvoCaptureIpc;

void checkLimits (const juce::ValueTree& tree, int depth)
{
    if (depth > maxTreeDepth || tree.getNumChildren() > maxTreeChildren || tree.getNumProperties() > maxTreeProperties)
        korvo::test::fuzzFailure ("a decoded tree breaks the limits");
    for (const auto& child : tree)
        checkLimits (child, depth + 1);
}

// The same shape: types, property names and children. Values may read back as equal values of
// another kind (a NaN is never equal to itself), so they are not compared.
bool sameShape (const juce::ValueTree& a, const juce::ValueTree& b)
{
    if (a.getType() != b.getType() || a.getNumProperties() != b.getNumProperties() || a.getNumChildren() != b.getNumChildren())
        return false;
    for (int i = 0; i < a.getNumProperties(); ++i)
        if (! b.hasProperty (a.getPropertyName (i)))
            return false;
    for (int i = 0; i < a.getNumChildren(); ++i)
        if (! sameShape (a.getChild (i), b.getChild (i)))
            return false;
    return true;
}

void checkDecodedMessage (const juce::ValueTree& message)
{
    if (! message.isValid())
        return;
    checkLimits (message, 1);
    const auto again = encodeCaptureMessage (message);
    const auto second = decodeCaptureMessage (again.getData(), again.getSize());
    if (! sameShape (second, message))
        korvo::test::fuzzFailure ("a decoded message changed shape on a second round trip:",
                                  message.toXmlString() + "\nbecame\n" + second.toXmlString());
}

void readAsConnection (const std::uint8_t* data, std::size_t size)
{
    int ends[2] {};
    if (::socketpair (AF_UNIX, SOCK_STREAM, 0, ends) != 0)
        korvo::test::fuzzFailure ("no socket pair");
    // Inputs are small enough for the socket's buffer, so the write never waits for the reader.
    if (size > 0 && ::write (ends[0], data, size) != (ssize_t) size)
        korvo::test::fuzzFailure ("the input did not fit the socket");
    ::shutdown (ends[0], SHUT_WR);

    CaptureConnection connection;
    bool lost = false;
    connection.onMessage = [] (const juce::ValueTree& message) { checkDecodedMessage (message); };
    connection.onLost = [&lost] { lost = true; };
    connection.adopt (ends[1]);
    for (int turns = 0; ! lost && turns < 5000; ++turns)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    if (! lost)
        korvo::test::fuzzFailure ("the reader did not end at the end of its input");
    connection.disconnect();
    ::close (ends[0]);
}

void readAsRingSection (const std::uint8_t* data, std::size_t size)
{
    // 8-byte aligned, as a mapping is.
    if (size < ringHeaderBytes)
        return;
    std::vector<std::uint64_t> section ((size + 7) / 8);
    std::memcpy (section.data(), data, size);
    if (! ringHeaderAcceptable (section.data(), size))
        return;

    const auto* header = reinterpret_cast<const CaptureRingHeader*> (section.data());
    std::uint64_t totalFrames = 0, lastBlockMs = 0;
    juce::ignoreUnused (readRingStatistics (header, totalFrames, lastBlockMs, 4));
    const auto capacity = ringLoad (header->capacityFrames);
    const auto channels = ringLoad (header->channelCount);
    const auto r = ringLoad (header->readIndex);
    const auto frames = std::min (capacity, ringLoad (header->writeIndex) - r);
    // The plug-in copies only when the ring holds frames.
    if (frames == 0)
        return;
    std::vector<float> out ((size_t) frames * channels);
    copyRingFrames (header, r, frames, out.data());
}

juce::MemoryBlock frameOf (const juce::ValueTree& message)
{
    const auto payload = encodeCaptureMessage (message);
    juce::MemoryOutputStream frame;
    frame.writeInt ((int) frameMagic);
    frame.writeInt ((int) payload.getSize());
    frame.write (payload.getData(), payload.getSize());
    return frame.getMemoryBlock();
}

korvo::test::FuzzSeeds makeSeeds()
{
    using korvo::test::withSelector;
    auto hello = makeCaptureMessage (ids::hello);
    hello.setProperty (ids::authToken, "0123456789abcdef0123456789abcdef", nullptr);
    hello.setProperty (ids::hostProcessId, 4242, nullptr);

    const auto list = korvo::test::captureProcessList (3);

    auto icon = makeCaptureMessage (ids::processIcon);
    icon.setProperty (ids::processIdentifier, "app-1", nullptr);
    icon.setProperty (ids::processIconWidth, 2, nullptr);
    icon.setProperty (ids::processIconHeight, 2, nullptr);
    icon.setProperty (ids::processIconPixels, juce::var (juce::MemoryBlock (16, true)), nullptr);

    auto ready = makeCaptureMessage (ids::sharedMemoryReady);
    ready.setProperty (ids::sharedMemoryName, "/korvo.capture.test", nullptr);
    ready.setProperty (ids::sharedMemoryBytes, (juce::int64) ringSectionBytes(), nullptr);

    korvo::test::FuzzSeeds seeds;
    juce::MemoryBlock stream;
    for (const auto& message : { hello, list, icon, ready })
        stream.append (frameOf (message).getData(), frameOf (message).getSize());
    seeds["stream"] = withSelector (0, stream);
    seeds["payload-list"] = withSelector (1, encodeCaptureMessage (list));
    seeds["payload-icon"] = withSelector (1, encodeCaptureMessage (icon));

    // A small ring: 16 frames of two channels, some written, some read.
    std::vector<std::uint8_t> ring (ringHeaderBytes + 16 * ringChannels * 4, 0);
    initialiseRing (ring.data(), 16);
    auto* header = reinterpret_cast<CaptureRingHeader*> (ring.data());
    ringStore (header->writeIndex, 12);
    ringStore (header->readIndex, 5);
    seeds["ring"] = withSelector (2, juce::MemoryBlock (ring.data(), ring.size()));
    return seeds;
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv)
{
    juce::MessageManager::getInstance();
    korvo::test::writeFuzzSeeds (*argc, *argv, makeSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size < 1 || size > (1u << 16))
        return 0;
    switch (data[0] % 3)
    {
        case 0: readAsConnection (data + 1, size - 1); break;
        case 1: checkDecodedMessage (decodeCaptureMessage (data + 1, size - 1)); break;
        default: readAsRingSection (data + 1, size - 1); break;
    }
    return 0;
}
