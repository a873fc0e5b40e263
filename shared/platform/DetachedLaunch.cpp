/*
 * A started program's pid goes to one process-wide Reaper, whose thread polls the children with
 * waitpid and stores their exit codes in a map. The calls that ask about, forget or kill a process
 * work on that map under its mutex. An entry leaves the map only when its process has ended and
 * its pid has been forgotten, so a starter that is done with a pid has to call forget to release
 * it.
 */
#include "shared/platform/DetachedLaunch.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

extern char** environ;

namespace
{
// One thread for the whole process looks after the started programs while any of them runs: it
// collects each one's exit status when it ends and keeps it until the starter has read it.
class Reaper
{
public:
    static Reaper& instance()
    {
        static Reaper reaper;
        return reaper;
    }

    // The flag is set under the lock so that run cannot miss it between its test and its wait.
    // Children still running are not signalled.
    ~Reaper()
    {
        {
            const std::lock_guard<std::mutex> guard (lock);
            stopping = true;
        }
        wake.notify_all();
        if (thread.joinable())
            thread.join();
    }

    void watch (pid_t pid)
    {
        const std::lock_guard<std::mutex> guard (lock);
        // The kernel can hand out a pid again after it was reaped; a fresh record keeps an old
        // entry's exit code from passing to the new process.
        children[pid] = Child {};
        if (! thread.joinable())
            thread = std::thread ([this] { run(); });
        wake.notify_all();
    }

    // False when the process is not one of the watched ones.
    bool lookUp (pid_t pid, bool& ended, int& exitCode)
    {
        const std::lock_guard<std::mutex> guard (lock);
        // Collecting here too makes the answer current instead of up to 100 ms old.
        collect();
        const auto found = children.find (pid);
        if (found == children.end())
            return false;
        ended = found->second.ended;
        exitCode = found->second.exitCode;
        return true;
    }

    // The child is reaped only under the lock, so its id cannot name another process meanwhile.
    bool endGroup (pid_t pid)
    {
        const std::lock_guard<std::mutex> guard (lock);
        collect();
        const auto found = children.find (pid);
        return found != children.end() && ! found->second.ended && ::kill (-pid, SIGKILL) == 0;
    }

    void forget (pid_t pid)
    {
        const std::lock_guard<std::mutex> guard (lock);
        const auto found = children.find (pid);
        if (found == children.end())
            return;
        // A running child keeps its entry, only marked, because collect must still reap it;
        // collect then erases it.
        if (found->second.ended)
            children.erase (found);
        else
            found->second.forgotten = true;
    }

private:
    struct Child
    {
        bool ended = false, forgotten = false;
        int exitCode = -1;
    };

    void run()
    {
        std::unique_lock<std::mutex> guard (lock);
        while (! stopping)
        {
            collect();
            // With a child running the loop polls every 100 ms; with none it sleeps until watch or
            // the destructor notifies.
            const bool running = std::any_of (children.begin(), children.end(), [] (const auto& c) { return ! c.second.ended; });
            if (running)
                wake.wait_for (guard, std::chrono::milliseconds (100));
            else
                wake.wait (guard);
        }
    }

    // With the lock held.
    void collect()
    {
        for (auto it = children.begin(); it != children.end();)
        {
            auto& child = it->second;
            if (! child.ended)
            {
                int status = 0;
                const auto r = ::waitpid (it->first, &status, WNOHANG);
                // Zero means still running. A failed waitpid, as when other code has already
                // reaped the child, also counts as ended, or the entry would be polled forever.
                if (r != 0)
                {
                    child.ended = true;
                    child.exitCode = (r == it->first && WIFEXITED (status)) ? WEXITSTATUS (status) : -1;
                }
            }
            it = child.ended && child.forgotten ? children.erase (it) : std::next (it);
        }
    }

    std::mutex lock;
    std::condition_variable wake;
    std::map<pid_t, Child> children;
    bool stopping = false;
    std::thread thread;
};
} // namespace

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
    // The new session makes the child's pid its group number too, which endGroup relies on when it
    // signals -pid.
    posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSID);

    pid_t pid = -1;
    const int result = ::posix_spawn (&pid, path.c_str(), &actions, &attributes, argv, environ);
    posix_spawnattr_destroy (&attributes);
    posix_spawn_file_actions_destroy (&actions);
    if (result != 0)
        return -1;
    // A child that ends before this call loses nothing: the kernel keeps its status until waitpid
    // collects it.
    Reaper::instance().watch (pid);
    return pid;
}

bool DetachedLaunch::hasEnded (pid_t pid, int& exitCode)
{
    // The -1 of a failed start counts as ended, and exitCode is left untouched.
    if (pid <= 0)
        return true;
    bool ended = false;
    if (Reaper::instance().lookUp (pid, ended, exitCode))
        return ended;
    // A pid outside the map is asked for directly; one that is no child of this process makes
    // waitpid fail and reads as ended with -1.
    int status = 0;
    const auto r = ::waitpid (pid, &status, WNOHANG);
    if (r == 0)
        return false;
    exitCode = (r == pid && WIFEXITED (status)) ? WEXITSTATUS (status) : -1;
    return true;
}

void DetachedLaunch::forget (pid_t pid) { Reaper::instance().forget (pid); }

bool DetachedLaunch::endGroup (pid_t pid) { return pid > 0 && Reaper::instance().endGroup (pid); }
