/*
 * Both public calls first test for a desktop session and a usable target, then hand one string to
 * startXdgOpen, which spawns the program and leaves a detached thread to wait for it. A true
 * result means that xdg-open was started, not that anything was shown.
 */
#include "shared/platform/DesktopReveal.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <thread>

extern char** environ;

bool DesktopReveal::hasDesktopSession()
{
    const auto* x11 = std::getenv ("DISPLAY");
    const auto* wayland = std::getenv ("WAYLAND_DISPLAY");
    return (x11 != nullptr && *x11 != '\0') || (wayland != nullptr && *wayland != '\0');
}

namespace
{
// Starts xdg-open with one argument, in a session of its own, without a shell.
bool startXdgOpen (const std::string& argument)
{
    std::string program = "xdg-open";
    char* argv[] = { program.data(), const_cast<char*> (argument.c_str()), nullptr };

    posix_spawnattr_t attributes;
    posix_spawnattr_init (&attributes);
    posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSID);
    pid_t child = 0;
    const auto started = posix_spawnp (&child, program.c_str(), nullptr, &attributes, argv, environ) == 0;
    posix_spawnattr_destroy (&attributes);
    if (! started)
        return false;

    // The thread holds the pid by value, so it can outlast this call; without the wait the ended
    // child would stay a zombie.
    std::thread ([child] {
        int status = 0;
        waitpid (child, &status, 0);
    }).detach();
    return true;
}
} // namespace

bool DesktopReveal::revealInFileBrowser (const juce::File& target)
{
    if (! hasDesktopSession() || ! target.exists())
        return false;

    // A file /a/b.wav opens /a, while the folder /a opens itself.
    const auto folder = target.isDirectory() ? target : target.getParentDirectory();
    return startXdgOpen (folder.getFullPathName().toStdString());
}

bool DesktopReveal::openWebAddress (const juce::String& address)
{
    if (! hasDesktopSession() || ! address.startsWithIgnoreCase ("https://"))
        return false;
    return startXdgOpen (address.toStdString());
}
