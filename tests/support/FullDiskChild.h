#pragma once

#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace korvo::test
{
// Runs a save in a child process whose files may not grow past a few bytes, as on a full disk.
// With crash, the write's signal ends the child halfway through the file; without, the write
// fails and the child exits 0 when the save reported the failure (1 when it claimed success).
// Returns the exit code, or minus the signal that ended the child.
inline int saveInChildWithFullDisk (rlim_t fileBytes, bool crash, const std::function<bool()>& saveReportsFailure)
{
    const auto child = ::fork();
    if (child == 0)
    {
        const rlimit noCore { 0, 0 };
        ::setrlimit (RLIMIT_CORE, &noCore);
        const rlimit small { fileBytes, fileBytes };
        ::setrlimit (RLIMIT_FSIZE, &small);
        ::signal (SIGXFSZ, crash ? SIG_DFL : SIG_IGN);
        ::_exit (saveReportsFailure() ? 0 : 1);
    }
    int status = 0;
    ::waitpid (child, &status, 0);
    if (WIFSIGNALED (status))
        return -WTERMSIG (status);
    return WIFEXITED (status) ? WEXITSTATUS (status) : 99;
}

// The two ways a save meets a full disk, and what the child must end with in each.
struct FullDiskCase
{
    const char* name;
    bool crash;
    int expected;
};
inline const FullDiskCase fullDiskCases[] = { { "crash", true, -SIGXFSZ }, { "full disk", false, 0 } };
} // namespace korvo::test
