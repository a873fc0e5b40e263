#pragma once

#include <juce_core/juce_core.h>

#include <sys/types.h>

// A program started as a child process from an argument vector (never through a shell), its
// standard streams on pipes or on the null device. The child inherits nothing else of the host,
// runs in a process group of its own and ends with the host: a small watchdog process, a member
// of the child's group, waits on a pipe that only the host holds and ends the whole group when
// the host is gone. Closing the record ends the whole group too.
// Used by one thread at a time.
class PipedChildProcess
{
public:
    enum class Stream
    {
        pipe,
        nullDevice
    };

    struct Options
    {
        Stream input = Stream::pipe;
        Stream output = Stream::pipe;
        Stream error = Stream::nullDevice;
        int niceIncrement = 0;   // added to the host's nice value for the child
        bool dieWithParent = true;
    };

    PipedChildProcess() = default;
    ~PipedChildProcess();

    PipedChildProcess (const PipedChildProcess&) = delete;
    PipedChildProcess& operator= (const PipedChildProcess&) = delete;

    // Starts program with the arguments (the program's path is the first entry of its argument
    // vector). Fails with a text when this record already started a child, when the program is
    // not an existing file, or when the system refuses to start it.
    bool start (const juce::File& program, const juce::StringArray& arguments, const Options& options,
                juce::String& error);

    bool isStarted() const noexcept { return pid > 0; }
    pid_t getProcessId() const noexcept { return pid; }

    // Writes every byte to the child's input; false when there is no input pipe or a write fails
    // (a child that closed its input gives false, never a SIGPIPE in the host).
    bool writeAll (const void* data, size_t bytes);

    // Reads what the child wrote, waiting at most timeoutMs: the byte count, 0 at the end of the
    // stream (or on a read error), -1 when nothing came in time or there is no such pipe.
    int readOutput (void* buffer, size_t maxBytes, int timeoutMs);
    int readError (void* buffer, size_t maxBytes, int timeoutMs);

    void closeInput();

    // True once the child has ended (also when none was started); checks without waiting.
    bool hasExited();
    // True as soon as the child has ended; false when it still runs after timeoutMs.
    bool waitForExit (int timeoutMs);

    // The exit code of a child that ended by itself; -1 while it runs or when a signal ended it.
    int getExitCode() const noexcept { return exitCode; }
    // The signal that ended the child, 0 when none did.
    int getTerminatingSignal() const noexcept { return terminatingSignal; }

    // Ends the child's whole process group at once.
    void terminate();

    // Closes the child's input, ends the whole group and waits for the child; true when the
    // child was still running and had to be ended.
    bool close();

private:
    static int readFrom (int fd, void* buffer, size_t maxBytes, int timeoutMs);
    void startWatchdog (int lifelineRead);
    void reapWatchdog();

    pid_t pid = -1;
    pid_t watchdogPid = -1;
    int inputWrite = -1;
    int outputRead = -1;
    int errorRead = -1;
    int lifelineWrite = -1;
    bool reaped = false;
    int exitCode = -1;
    int terminatingSignal = 0;
};
