#include "shared/platform/DetachedLaunch.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

pid_t DetachedLaunch::start (const juce::File& program)
{
    const auto path = program.getFullPathName().toStdString();
    char* argv[] = { const_cast<char*> (path.c_str()), nullptr };

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    for (int fd = 0; fd < 3; ++fd)
        posix_spawn_file_actions_addopen (&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init (&attributes);
    posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSID);

    pid_t pid = -1;
    const int result = ::posix_spawn (&pid, path.c_str(), &actions, &attributes, argv, environ);
    posix_spawnattr_destroy (&attributes);
    posix_spawn_file_actions_destroy (&actions);
    return result == 0 ? pid : -1;
}

bool DetachedLaunch::hasEnded (pid_t pid, int& exitCode)
{
    if (pid <= 0)
        return true;
    int status = 0;
    const auto r = ::waitpid (pid, &status, WNOHANG);
    if (r == 0)
        return false;
    exitCode = (r == pid && WIFEXITED (status)) ? WEXITSTATUS (status) : -1;
    return true;
}
