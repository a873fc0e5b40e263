#include "shared/platform/WholeFileWriter.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

bool WholeFileWriter::replace (const juce::File& target, const void* data, size_t size)
{
    // mkostemps picks a name no other writer holds, in this process or another; the leading dot
    // and the ".part" ending keep it out of every listing.
    auto pattern = target.getSiblingFile ("." + target.getFileName() + ".XXXXXX.part").getFullPathName().toStdString();
    const auto fd = ::mkostemps (pattern.data(), 5, O_CLOEXEC);
    if (fd < 0)
        return false;
    const auto temporary = juce::File (juce::String::fromUTF8 (pattern.c_str()));
    ::fchmod (fd, 0644);

    auto* bytes = static_cast<const char*> (data);
    auto left = size;
    while (left > 0)
    {
        const auto n = ::write (fd, bytes, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        bytes += n;
        left -= (size_t) n;
    }
    const auto written = left == 0 && ::fsync (fd) == 0;
    const auto closed = ::close (fd) == 0;
    if (written && closed && std::rename (temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0)
        return true;
    temporary.deleteFile();
    return false;
}

bool WholeFileWriter::replace (const juce::File& target, const juce::MemoryOutputStream& contents)
{
    return replace (target, contents.getData(), contents.getDataSize());
}
