#pragma once

#include <csignal>
#include <cstddef>
#include <functional>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace korvo::test
{
// The exit code of a child, or minus the signal that ended it.
inline int waitForChild (pid_t child)
{
    int status = 0;
    ::waitpid (child, &status, 0);
    if (WIFSIGNALED (status))
        return -WTERMSIG (status);
    return WIFEXITED (status) ? WEXITSTATUS (status) : 99;
}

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
    return waitForChild (child);
}

// What saveOnSmallFileSystem returns when this process may not mount one (not the superuser).
constexpr int cannotMountSmallFileSystem = 77;

// Runs a save in a child process that sees an empty file system of the given size mounted on
// folder, in a mount namespace of its own (nothing outside the child sees it): writes there fail
// with "No space left on device", as on a real full disk, where a size limit gives "File too
// large". The child exits 0 when the save reported the failure, 1 when it claimed success.
inline int saveOnSmallFileSystem (const std::string& folder, std::size_t bytes, const std::function<bool()>& saveReportsFailure)
{
    const auto child = ::fork();
    if (child == 0)
    {
        const rlimit noCore { 0, 0 };
        ::setrlimit (RLIMIT_CORE, &noCore);
        const auto options = "size=" + std::to_string (bytes);
        if (::unshare (CLONE_NEWNS) != 0 || ::mount (nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
            || ::mount ("korvo-small", folder.c_str(), "tmpfs", 0, options.c_str()) != 0)
            ::_exit (cannotMountSmallFileSystem);
        ::_exit (saveReportsFailure() ? 0 : 1);
    }
    return waitForChild (child);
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
