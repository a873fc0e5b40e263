/*
 * Runs one child program with its standard streams on pipes or the null device, and lets the host
 * write, read with a timeout, poll for the end and kill. A start builds the pipes, spawns the
 * child and moves the host's ends into members; close undoes this and readies the object for
 * another start. On request a forked watchdog joins the child's process group and kills that group
 * once the host's end of a lifeline pipe closes. The child's status is collected once, in
 * hasExited, and remembered.
 */
#include "shared/platform/PipedChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace
{
void closeFd (int& fd)
{
    if (fd >= 0)
        ::close (fd);
    fd = -1;
}

juce::String describeErrno (int code)
{
    return "error " + juce::String (code) + ": " + juce::String (std::strerror (code));
}

// A host whose standard streams are closed gets descriptors 0 to 2 for new files; those would
// clash with the child's streams in the file actions, so ours always lie above them.
bool keepAboveStandardStreams (int& fd)
{
    if (fd > 2)
        return true;
    // The copy gets the lowest free number from 3 up. When that fails fd becomes -1, so the closed
    // number is not closed again later.
    const int moved = ::fcntl (fd, F_DUPFD_CLOEXEC, 3);
    ::close (fd);
    fd = moved;
    return moved >= 0;
}

// Both ends close on exec; the file actions give the child its copy.
bool makePipe (int (&ends)[2])
{
    // A failure can leave one or both ends open; the caller's closeAll releases them.
    return ::pipe2 (ends, O_CLOEXEC) == 0 && keepAboveStandardStreams (ends[0]) && keepAboveStandardStreams (ends[1]);
}

// Frees the spawn objects on every return from start; the flags keep it from destroying one that
// was never initialised.
struct SpawnResources
{
    posix_spawn_file_actions_t actions {};
    posix_spawnattr_t attributes {};
    bool haveActions = false;
    bool haveAttributes = false;

    ~SpawnResources()
    {
        if (haveActions)
            posix_spawn_file_actions_destroy (&actions);
        if (haveAttributes)
            posix_spawnattr_destroy (&attributes);
    }
};
} // namespace

// A child still running is killed, not left behind.
PipedChildProcess::~PipedChildProcess()
{
    close();
}

bool PipedChildProcess::start (const juce::File& program, const juce::StringArray& arguments,
                               const Options& options, juce::String& error)
{
    // The pid stays set after the child exits by itself, so close is needed before another start
    // even then.
    if (pid > 0)
    {
        error = "the child process was already started";
        return false;
    }

    if (program == juce::File() || ! program.existsAsFile())
    {
        error = "program not found at " + program.getFullPathName();
        return false;
    }

    // A value of -1 marks an end that is not open. closeFd skips it, so closeAll can run at any
    // stage.
    int inputPipe[2] = { -1, -1 };    // [0] child reads, [1] host writes
    int outputPipe[2] = { -1, -1 };   // [0] host reads, [1] child writes
    int errorPipe[2] = { -1, -1 };
    int lifeline[2] = { -1, -1 };
    int nullDevice = -1;

    auto closeAll = [&]
    {
        for (int* fd : { &inputPipe[0], &inputPipe[1], &outputPipe[0], &outputPipe[1], &errorPipe[0],
                         &errorPipe[1], &lifeline[0], &lifeline[1], &nullDevice })
            closeFd (*fd);
    };

    // One descriptor, opened for reading and writing, serves every stream that wants the null
    // device.
    const bool needsNull = options.input == Stream::nullDevice || options.output == Stream::nullDevice
                           || options.error == Stream::nullDevice;
    if ((options.input == Stream::pipe && ! makePipe (inputPipe))
        || (options.output == Stream::pipe && ! makePipe (outputPipe))
        || (options.error == Stream::pipe && ! makePipe (errorPipe))
        || (options.dieWithParent && ! makePipe (lifeline))
        || (needsNull && ((nullDevice = ::open ("/dev/null", O_RDWR | O_CLOEXEC)) < 0 || ! keepAboveStandardStreams (nullDevice))))
    {
        error = "could not create the child's pipes (" + describeErrno (errno) + ")";
        closeAll();
        return false;
    }

    SpawnResources spawn;
    spawn.haveActions = posix_spawn_file_actions_init (&spawn.actions) == 0;
    spawn.haveAttributes = spawn.haveActions && posix_spawnattr_init (&spawn.attributes) == 0;
    if (! spawn.haveAttributes)
    {
        error = "could not prepare the start of " + program.getFullPathName();
        closeAll();
        return false;
    }

    const int childInput = options.input == Stream::pipe ? inputPipe[0] : nullDevice;
    const int childOutput = options.output == Stream::pipe ? outputPipe[1] : nullDevice;
    const int childError = options.error == Stream::pipe ? errorPipe[1] : nullDevice;

    // Blocked and ignored signals survive an exec: a host that ignores SIGPIPE would otherwise
    // pass that on to the child.
    sigset_t noSignals, allSignals;
    sigemptyset (&noSignals);
    sigfillset (&allSignals);

    // The child gets exactly its three standard streams, default signal handling, an empty
    // signal mask and a process group of its own.
    int failed = posix_spawn_file_actions_adddup2 (&spawn.actions, childInput, 0)
                 | posix_spawn_file_actions_adddup2 (&spawn.actions, childOutput, 1)
                 | posix_spawn_file_actions_adddup2 (&spawn.actions, childError, 2)
                 | posix_spawn_file_actions_addclosefrom_np (&spawn.actions, 3)
                 | posix_spawnattr_setflags (&spawn.attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK
                                                                    | POSIX_SPAWN_SETSIGDEF)
                 | posix_spawnattr_setpgroup (&spawn.attributes, 0)
                 | posix_spawnattr_setsigmask (&spawn.attributes, &noSignals)
                 | posix_spawnattr_setsigdefault (&spawn.attributes, &allSignals);
    // Each call returns zero or an error number, so the combined value shows that something failed
    // but not what.
    if (failed != 0)
    {
        error = "could not prepare the start of " + program.getFullPathName();
        closeAll();
        return false;
    }

    const std::string path = program.getFullPathName().toStdString();
    std::vector<std::string> argumentTexts { path };
    for (const auto& argument : arguments)
        argumentTexts.push_back (argument.toStdString());
    std::vector<char*> argv;
    // Pointers are taken only after the list is complete, since adding a text could move the
    // earlier ones.
    for (auto& text : argumentTexts)
        argv.push_back (text.data());
    argv.push_back (nullptr);

    pid_t child = -1;
    const int spawnError = ::posix_spawn (&child, path.c_str(), &spawn.actions, &spawn.attributes, argv.data(), environ);
    if (spawnError != 0)
    {
        error = "could not start " + program.getFullPathName() + " (" + describeErrno (spawnError) + ")";
        closeAll();
        return false;
    }

    pid = child;
    reaped = false;
    exitCode = -1;
    terminatingSignal = 0;

    if (options.niceIncrement != 0)
    {
        // A nice value of -1 is also a valid result, so only errno, cleared first, tells an error.
        // A host at 5 with an increment of 10 puts the child at 15.
        errno = 0;
        const int current = ::getpriority (PRIO_PROCESS, 0);
        if (errno == 0)
            ::setpriority (PRIO_PROCESS, static_cast<id_t> (pid), current + options.niceIncrement);
    }

    // The host must give up the child's ends. While it held outputPipe[1], reading would never
    // reach the end of the stream after the child is gone.
    closeFd (inputPipe[0]);
    closeFd (outputPipe[1]);
    closeFd (errorPipe[1]);
    closeFd (nullDevice);
    inputWrite = std::exchange (inputPipe[1], -1);
    outputRead = std::exchange (outputPipe[0], -1);
    errorRead = std::exchange (errorPipe[0], -1);

    if (options.dieWithParent)
    {
        lifelineWrite = std::exchange (lifeline[1], -1);
        startWatchdog (lifeline[0]);
        // The watchdog got its own copy of the read end through fork.
        closeFd (lifeline[0]);
    }
    return true;
}

// Forks a process that blocks on the lifeline until its last writer is gone. The fork copies the
// write end as well, so the watchdog closes every descriptor from 1 up; holding a writer itself,
// it would never see the end. Being in the child's group, it is ended by its own kill.
void PipedChildProcess::startWatchdog (int lifelineRead)
{
    const pid_t group = pid;
    const pid_t watchdog = ::fork();
    if (watchdog == 0)
    {
        // Only async-signal-safe calls from here on: the host may have had other threads.
        ::setpgid (0, group);
        ::dup2 (lifelineRead, 0);
        ::syscall (SYS_close_range, 1u, ~0u, 0u);
        char byte = 0;
        ssize_t got;
        do
            got = ::read (0, &byte, 1);
        while (got < 0 && errno == EINTR);
        // The host never writes; the end of the pipe means the host has gone.
        ::kill (-group, SIGKILL);
        ::_exit (0);
    }

    // Parent and watchdog both set the group, so it is in place before start returns, whichever of
    // them runs first.
    if (watchdog > 0)
    {
        ::setpgid (watchdog, group);
        watchdogPid = watchdog;
    }
}

// Blocks until all bytes are written or a write fails; after false, part of the data may already
// have gone to the child.
bool PipedChildProcess::writeAll (const void* data, size_t bytes)
{
    if (inputWrite < 0)
        return false;

    // Writing to a pipe that nobody reads raises SIGPIPE, which by default ends the whole host. It
    // is blocked in this thread only, leaving the host's signal handling alone.
    sigset_t pipeSignal, previous, pending;
    sigemptyset (&pipeSignal);
    sigaddset (&pipeSignal, SIGPIPE);
    pthread_sigmask (SIG_BLOCK, &pipeSignal, &previous);
    sigpending (&pending);
    // A SIGPIPE that was pending before belongs to someone else and must not be swallowed below.
    const bool wasPending = sigismember (&pending, SIGPIPE) == 1;

    bool ok = true;
    auto* bytesLeft = static_cast<const char*> (data);
    while (bytes > 0)
    {
        const ssize_t written = ::write (inputWrite, bytesLeft, bytes);
        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            if (errno == EPIPE && ! wasPending)
            {
                // Takes the signal this write caused before the old mask returns and would deliver
                // it; the zero timeout means no waiting.
                const timespec noWait {};
                sigtimedwait (&pipeSignal, nullptr, &noWait);
            }
            ok = false;
            break;
        }
        // A write can be cut short: if 60 of 100 bytes went out, the next round sends the
        // remaining 40.
        bytesLeft += written;
        bytes -= static_cast<size_t> (written);
    }

    pthread_sigmask (SIG_SETMASK, &previous, nullptr);
    return ok;
}

// Gives the number of bytes read, -1 on a timeout or when the stream has no pipe, and 0 at the end
// of the stream or on an error. It makes one successful read at most, so the count may be below
// maxBytes. A negative timeout waits without limit.
int PipedChildProcess::readFrom (int fd, void* buffer, size_t maxBytes, int timeoutMs)
{
    if (fd < 0)
        return -1;

    pollfd entry { fd, POLLIN, 0 };
    int ready;
    do
        ready = ::poll (&entry, 1, timeoutMs);
    while (ready < 0 && errno == EINTR);
    if (ready <= 0)
        return ready == 0 ? -1 : 0;

    ssize_t got;
    do
        got = ::read (fd, buffer, maxBytes);
    while (got < 0 && errno == EINTR);
    return got > 0 ? static_cast<int> (got) : 0;
}

int PipedChildProcess::readOutput (void* buffer, size_t maxBytes, int timeoutMs)
{
    return readFrom (outputRead, buffer, maxBytes, timeoutMs);
}

int PipedChildProcess::readError (void* buffer, size_t maxBytes, int timeoutMs)
{
    return readFrom (errorRead, buffer, maxBytes, timeoutMs);
}

// A child that reads its input to the end can now finish; later writes return false.
void PipedChildProcess::closeInput()
{
    closeFd (inputWrite);
}

// True also when no child was started. If waitpid fails, the child counts as exited with exitCode
// still -1 and terminatingSignal 0.
bool PipedChildProcess::hasExited()
{
    if (pid <= 0 || reaped)
        return true;

    int status = 0;
    pid_t result;
    do
        result = ::waitpid (pid, &status, WNOHANG);
    while (result < 0 && errno == EINTR);

    if (result == 0)
        return false;

    reaped = true;
    if (result == pid)
    {
        if (WIFEXITED (status))
            exitCode = WEXITSTATUS (status);
        else if (WIFSIGNALED (status))
            terminatingSignal = WTERMSIG (status);
    }
    return true;
}

bool PipedChildProcess::waitForExit (int timeoutMs)
{
    const auto startMs = juce::Time::getMillisecondCounter();
    while (! hasExited())
    {
        // The unsigned difference survives the counter's wrap: from 0xFFFFFFF0 to 0x10 is 32 ms.
        // The exit test comes first, so a timeout of 0 still polls once.
        if (static_cast<int> (juce::Time::getMillisecondCounter() - startMs) >= timeoutMs)
            return false;
        juce::Thread::sleep (2);
    }
    return true;
}

// Sends the signal only; a later hasExited collects the status.
void PipedChildProcess::terminate()
{
    // While the child is unreaped, or its watchdog lives, the group's number cannot belong to
    // anyone else.
    if (pid > 0 && (! reaped || watchdogPid > 0))
        ::kill (-pid, SIGKILL);
}

bool PipedChildProcess::close()
{
    if (pid <= 0)
        return false;

    closeInput();
    // Asked before the kill, so the result tells whether the child was still running when close
    // was called.
    const bool wasRunning = ! hasExited();
    // After an exit this still reaches the group while a watchdog holds it, ending the watchdog
    // and any descendants that stayed there.
    terminate();
    if (wasRunning)
        waitForExit (5000);

    closeFd (outputRead);
    closeFd (errorRead);
    // Closed before reapWatchdog, whose wait has no timeout: the end of the lifeline is a second
    // cause for the watchdog to quit.
    closeFd (lifelineWrite);
    reapWatchdog();
    // The exit code and signal stay readable until the next start.
    pid = -1;
    return wasRunning;
}

void PipedChildProcess::reapWatchdog()
{
    if (watchdogPid <= 0)
        return;

    int status = 0;
    while (::waitpid (watchdogPid, &status, 0) < 0 && errno == EINTR)
    {
    }
    watchdogPid = -1;
}
