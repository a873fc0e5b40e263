/*
 * Starts a probe program through PipedChildProcess and checks what the child receives, how its
 * output, exit code and signal come back, and that its processes end with close() or with their
 * host. The probe's first argument picks its behaviour, and readUntilEnd() and readLine() collect
 * what it prints. The two tests about orphans call becomeSubreaper() before they start anything,
 * because endsWithin() can only reap processes that have been handed to this one.
 */
#include "shared/platform/PipedChildProcess.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace
{
const juce::File probe { KORVO_CHILD_PROBE };

// A result of 0 is taken as the end of the output and a negative one as nothing yet, so the loop
// tries again in slices of 50 ms until the time is up. Whatever arrived by then is returned,
// without a sign that it was cut short.
juce::String readUntilEnd (PipedChildProcess& process, int timeoutMs = 5000)
{
    juce::MemoryOutputStream text;
    const auto start = juce::Time::getMillisecondCounter();
    char buffer[512];
    while (static_cast<int> (juce::Time::getMillisecondCounter() - start) < timeoutMs)
    {
        const int got = process.readOutput (buffer, sizeof (buffer), 50);
        if (got == 0)
            break;
        if (got > 0)
            text.write (buffer, static_cast<size_t> (got));
    }
    return text.toString();
}

// Reads one byte per call so that nothing after the line break is taken from the pipe. The break
// itself is dropped, and the end of the output or five seconds without a byte also ends the line.
juce::String readLine (PipedChildProcess& process)
{
    juce::String line;
    char c = 0;
    while (process.readOutput (&c, 1, 5000) == 1 && c != '\n')
        line += c;
    return line;
}

// Orphans of the processes under test come to this process, so their end can be awaited.
void becomeSubreaper()
{
    static const bool done = ::prctl (PR_SET_CHILD_SUBREAPER, 1) == 0;
    ASSERT_TRUE (done);
}

// waitpid() reaps the process if it belongs to this one. That matters because an unreaped process
// still answers kill() with signal 0 and would look alive. For a process that is not a child here,
// ESRCH tells that it is gone.
bool endsWithin (pid_t pid, int timeoutMs)
{
    const auto start = juce::Time::getMillisecondCounter();
    while (static_cast<int> (juce::Time::getMillisecondCounter() - start) < timeoutMs)
    {
        if (::waitpid (pid, nullptr, WNOHANG) == pid || (::kill (pid, 0) != 0 && errno == ESRCH))
            return true;
        juce::Thread::sleep (10);
    }
    return false;
}

// waitpid() gives 0 while the remaining children still run and -1 when there are none, so this
// never blocks.
void reapOrphans()
{
    while (::waitpid (-1, nullptr, WNOHANG) > 0)
    {
    }
}
} // namespace

TEST (PipedChildProcess, ChildGetsItsArgumentsVerbatimOnlyItsStreamsItsOwnGroupAndLowerPriority)
{
    // A descriptor the host left inheritable must not reach the child.
    const int leaked = ::open ("/dev/null", O_RDONLY);
    ASSERT_GE (leaked, 3);

    PipedChildProcess process;
    PipedChildProcess::Options options;
    options.niceIncrement = 3;
    juce::String error;
    // Spaces, quotes, a variable, a semicolon and an empty argument would all come out changed if
    // a shell took part in the start.
    ASSERT_TRUE (process.start (probe, { "report", "two words", "\"quoted\" $HOME;ls", "" }, options, error)) << error;
    process.closeInput();
    const auto report = readUntilEnd (process);
    ::close (leaked);

    errno = 0;
    const int ownNice = ::getpriority (PRIO_PROCESS, 0);
    const auto pid = juce::String (process.getProcessId());
    // Equal pgid and pid mean that the child leads its own group. The nice value stops at 19: a
    // host at 0 gives 3, one at 18 gives 19 and not 21.
    EXPECT_EQ (report, "fds 0,1,2\npgid " + pid + "\npid " + pid + "\nnice " + juce::String (juce::jmin (ownNice + 3, 19))
                           + "\nargs 3\n[two words]\n[\"quoted\" $HOME;ls]\n[]\n");
    EXPECT_TRUE (process.waitForExit (5000));
    EXPECT_EQ (process.getExitCode(), 0);
}

TEST (PipedChildProcess, EchoesThroughItsPipesAndReportsTheExitCode)
{
    PipedChildProcess process;
    juce::String error;
    ASSERT_TRUE (process.start (probe, { "echo" }, {}, error)) << error;
    ASSERT_TRUE (process.writeAll ("map\n", 4));
    EXPECT_EQ (readLine (process), "map");
    // The probe keeps running while its input is open; closing the input below is what lets it
    // end.
    EXPECT_FALSE (process.waitForExit (30));

    process.closeInput();
    EXPECT_TRUE (process.waitForExit (5000));
    EXPECT_EQ (process.getExitCode(), 7);
    EXPECT_EQ (process.getTerminatingSignal(), 0);
    EXPECT_FALSE (process.close()) << "a child that ended by itself is not ended again";
}

TEST (PipedChildProcess, StartFailuresNameTheProgram)
{
    const auto folder = juce::File::createTempFile ("korvo-launcher");
    ASSERT_TRUE (folder.createDirectory());
    const auto notExecutable = folder.getChildFile ("plain");
    // The new file has no execute permission, so the start fails with error 13, which is EACCES on
    // Linux.
    ASSERT_TRUE (notExecutable.replaceWithText ("#!/bin/true\n"));

    struct Case
    {
        juce::File program;
        juce::String expectedStart;
    };
    const Case cases[] = {
        { folder.getChildFile ("missing"), "program not found at " + folder.getChildFile ("missing").getFullPathName() },
        { folder, "program not found at " + folder.getFullPathName() },
        { notExecutable, "could not start " + notExecutable.getFullPathName() + " (error 13" },
    };
    for (const auto& c : cases)
    {
        PipedChildProcess process;
        juce::String error;
        EXPECT_FALSE (process.start (c.program, {}, {}, error));
        EXPECT_TRUE (error.startsWith (c.expectedStart)) << error;
        EXPECT_FALSE (process.isStarted());
    }

    PipedChildProcess process;
    juce::String error;
    ASSERT_TRUE (process.start (probe, { "exit", "0" }, {}, error));
    // An object starts one child in its life, so the second start is refused whether or not the
    // first child has already ended.
    EXPECT_FALSE (process.start (probe, { "exit", "0" }, {}, error));
    EXPECT_EQ (error, "the child process was already started");
    folder.deleteRecursively();
}

TEST (PipedChildProcess, WritingToAChildThatClosedItsInputFailsWithoutKillingTheHost)
{
    // With the default action a SIGPIPE would end the whole test program, so reaching the next
    // line shows that writeAll() turns the broken pipe into a plain failure.
    const auto previous = ::signal (SIGPIPE, SIG_DFL);
    PipedChildProcess process;
    juce::String error;
    ASSERT_TRUE (process.start (probe, { "exit", "4" }, {}, error)) << error;
    ASSERT_TRUE (process.waitForExit (5000));
    EXPECT_EQ (process.getExitCode(), 4);

    const std::vector<char> block (1 << 20, 'x');
    EXPECT_FALSE (process.writeAll (block.data(), block.size()));
    ::signal (SIGPIPE, previous);
}

TEST (PipedChildProcess, CloseEndsTheChildsWholeGroup)
{
    becomeSubreaper();
    PipedChildProcess process;
    juce::String error;
    ASSERT_TRUE (process.start (probe, { "grandchild" }, {}, error)) << error;
    // The probe prints the id of the process it started as its first line. An empty line would
    // read as 0, which the next check rejects.
    const auto grandchild = static_cast<pid_t> (readLine (process).getIntValue());
    ASSERT_GT (grandchild, 0);

    EXPECT_TRUE (process.close());
    EXPECT_EQ (process.getTerminatingSignal(), SIGKILL);
    EXPECT_TRUE (endsWithin (grandchild, 3000));
    reapOrphans();
}

TEST (PipedChildProcess, ChildEndsWhenItsHostIsKilled)
{
    becomeSubreaper();
    int report[2];
    ASSERT_EQ (::pipe (report), 0);

    const pid_t host = ::fork();
    ASSERT_GE (host, 0);
    // The forked copy plays the host. It must not return into the test framework, so it sleeps
    // until it is killed, and the destructor of its PipedChildProcess never runs.
    if (host == 0)
    {
        // A child that ignores its input: only the watchdog can end it.
        PipedChildProcess process;
        juce::String error;
        // If the start fails, -1 is still sent, so the reading side fails its check instead of
        // waiting.
        pid_t child = -1;
        if (process.start (probe, { "hang" }, {}, error))
            child = process.getProcessId();
        (void) ! ::write (report[1], &child, sizeof (child));
        for (;;)
            ::pause();
    }

    ::close (report[1]);
    pid_t child = -1;
    ASSERT_EQ (::read (report[0], &child, sizeof (child)), static_cast<ssize_t> (sizeof (child)));
    ::close (report[0]);
    ASSERT_GT (child, 0);
    // The child must still be alive while its host is, or the check after the kill would prove
    // nothing.
    EXPECT_FALSE (endsWithin (child, 100));

    ::kill (host, SIGKILL);
    ::waitpid (host, nullptr, 0);
    EXPECT_TRUE (endsWithin (child, 3000));
    reapOrphans();
}
