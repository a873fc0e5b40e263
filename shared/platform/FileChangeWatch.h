#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// Tells whether a file has been written to, cut, grown or replaced since the watch began: the
// file's device and inode, size and the times of its last content and status change, as the
// kernel keeps them. A file written again within the kernel's timestamp tick could keep its
// times, so the watch starts only once that tick is over.
class FileChangeWatch
{
public:
    // Takes the file's state now. When it changed within the current tick of the kernel's
    // clock, waits (a few milliseconds at most, or until shouldStop says so) for the tick to end
    // and takes it again.
    FileChangeWatch (const juce::File& file, const std::function<bool()>& shouldStop);

    // Compares the file with the state it had when the watch began; once true, stays true. A
    // file that cannot be looked at any more (deleted, say) has changed.
    bool hasChanged();

private:
    struct State
    {
        bool exists = false;
        unsigned long long device = 0, inode = 0;
        long long size = 0;
        long long modifiedSeconds = 0, modifiedNanoseconds = 0;
        long long statusSeconds = 0, statusNanoseconds = 0;

        bool operator== (const State& other) const noexcept;
    };

    static State stateOf (const juce::File& file);

    juce::File file;
    State initial;
    bool changed = false;
};
