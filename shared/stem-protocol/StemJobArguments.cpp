#include "shared/stem-protocol/StemJobArguments.h"

#include "shared/stem-protocol/StemProtocol.h"

namespace StemSeparation
{
namespace
{
juce::String valueOf (const juce::StringArray& arguments, const char* option)
{
    const int index = arguments.indexOf (option, false);
    return index >= 0 && index + 1 < arguments.size() ? arguments[index + 1] : juce::String();
}

bool readInt (const juce::String& text, std::int64_t low, std::int64_t high, std::int64_t& value)
{
    return StemProtocol::parseDecimal (text, value) && value >= low && value <= high;
}
} // namespace

juce::StringArray StemJobArguments::toArguments() const
{
    return { "--protocol",         juce::String (protocol),
             "--parent-pid",       juce::String (parentPid),
             "--model-xml",        modelXml.getFullPathName(),
             "--model-bin",        modelBin.getFullPathName(),
             "--threads",          juce::String (juce::jmax (threads, 1)),
             "--source-rate-bits", StemProtocol::rateToBits (sourceRate),
             "--source-channels",  juce::String (sourceChannels),
             "--source-frames",    juce::String (sourceFrames) };
}

std::int64_t StemJobArguments::stemFrames() const
{
    return StemProtocol::stemFrameCount (sourceFrames, sourceRate);
}

StemJobArguments::Outcome StemJobArguments::parse (const juce::StringArray& arguments, StemJobArguments& job)
{
    if (arguments.contains ("--version", false))
        return Outcome::versionAsked;

    std::int64_t number = 0;
    if (! StemProtocol::parseDecimal (valueOf (arguments, "--protocol"), number) || number != StemProtocol::version)
        return Outcome::wrongProtocol;
    job.protocol = StemProtocol::version;

    const auto xml = valueOf (arguments, "--model-xml");
    const auto bin = valueOf (arguments, "--model-bin");
    job.modelXml = juce::File::isAbsolutePath (xml) ? juce::File (xml) : juce::File();
    job.modelBin = juce::File::isAbsolutePath (bin) ? juce::File (bin) : juce::File();

    std::int64_t threads = 0, channels = 0, pid = 0;
    const bool numbersUsable = readInt (valueOf (arguments, "--threads"), 1, std::numeric_limits<int>::max(), threads)
                               && readInt (valueOf (arguments, "--source-channels"), 1, 2, channels)
                               && readInt (valueOf (arguments, "--source-frames"), 2, StemProtocol::maxFrames, job.sourceFrames)
                               && readInt (valueOf (arguments, "--parent-pid"), 1, std::numeric_limits<std::int64_t>::max(), pid);
    job.threads = static_cast<int> (threads);
    job.sourceChannels = static_cast<int> (channels);
    job.parentPid = pid;
    job.sourceRate = StemProtocol::rateFromBits (valueOf (arguments, "--source-rate-bits"));

    // The stem length is bounded as the peer bounds it, so no size computed from it can
    // overflow, whatever rate the command line gives.
    const bool rateUsable = job.sourceRate > 0.0;
    const auto stems = rateUsable ? job.stemFrames() : -1;
    const bool usable = numbersUsable && rateUsable && stems >= 2 && stems <= StemProtocol::maxFrames
                        && job.modelXml.existsAsFile()
                        && job.modelBin.existsAsFile();
    return usable ? Outcome::usable : Outcome::unusable;
}
} // namespace StemSeparation
