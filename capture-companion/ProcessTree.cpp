/*
 * Reads process ids, parents and start times from /proc and works out from them which processes
 * descend from a given one. snapshot() collects the entries through readEntry(), and descendants()
 * works purely on such a list. Nothing is cached, so an answer can be outdated as soon as it is
 * returned.
 */
#include "capture-companion/ProcessTree.h"

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>

namespace KorvoCapture
{
// Returns false, with entry untouched, when the process is gone or its line cannot be parsed.
bool ProcessTree::readEntry (int pid, Entry& entry)
{
    char path[64];
    std::snprintf (path, sizeof (path), "/proc/%d/stat", pid);
    FILE* f = std::fopen (path, "re");
    if (f == nullptr)
        return false;
    // Zero filled and read one byte short, so the text always ends in a zero for the string
    // functions below.
    char buffer[1024] {};
    const auto n = std::fread (buffer, 1, sizeof (buffer) - 1, f);
    std::fclose (f);
    if (n == 0)
        return false;

    // The command name may hold spaces and brackets; the fields resume after its last ')'.
    const char* close = std::strrchr (buffer, ')');
    if (close == nullptr)
        return false;
    // For "12 (a) b) S 7 ..." the parse starts after the second bracket and yields state S and
    // parent 7. Skipped fields do not count in sscanf's result, hence the 3.
    char state = 0;
    int parent = 0;
    unsigned long long start = 0;
    // Fields after the name: state(3) ppid(4) ... starttime(22).
    if (std::sscanf (close + 1, " %c %d %*d %*d %*d %*d %*u %*u %*u %*u %*u %*u %*u %*d %*d %*d %*d %*d %*d %llu",
                     &state, &parent, &start) != 3)
        return false;
    entry.pid = pid;
    entry.parentPid = parent;
    entry.startTime = start;
    entry.state = state;
    return true;
}

std::vector<ProcessTree::Entry> ProcessTree::snapshot()
{
    std::vector<Entry> result;
    DIR* dir = ::opendir ("/proc");
    if (dir == nullptr)
        return result;
    while (auto* item = ::readdir (dir))
    {
        char* end = nullptr;
        const long pid = std::strtol (item->d_name, &end, 10);
        // Only names that are numbers as a whole pass; "self" is skipped. A process that ends
        // before its entry is read is left out too.
        if (end == item->d_name || *end != 0 || pid <= 0)
            continue;
        Entry e;
        if (readEntry ((int) pid, e))
            result.push_back (e);
    }
    ::closedir (dir);
    return result;
}

// Searches generation by generation. A root missing from the list gives an empty result, even if
// children of it are still running.
std::vector<int> ProcessTree::descendants (int root, const std::vector<Entry>& processes)
{
    std::vector<int> result;
    if (root <= 0)
        return result;

    auto find = [&processes] (int pid) -> const Entry* {
        for (const auto& e : processes)
            if (e.pid == pid)
                return &e;
        return nullptr;
    };

    std::set<int> seen;
    std::vector<int> generation { root };
    for (int depth = 0; depth < 8 && ! generation.empty(); ++depth)
    {
        std::vector<int> next;
        for (const int member : generation)
        {
            const auto* parent = find (member);
            if (parent == nullptr)
                continue;
            for (const auto& e : processes)
            {
                // Skipping the root and whatever was already seen keeps an inconsistent list from
                // adding a process twice or going round in circles.
                if (e.parentPid != member || e.pid == member || e.pid == 0 || e.pid == root || seen.count (e.pid) != 0)
                    continue;
                // Equal times are kept, since a child can start within its parent's tick: for a
                // parent at 500, a child at 500 stays and one at 499 goes.
                if (e.startTime < parent->startTime)
                    continue;
                seen.insert (e.pid);
                result.push_back (e.pid);
                next.push_back (e.pid);
            }
        }
        generation = std::move (next);
    }
    return result;
}

juce::String ProcessTree::executableName (int pid)
{
    char path[64];
    std::snprintf (path, sizeof (path), "/proc/%d/exe", pid);
    char target[4096];
    const auto n = ::readlink (path, target, sizeof (target) - 1);
    if (n <= 0)
        return {};
    // readlink() writes no terminator; the size passed above leaves room for it.
    target[n] = 0;
    auto name = juce::String::fromUTF8 (target);
    // Linux adds this ending when the file was removed or replaced while running. "/usr/bin/player
    // (deleted)" becomes "player"; "python3.11" becomes "python3", as the part after the last dot
    // is taken for an extension.
    if (name.endsWith (" (deleted)"))
        name = name.dropLastCharacters (10);
    return juce::File::createFileWithoutCheckingPath (name).getFileNameWithoutExtension();
}

bool ProcessTree::exists (int pid)
{
    if (pid <= 0)
        return false;
    Entry e;
    return readEntry (pid, e) && e.state != 'Z' && e.state != 'X';
}
} // namespace KorvoCapture
