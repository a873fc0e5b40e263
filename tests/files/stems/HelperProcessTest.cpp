/*
 * Runs HelperProcess on small shell scripts to pin down which programs it refuses to start, and
 * how it tells a child that quit by itself from one that close had to end. The scripts are written
 * into a temporary folder with mode 0700, and their own mode and body decide the outcome. Each
 * test deletes its folder at the end.
 */
#include "plugin/files/stems/HelperProcess.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

namespace
{
juce::File script (const juce::File& folder, const juce::String& name, const juce::String& body, int mode = 0755)
{
    const auto file = folder.getChildFile (name);
    // The line feed is given explicitly: a carriage return after /bin/sh would become part of the
    // interpreter's name and the script would not start.
    file.replaceWithText ("#!/bin/sh\n" + body + "\n", false, false, "\n");
    ::chmod (file.getFullPathName().toRawUTF8(), static_cast<mode_t> (mode));
    return file;
}
} // namespace

TEST (HelperProcess, RefusesProgramsItMustNotStart)
{
    const auto folder = juce::File::createTempFile ("korvo-helper");
    folder.createDirectory();
    ::chmod (folder.getFullPathName().toRawUTF8(), 0700);

    struct Case
    {
        juce::File exe;
        juce::String expectedStart;
    };
    const auto missing = folder.getChildFile ("missing");
    const auto plain = script (folder, "plain", "exit 0", 0644);
    const auto shared = script (folder, "shared", "exit 0", 0777);
    // An empty path, a missing file and a folder all count as not found. Error 13 is EACCES, from
    // a file without the execute bit; mode 0777 could be executed but is refused for its write
    // bits.
    const Case cases[] = {
        { {}, "helper not found at " },
        { missing, "helper not found at " + missing.getFullPathName() },
        { folder, "helper not found at " + folder.getFullPathName() },
        { plain, "could not start " + plain.getFullPathName() + " (error 13" },
        { shared, "the helper at " + shared.getFullPathName() + " can be changed by other users, so it is not started" },
    };
    for (const auto& c : cases)
    {
        HelperProcess process;
        juce::String error;
        EXPECT_FALSE (process.start (c.exe, {}, error));
        EXPECT_TRUE (error.startsWith (c.expectedStart)) << error;
    }

    HelperProcess process;
    juce::String error;
    // One object starts one program: the second start is refused whether or not the first child
    // has already quit.
    ASSERT_TRUE (process.start (script (folder, "quits", "exit 3"), {}, error)) << error;
    EXPECT_FALSE (process.start (script (folder, "again", "exit 0"), {}, error));
    EXPECT_EQ (error, "the helper was already started");
    folder.deleteRecursively();
}

TEST (HelperProcess, CloseEndsOnlyAChildThatStillRuns)
{
    const auto folder = juce::File::createTempFile ("korvo-helper");
    folder.createDirectory();
    ::chmod (folder.getFullPathName().toRawUTF8(), 0700);
    // With the default action a SIGPIPE would kill this test process, so the failing write below
    // also shows that no such signal reaches the host.
    const auto previous = ::signal (SIGPIPE, SIG_DFL);

    HelperProcess quits;
    juce::String error;
    ASSERT_TRUE (quits.start (script (folder, "quits", "exec 0<&-\nexit 3"), {}, error)) << error;
    ASSERT_TRUE (quits.waitForExit (5000));
    EXPECT_EQ (quits.exitCodeText(), "3");
    EXPECT_FALSE (quits.writeLine ("map\n")) << "a child that closed its input makes the write fail, not the host";
    quits.close();
    EXPECT_FALSE (quits.wasTerminated());

    HelperProcess hangs;
    // The script ignores a hangup and loops for ever, so it cannot end before close ends it; the
    // exit code stays -1 before and after.
    ASSERT_TRUE (hangs.start (script (folder, "hangs", "trap '' HUP\nwhile :; do sleep 1; done"), {}, error)) << error;
    EXPECT_TRUE (hangs.writeLine ("map\n"));
    EXPECT_FALSE (hangs.waitForExit (50));
    EXPECT_EQ (hangs.exitCodeText(), "-1");
    hangs.close();
    EXPECT_TRUE (hangs.wasTerminated());
    EXPECT_EQ (hangs.exitCodeText(), "-1");

    ::signal (SIGPIPE, previous);
    folder.deleteRecursively();
}
