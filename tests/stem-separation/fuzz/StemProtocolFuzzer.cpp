// libFuzzer target for the stem protocol's texts. The first byte picks the door:
//   0: the stem program's output as the plug-in reads it, arriving in pieces of any size: every
//      message taken is a list of words, and what is left is at most one unfinished line;
//   1: the stem program's command line (arguments split at zero bytes): an accepted job is
//      within every bound, and its arguments read back the same;
//   2: a number as either side writes it.

#include "shared/ipc/WellFormedUtf8.h"
#include "shared/stem-protocol/StemJobArguments.h"
#include "shared/stem-protocol/StemProtocol.h"
#include "support/FuzzSupport.h"

#include <cstring>
#include <string>

namespace
{
using namespace StemSeparation;

// The texts both sides hand each other are UTF-8 (the protocol reader makes sure of it for what
// it takes in); the framework's text class assumes as much, so bytes that are not keep their
// ASCII only, as the protocol reader does.
juce::String textOf (const char* bytes, std::size_t size)
{
    std::string text (bytes, size);
    if (! isWellFormedUtf8Text (text.data(), text.size()))
        for (auto& c : text)
            if (static_cast<unsigned char> (c) >= 0x80)
                c = '?';
    return juce::String::fromUTF8 (text.data(), (int) text.size());
}

void readProgramOutput (const std::uint8_t* data, std::size_t size)
{
    std::string received;
    std::size_t at = 0;
    while (at < size)
    {
        // Each piece's length comes from the input too, as reads of a pipe cut anywhere.
        const auto piece = std::min<std::size_t> (size - at, 1 + (data[at] % 97));
        received.append (reinterpret_cast<const char*> (data + at), piece);
        at += piece;

        juce::StringArray tokens;
        while (StemProtocol::takeMessage (received, tokens))
        {
            if (tokens.isEmpty())
                korvo::test::fuzzFailure ("a message without words");
            for (const auto& token : tokens)
                if (token.isEmpty() || token.containsAnyOf (" \n"))
                    korvo::test::fuzzFailure ("a word holds a separator");
        }
        if (received.find ('\n') != std::string::npos)
            korvo::test::fuzzFailure ("a whole line was left behind");
    }
}

void readCommandLine (const std::uint8_t* data, std::size_t size)
{
    juce::StringArray arguments;
    std::string current;
    for (std::size_t i = 0; i < size; ++i)
    {
        if (data[i] == 0)
        {
            arguments.add (textOf (current.data(), current.size()));
            current.clear();
        }
        else
        {
            current += (char) data[i];
        }
    }
    arguments.add (textOf (current.data(), current.size()));

    StemJobArguments job;
    if (StemJobArguments::parse (arguments, job) != StemJobArguments::Outcome::usable)
        return;
    const auto stems = job.stemFrames();
    if (job.threads < 1 || job.sourceChannels < 1 || job.sourceChannels > 2 || job.sourceFrames < 2
        || job.sourceFrames > StemProtocol::maxFrames || stems < 2 || stems > StemProtocol::maxFrames
        || job.jobId.isNotEmpty() || job.parentPid < 1)
        korvo::test::fuzzFailure ("an accepted job breaks a bound");

    StemJobArguments again;
    if (StemJobArguments::parse (job.toArguments(), again) != StemJobArguments::Outcome::usable
        || again.sourceFrames != job.sourceFrames || again.sourceChannels != job.sourceChannels || again.threads != job.threads
        || ! (again.sourceRate == job.sourceRate))
        korvo::test::fuzzFailure ("an accepted job read back differently");
}

void readNumber (const std::uint8_t* data, std::size_t size)
{
    const auto text = textOf (reinterpret_cast<const char*> (data), size);
    std::int64_t value = 0;
    if (StemProtocol::parseDecimal (text, value))
    {
        std::int64_t again = 0;
        if (! StemProtocol::parseDecimal (juce::String (value), again) || again != value)
            korvo::test::fuzzFailure ("a decimal read back differently");
    }
    const auto rate = StemProtocol::rateFromBits (text);
    const auto back = StemProtocol::rateFromBits (StemProtocol::rateToBits (rate));
    if (std::memcmp (&rate, &back, sizeof (rate)) != 0)
        korvo::test::fuzzFailure ("a rate's bits read back differently");
}

juce::MemoryBlock joined (const juce::StringArray& arguments)
{
    juce::MemoryBlock bytes;
    for (int i = 0; i < arguments.size(); ++i)
    {
        if (i > 0)
            bytes.append ("\0", 1);
        bytes.append (arguments[i].toRawUTF8(), arguments[i].getNumBytesAsUTF8());
    }
    return bytes;
}

korvo::test::FuzzSeeds makeSeeds()
{
    using korvo::test::seedOf;
    using korvo::test::withSelector;
    korvo::test::FuzzSeeds seeds;
    std::string output;
    for (const auto* message : { "hello 1", "queued", "ready", "mapped", "consumed", "progress 12", "progress 98", "done" })
        output += StemProtocol::lineFor (message).toStdString();
    output += "noise without the prefix\n";
    output += StemProtocol::lineFor ("error the model could not be loaded: /opt/Korvo Sampler/ML").toStdString();
    seeds["program-output"] = withSelector (0, seedOf (output));

    StemJobArguments job;
    job.parentPid = 4242;
    job.modelXml = juce::File ("/proc/self/status");
    job.modelBin = juce::File ("/proc/self/status");
    job.threads = 4;
    job.sourceRate = 48000.0;
    job.sourceChannels = 2;
    job.sourceFrames = 480000;
    seeds["command-line"] = withSelector (1, joined (job.toArguments()));
    seeds["numbers"] = withSelector (2, seedOf ("-9223372036854775807"));
    // A path holding an overlong sequence, which the framework's own check lets through.
    auto overlong = job.toArguments();
    overlong.set (overlong.indexOf ("--model-xml") + 1, "/../~55../x@@@y");
    auto overlongBytes = joined (overlong);
    auto* bytes = static_cast<char*> (overlongBytes.getData());
    const auto at = std::string (bytes, overlongBytes.getSize()).find ("@@@");
    bytes[at] = '\xe0';
    bytes[at + 1] = '\x92';
    bytes[at + 2] = '\x90';
    seeds["command-line-overlong"] = withSelector (1, overlongBytes);
    return seeds;
}
} // namespace

KORVO_FUZZ_SEEDS (makeSeeds)

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size < 1 || size > (1u << 16))
        return 0;
    switch (data[0] % 3)
    {
        case 0: readProgramOutput (data + 1, size - 1); break;
        case 1: readCommandLine (data + 1, size - 1); break;
        default: readNumber (data + 1, size - 1); break;
    }
    return 0;
}
