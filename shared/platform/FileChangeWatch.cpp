#include "shared/platform/FileChangeWatch.h"

#include <linux/magic.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

namespace
{
constexpr unsigned int watchedEvents = IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;

// Events after which the file's bytes, or the inode the watch is on, can no longer be trusted.
// The kernel adds the last three unasked: events were lost, or the watch itself went away.
constexpr unsigned int writeEvents = IN_MODIFY | IN_DELETE_SELF | IN_MOVE_SELF | IN_Q_OVERFLOW | IN_IGNORED | IN_UNMOUNT;

// The clock the kernel stamps file times with advances in ticks of a few milliseconds; a write
// stamps a time no earlier than this clock's.
long long coarseNowNanoseconds()
{
    timespec now {};
    ::clock_gettime (CLOCK_REALTIME_COARSE, &now);
    return (long long) now.tv_sec * 1000000000LL + now.tv_nsec;
}

// The kernel hears of writes made through this machine only: a network filesystem's other
// clients, or a user-space filesystem's server, write past it.
bool othersWritePastTheKernel (const juce::File& file)
{
    struct statfs info {};
    if (::statfs (file.getFullPathName().toRawUTF8(), &info) != 0)
        return true;
    switch ((unsigned long) info.f_type)
    {
        case NFS_SUPER_MAGIC:
        case SMB_SUPER_MAGIC:
        case CIFS_SUPER_MAGIC:
        case SMB2_SUPER_MAGIC:
        case FUSE_SUPER_MAGIC:
        case V9FS_MAGIC:
        case CEPH_SUPER_MAGIC:
        case AFS_SUPER_MAGIC:
        case AFS_FS_MAGIC:
        case CODA_SUPER_MAGIC: return true;
        default: return false;
    }
}
} // namespace

bool FileChangeWatch::State::isSameFileAs (const State& other) const noexcept
{
    return exists == other.exists && device == other.device && inode == other.inode;
}

bool FileChangeWatch::State::hasSameContentTimesAs (const State& other) const noexcept
{
    return size == other.size && modifiedSeconds == other.modifiedSeconds && modifiedNanoseconds == other.modifiedNanoseconds;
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
    return state;
}

FileChangeWatch::FileChangeWatch (const juce::File& watched, const std::function<bool()>& shouldStop)
    : file (watched), initial (stateOf (watched))
{
    if (! initial.exists)
        return;

    // Where the kernel does not see every write, or has no queue or watch to give (the user's
    // limit of either reached), the comparison serves.
    if (! othersWritePastTheKernel (file))
    {
        notifications = ::inotify_init1 (IN_NONBLOCK | IN_CLOEXEC);
        if (notifications >= 0 && ::inotify_add_watch (notifications, file.getFullPathName().toRawUTF8(), watchedEvents) < 0)
        {
            ::close (notifications);
            notifications = -1;
        }
    }

    // A tick lasts at most 10 ms (100 Hz kernels); a file that keeps changing for longer than
    // this is caught by its next change anyway.
    auto now = initial;
    for (int attempt = 0; attempt < 40 && now.exists; ++attempt)
    {
        if (coarseNowNanoseconds() > now.modifiedSeconds * 1000000000LL + now.modifiedNanoseconds
            || (shouldStop != nullptr && shouldStop()))
            break;
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
        now = stateOf (watched);
    }

    // What was written before now is what the reads will find; the watch may be on another inode
    // than the path named at first, though, when the file was replaced meanwhile.
    if (watchesWrites())
        takeEvents();
    now = stateOf (watched);
    changed = ! now.isSameFileAs (initial);
    initial = settled = now;
}

FileChangeWatch::~FileChangeWatch()
{
    if (notifications >= 0)
        ::close (notifications);
}

unsigned int FileChangeWatch::takeEvents()
{
    alignas (inotify_event) char buffer[4096];
    unsigned int events = 0;
    for (;;)
    {
        const auto got = ::read (notifications, buffer, sizeof (buffer));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return events;
        if (got <= 0)
            return events | IN_Q_OVERFLOW;
        for (ssize_t at = 0; at + (ssize_t) sizeof (inotify_event) <= got;)
        {
            inotify_event event {};
            std::memcpy (&event, buffer + at, sizeof (event));
            events |= event.mask;
            at += (ssize_t) (sizeof (inotify_event) + event.len);
        }
    }
}

bool FileChangeWatch::hasChanged()
{
    if (changed)
        return true;

    const auto events = watchesWrites() ? takeEvents() : 0u;
    const auto now = stateOf (file);
    if (! now.isSameFileAs (initial))
        changed = true;
    else if (! watchesWrites())
        changed = ! now.hasSameContentTimesAs (initial);
    else if ((events & writeEvents) != 0)
        changed = true;
    else
    {
        // A touch opens the file for writing, sets its times and closes it; a write through a
        // shared mapping is reported by nothing but the close. A close is a change only when the
        // content's time moved on since the last status change.
        if ((events & IN_ATTRIB) != 0)
            settled = now;
        changed = (events & IN_CLOSE_WRITE) != 0 && ! now.hasSameContentTimesAs (settled);
    }
    return changed;
}
