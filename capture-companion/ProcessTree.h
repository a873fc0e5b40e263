#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

namespace KorvoCapture
{
// Processes as /proc shows them.
class ProcessTree
{
public:
    struct Entry
    {
        int pid = 0;
        int parentPid = 0;
        std::uint64_t startTime = 0; // clock ticks after boot
        char state = 0;
    };

    // Every process that can be read now.
    static std::vector<Entry> snapshot();

    static bool readEntry (int pid, Entry& entry);

    // The descendants of root (without root) for at most 8 generations; a child that started
    // before its parent sits on a reused id and is left out.
    static std::vector<int> descendants (int root, const std::vector<Entry>& processes);
    static std::vector<int> descendants (int root) { return descendants (root, snapshot()); }

    // The executable's file name without folder and extension; empty when it cannot be read.
    static juce::String executableName (int pid);

    // Running: a process that has ended but is not yet reaped does not count.
    static bool exists (int pid);
};
} // namespace KorvoCapture
