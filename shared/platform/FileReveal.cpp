/*
 * The display variables, the opener's fixed path and the target are checked before anything is
 * spawned, so these failures return false without a new process. After a successful spawn a
 * detached thread collects the child, and true says only that the opener was started.
 */
#include "shared/platform/FileReveal.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <thread>

extern char** environ;

bool FileReveal::reveal (const juce::File& fileOrFolder)
{
    const bool desktop = std::getenv ("DISPLAY") != nullptr || std::getenv ("WAYLAND_DISPLAY") != nullptr;
    const juce::File opener ("/usr/bin/xdg-open");
    if (! desktop || ! opener.existsAsFile() || ! fileOrFolder.exists())
        return false;

    const auto folder = fileOrFolder.isDirectory() ? fileOrFolder : fileOrFolder.getParentDirectory();
    // Both strings need to be named locals, because the argument vector points into their buffers
    // until posix_spawn returns.
    const auto program = opener.getFullPathName().toStdString();
    const auto path = folder.getFullPathName().toStdString();
    char* arguments[] = { const_cast<char*> (program.c_str()), const_cast<char*> (path.c_str()), nullptr };

    posix_spawnattr_t attributes;
    posix_spawnattr_init (&attributes);
    posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSID);
    pid_t pid = -1;
    const int result = posix_spawn (&pid, program.c_str(), nullptr, &attributes, arguments, environ);
    posix_spawnattr_destroy (&attributes);
    if (result != 0)
        return false;

    // xdg-open hands over to the browser and ends; reap it without making anyone wait.
    std::thread ([pid] { ::waitpid (pid, nullptr, 0); }).detach();
    return true;
}
