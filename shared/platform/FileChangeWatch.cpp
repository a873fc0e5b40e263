#include "shared/platform/FileChangeWatch.h"

#include <sys/stat.h>
#include <time.h>

#include <thread>

namespace
{
// The clock the kernel stamps file times with advances in ticks of a few milliseconds; a write
// stamps a time no earlier than this clock's.
long long coarseNowNanoseconds()
{
    timespec now {};
    ::clock_gettime (CLOCK_REALTIME_COARSE, &now);
    return (long long) now.tv_sec * 1000000000LL + now.tv_nsec;
}
} // namespace

bool FileChangeWatch::State::operator== (const State& other) const noexcept
{
    return exists == other.exists && device == other.device && inode == other.inode && size == other.size
        && modifiedSeconds == other.modifiedSeconds && modifiedNanoseconds == other.modifiedNanoseconds
        && statusSeconds == other.statusSeconds && statusNanoseconds == other.statusNanoseconds;
}

FileChangeWatch::State FileChangeWatch::stateOf (const juce::File& file)
{
    State state;
    struct stat info {};
    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return state;
    state.exists = true;
    state.device = (unsigned long long) info.st_dev;
    state.inode = (unsigned long long) info.st_ino;
    state.size = (long long) info.st_size;
    state.modifiedSeconds = (long long) info.st_mtim.tv_sec;
    state.modifiedNanoseconds = (long long) info.st_mtim.tv_nsec;
    state.statusSeconds = (long long) info.st_ctim.tv_sec;
    state.statusNanoseconds = (long long) info.st_ctim.tv_nsec;
    return state;
}

FileChangeWatch::FileChangeWatch (const juce::File& watched, const std::function<bool()>& shouldStop)
    : file (watched), initial (stateOf (watched))
{
    // A tick lasts at most 10 ms (100 Hz kernels); a file that keeps changing for longer than
    // this is caught by its next change anyway.
    for (int attempt = 0; attempt < 40 && initial.exists; ++attempt)
    {
        const auto lastChange = std::max (initial.modifiedSeconds * 1000000000LL + initial.modifiedNanoseconds,
                                          initial.statusSeconds * 1000000000LL + initial.statusNanoseconds);
        if (coarseNowNanoseconds() > lastChange || (shouldStop != nullptr && shouldStop()))
            break;
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
        initial = stateOf (watched);
    }
}

bool FileChangeWatch::hasChanged()
{
    if (! changed && ! (stateOf (file) == initial))
        changed = true;
    return changed;
}
