#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// Tells whether a file has been written to, cut or replaced, or moved or removed from its path,
// since the watch began. The kernel reports the writes (inotify), so a change of metadata alone
// (its times, permissions, links or extended attributes) is none. Where the kernel cannot watch
// the file, or sees only this machine's writes to it (network and user-space filesystems), the
// watch compares the file's size and modification time instead, and there a touch is a change.
class FileChangeWatch
{
public:
    // Arms the watch; anything that reads the file reads it afterwards. When the file's content
    // changed within the current tick of the kernel's clock, waits (a few milliseconds at most,
    // or until shouldStop says so) for the tick to end, so that a later write stamps a later time.
    FileChangeWatch (const juce::File& file, const std::function<bool()>& shouldStop);
    ~FileChangeWatch();

    // Whether the file changed since the watch began; once true, stays true. A file its path no
    // longer names (deleted, moved away, another put in its place) has changed.
    bool hasChanged();

    // Whether the kernel reports the file's writes, rather than a comparison finding them.
    bool watchesWrites() const noexcept { return notifications >= 0; }

private:
    struct State
    {
        bool exists = false;
        unsigned long long device = 0, inode = 0;
        long long size = 0;
        long long modifiedSeconds = 0, modifiedNanoseconds = 0;

        bool isSameFileAs (const State& other) const noexcept;
        bool hasSameContentTimesAs (const State& other) const noexcept;
    };

    static State stateOf (const juce::File& file);
    // The events the kernel queued since the last look, as one mask.
    unsigned int takeEvents();

    juce::File file;
    State initial;
    // What the file's size and time were after the last status change the kernel reported: a
    // touch moves them with no byte written.
    State settled;
    int notifications = -1;
    bool changed = false;

    JUCE_DECLARE_NON_COPYABLE (FileChangeWatch)
};
