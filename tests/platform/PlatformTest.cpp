/*
 * Checks the platform helpers against the real system: folder roots, private temporary folders,
 * the capture check, file trust, change watching and detached programs. Tests that need files work
 * inside a PrivateTempFolder, which removes them when the test ends. Replaced folder roots last
 * only as long as their ScopedOverride, so the order in which locals are destroyed matters.
 * Results that arrive later are polled with waitFor().
 */
#include "shared/platform/CaptureSystemCheck.h"
#include "shared/platform/DetachedLaunch.h"
#include "shared/platform/FileChangeWatch.h"
#include "shared/platform/FileTrust.h"
#include "shared/platform/FolderRoots.h"
#include "shared/platform/PrivateTempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <memory>

namespace
{
// The condition is asked once more after the deadline, so one that came true during the last sleep
// still counts.
bool waitFor (const std::function<bool()>& done, int timeoutMs = 30000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! done() && juce::Time::getMillisecondCounter() < end)
        juce::Thread::sleep (5);
    return done();
}

bool isRunning (pid_t pid)
{
    // The state letter follows the program name, which stands in parentheses and may itself hold
    // spaces or parentheses. Cutting at the last one turns "12 (a) b) Z 1" into "Z 1". A zombie
    // counts as ended, and so does a process whose file is missing, since that reads as empty
    // text.
    const auto stat = juce::File ("/proc/" + juce::String (pid) + "/stat").loadFileAsString();
    return stat.isNotEmpty() && ! stat.fromLastOccurrenceOf (")", false, false).trimStart().startsWithChar ('Z');
}

mode_t modeOf (const juce::File& file)
{
    // lstat() looks at a link itself and not at its target. The mask keeps the permission bits
    // together with the set-id and sticky bits, so a stray one of those would fail a comparison
    // with 0700.
    struct stat info {};
    EXPECT_EQ (::lstat (file.getFullPathName().toRawUTF8(), &info), 0);
    return info.st_mode & 07777;
}
} // namespace

TEST (FolderRoots, DefaultsComeFromTheSystemsSpecialFolders)
{
    const auto roots = FolderRoots::installed();
    EXPECT_EQ (roots.commonApplicationData, juce::File ("/opt"));
    EXPECT_EQ (roots.userApplicationData, juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory));
    EXPECT_EQ (roots.userDocuments, juce::File::getSpecialLocation (juce::File::userDocumentsDirectory));
    EXPECT_EQ (roots.temporary, juce::File::getSpecialLocation (juce::File::tempDirectory));
}

TEST (FolderRoots, OverridesNestAndRestore)
{
    const auto system = FolderRoots::installed();
    // These paths need not exist, since the test only compares names.
    const auto outer = FolderRoots::underFolder (juce::File ("/nowhere/outer"));
    const auto inner = FolderRoots::underFolder (juce::File ("/nowhere/inner"));
    {
        FolderRoots::ScopedOverride outerOverride (outer);
        EXPECT_EQ (FolderRoots::installed().userDocuments, juce::File ("/nowhere/outer/Documents"));
        {
            FolderRoots::ScopedOverride innerOverride (inner);
            EXPECT_EQ (FolderRoots::installed().commonApplicationData, juce::File ("/nowhere/inner/Common Data"));
        }
        // The end of the inner scope brings back the outer override and not the system's folders.
        EXPECT_EQ (FolderRoots::installed().temporary, juce::File ("/nowhere/outer/Temp"));
    }
    EXPECT_EQ (FolderRoots::installed().userDocuments, system.userDocuments);
}

TEST (PrivateTempFolder, IsPrivateUnpredictableAndRemovedWithItsObject)
{
    juce::String error;
    // Declared outside the block so that the path can still be checked after both objects are
    // gone.
    juce::File firstFolder;
    {
        PrivateTempFolder first;
        PrivateTempFolder second;
        ASSERT_TRUE (first.create ("korvo-platform-test", error)) << error;
        ASSERT_TRUE (second.create ("korvo-platform-test", error)) << error;

        firstFolder = first.getFolder();
        EXPECT_TRUE (firstFolder.isDirectory());
        EXPECT_EQ (modeOf (firstFolder), 0700u);
        // The same prefix was given twice, so the rest of the name has to differ.
        EXPECT_NE (firstFolder, second.getFolder());
        EXPECT_TRUE (firstFolder.getFileName().startsWith ("korvo-platform-test-"));
        EXPECT_EQ (firstFolder.getParentDirectory(), FolderRoots::installed().temporary);

        // A file inside a subfolder makes sure that the removal goes all the way down; deleting an
        // empty folder would not be enough.
        ASSERT_TRUE (firstFolder.getChildFile ("nested").getChildFile ("work.wav").create());
    }
    EXPECT_FALSE (firstFolder.exists());
}

TEST (PrivateTempFolder, FailsWithAReasonWhenTheRootIsMissing)
{
    PrivateTempFolder base;
    juce::String error;
    ASSERT_TRUE (base.create ("korvo-platform-test", error)) << error;

    // The base was made under the real temporary folder before the override. The temporary folder
    // named by these roots does not exist yet, which is what makes the first create() fail.
    FolderRoots roots = FolderRoots::underFolder (base.getFolder());
    FolderRoots::ScopedOverride useRoots (roots);
    PrivateTempFolder folder;
    EXPECT_FALSE (folder.create ("x", error));
    EXPECT_FALSE (folder.isValid());
    EXPECT_TRUE (error.contains (roots.temporary.getFullPathName()));

    ASSERT_TRUE (roots.temporary.createDirectory());
    // The same object can be used again after a failure, once the root is there. It is destroyed
    // before the override and before the base that contains it.
    EXPECT_TRUE (folder.create ("x", error)) << error;
    EXPECT_EQ (folder.getFolder().getParentDirectory(), roots.temporary);
}

TEST (CaptureSystemCheck, PassesOutsideWindowsAndOnWindowsElevenOrUnknownWindows)
{
    using Stats = juce::SystemStats;
    struct Case
    {
        Stats::OperatingSystemType type;
        bool passes;
    };
    // Among the Windows values only those known to be older than 11 fail. An unspecified Windows
    // passes, as does an unknown system.
    for (const auto& c : { Case { Stats::Linux, true }, Case { Stats::MacOS_13, true }, Case { Stats::UnknownOS, true },
                           Case { Stats::Windows, true }, Case { Stats::Windows11, true },
                           Case { Stats::Windows10, false }, Case { Stats::Windows7, false } })
        EXPECT_EQ (CaptureSystemCheck::passes (c.type), c.passes) << static_cast<int> (c.type);

    EXPECT_TRUE (CaptureSystemCheck::passes());
}

TEST (FileTrust, RefusesWhatOthersCouldChange)
{
    PrivateTempFolder base;
    juce::String error;
    ASSERT_TRUE (base.create ("korvo-platform-test", error)) << error;
    const auto file = base.getFolder().getChildFile ("tool");
    ASSERT_TRUE (file.replaceWithText ("x"));

    struct Case
    {
        mode_t mode;
        bool trusted;
    };
    // Write permission for the group (020) or for others (002) is enough to refuse: 0775 has the
    // first and 0757 the second, while 0755 and 0700 have neither.
    for (const auto& c : { Case { 0755, true }, Case { 0700, true }, Case { 0775, false }, Case { 0757, false } })
    {
        ::chmod (file.getFullPathName().toRawUTF8(), c.mode);
        EXPECT_EQ (FileTrust::isTrusted (file), c.trusted) << std::oct << c.mode;
    }

    // A missing file and an empty path are refused, not treated as harmless.
    EXPECT_FALSE (FileTrust::isTrusted (base.getFolder().getChildFile ("missing")));
    EXPECT_FALSE (FileTrust::isTrusted (juce::File()));
    EXPECT_TRUE (FileTrust::isTrusted (juce::File ("/usr/bin"))) << "owned by the superuser";
}

// Every descriptor the process may open is taken while this lives, as in a process at its limit
// of open files: the kernel then has no queue to give a watch.
class NoDescriptorLeft
{
public:
    // The limit is one more than the highest descriptor number that may be handed out. If the
    // lowest free one is 5, the limit becomes 6, and 0 to 5 are all taken. Descriptors above it
    // that are already open keep working. Only the soft limit is lowered, so the destructor may
    // raise it again without special rights.
    NoDescriptorLeft()
    {
        EXPECT_EQ (::getrlimit (RLIMIT_NOFILE, &saved), 0);
        // The lowest free descriptor: every one below it is open.
        lowest = ::open ("/dev/null", O_RDONLY | O_CLOEXEC);
        EXPECT_GE (lowest, 0);
        auto limit = saved;
        limit.rlim_cur = (rlim_t) lowest + 1;
        EXPECT_EQ (::setrlimit (RLIMIT_NOFILE, &limit), 0);
    }

    ~NoDescriptorLeft()
    {
        ::setrlimit (RLIMIT_NOFILE, &saved);
        ::close (lowest);
    }

private:
    rlimit saved {};
    int lowest = -1;
};

// A watch begun right after the file was written (within the same tick of the clock the kernel
// stamps file times with) sees a write of the same bytes' length in place, whether the kernel
// reports it or a comparison of the file's size and time finds it, as it sees a file cut,
// replaced, moved or deleted while a reader holds it open. Reading the file, or changing its
// permissions, is no change; nor is a touch where the kernel reports the writes.
TEST (FileChangeWatch, SeesEveryChangeAfterItBeganAndNoneBefore)
{
    PrivateTempFolder base;
    juce::String error;
    ASSERT_TRUE (base.create ("korvo-platform-test", error)) << error;
    const auto file = base.getFolder().getChildFile ("audio");
    const auto path = file.getFullPathName().toStdString();

    const auto writeInPlace = [&path] {
        const auto fd = ::open (path.c_str(), O_WRONLY);
        ASSERT_GE (fd, 0);
        // Two bytes at offset 3 turn "0123456789" into "012zz56789", so the size gives no hint of
        // the change.
        ASSERT_EQ (::pwrite (fd, "zz", 2, 3), 2);
        ::close (fd);
    };
    const auto writeThroughAMapping = [&path] {
        const auto fd = ::open (path.c_str(), O_RDWR);
        ASSERT_GE (fd, 0);
        // A store into a shared mapping changes the file without any write call, and again leaves
        // its size as it was.
        auto* bytes = static_cast<char*> (::mmap (nullptr, 10, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
        ASSERT_NE (bytes, MAP_FAILED);
        bytes[4] = 'z';
        ::munmap (bytes, 10);
        ::close (fd);
    };
    // As touch(1) does it: opened for writing, both times set to now, closed.
    const auto touch = [&path] {
        const auto fd = ::open (path.c_str(), O_WRONLY);
        ASSERT_GE (fd, 0);
        // A null pointer sets both the access and the modification time to the present.
        ASSERT_EQ (::futimens (fd, nullptr), 0);
        ::close (fd);
    };
    // Each change has one expected answer for a watch that the kernel serves and one for a watch
    // that has to compare size and time.
    struct Case
    {
        const char* what;
        std::function<void()> change;
        bool seenByTheKernel, seenByComparison;
    };
    // Only the touched file gives different answers: its bytes are the same, but its time has
    // moved. The replaced file gets the very same ten characters and still counts as changed,
    // because another file now has the name.
    const Case cases[] = {
        { "nothing", [] {}, false, false },
        { "read to its end", [&file] { juce::ignoreUnused (file.loadFileAsString()); }, false, false },
        { "opened for writing and closed unwritten", [&path] { ::close (::open (path.c_str(), O_WRONLY)); }, false, false },
        { "permissions changed", [&path] { ASSERT_EQ (::chmod (path.c_str(), 0400), 0); }, false, false },
        { "touched", touch, false, true },
        { "written in place", writeInPlace, true, true },
        { "written through a shared mapping", writeThroughAMapping, true, true },
        { "cut", [&path] { ASSERT_EQ (::truncate (path.c_str(), 4), 0); }, true, true },
        { "replaced", [&file] {
              const auto other = file.getSiblingFile ("other");
              ASSERT_TRUE (other.replaceWithText ("0123456789"));
              ASSERT_TRUE (other.moveFileTo (file));
          }, true, true },
        { "moved away", [&file] { ASSERT_TRUE (file.moveFileTo (file.getSiblingFile ("moved"))); }, true, true },
        { "deleted", [&file] { ASSERT_TRUE (file.deleteFile()); }, true, true },
    };
    for (const auto byTheKernel : { true, false })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.what) + (byTheKernel ? ", reported by the kernel" : ", found by comparison"));
            // Some cases leave the file moved, deleted or read-only, so each one begins with a new
            // file of ten bytes.
            file.deleteFile();
            ASSERT_TRUE (file.replaceWithText ("0123456789"));
            // The lambda runs at once, so that NoDescriptorLeft lives only while the watch is
            // being constructed. The limit is restored before the reader below needs a descriptor
            // of its own.
            const auto watch = [&file, byTheKernel] {
                if (byTheKernel)
                    return std::make_unique<FileChangeWatch> (file, nullptr);
                NoDescriptorLeft noneLeft;
                return std::make_unique<FileChangeWatch> (file, nullptr);
            }();
            // Confirms that the watch really took the intended way; otherwise both rounds could
            // test the same one.
            ASSERT_EQ (watch->watchesWrites(), byTheKernel);
            // The open reader keeps the old contents alive after a deletion or a replacement, so
            // the watch cannot count on the file itself disappearing.
            juce::FileInputStream reader (file);
            ASSERT_TRUE (reader.openedOk());
            EXPECT_FALSE (watch->hasChanged());

            c.change();
            const auto seen = byTheKernel ? c.seenByTheKernel : c.seenByComparison;
            EXPECT_EQ (watch->hasChanged(), seen);
            // Asking must not use up the answer, so a second call has to agree with the first.
            EXPECT_EQ (watch->hasChanged(), seen) << "the answer stays";
        }
    }
}

// A started program and the process it starts in turn end together, stopped or not; a process
// started elsewhere, or one already ended, is never signalled.
TEST (DetachedLaunch, EndsTheWholeGroupOfAProcessItStartedAndNoOther)
{
    PrivateTempFolder base;
    juce::String error;
    ASSERT_TRUE (base.create ("korvo-launch-test", error)) << error;
    const auto program = base.getFolder().getChildFile ("program");
    const auto grandchild = base.getFolder().getChildFile ("grandchild");
    // The script starts a sleeper, writes down its id and waits for it. The line ending is given
    // because JUCE would otherwise write "\r\n", and the carriage return would become part of the
    // interpreter's name.
    ASSERT_TRUE (program.replaceWithText ("#!/bin/sh\nsleep 60 &\necho $! > '" + grandchild.getFullPathName() + "'\nwait\n", false, false, "\n"));
    ASSERT_TRUE (program.setExecutePermission (true));

    const auto pid = DetachedLaunch::start (program);
    ASSERT_GT (pid, 0);
    // The shell creates the file before it writes the number, so the wait is for a positive number
    // and not for the file.
    ASSERT_TRUE (waitFor ([&] { return grandchild.loadFileAsString().getIntValue() > 0; }));
    const auto sleeper = (pid_t) grandchild.loadFileAsString().getIntValue();
    // A stopped process does not act on a polite signal until it is continued, so ending this one
    // takes more than a request to terminate.
    ASSERT_EQ (::kill (pid, SIGSTOP), 0);

    // This child shares the test's own process group. Signalling its group would hit the test
    // program as well.
    const auto elsewhere = ::fork();
    if (elsewhere == 0)
    {
        ::pause();
        ::_exit (0);
    }
    ASSERT_GT (elsewhere, 0);
    EXPECT_FALSE (DetachedLaunch::endGroup (elsewhere));
    EXPECT_FALSE (DetachedLaunch::endGroup (::getpid()));
    EXPECT_TRUE (isRunning (elsewhere));
    ::kill (elsewhere, SIGKILL);
    ::waitpid (elsewhere, nullptr, 0);

    EXPECT_TRUE (DetachedLaunch::endGroup (pid));
    int code = 0;
    EXPECT_TRUE (waitFor ([&] { return DetachedLaunch::hasEnded (pid, code); }));
    // The variable began at 0, so the -1 comes from hasEnded(), which gives it here for a process
    // ended by a signal.
    EXPECT_EQ (code, -1);
    // The sleeper is not a child of this process and may stay a zombie for a while, which
    // isRunning() already counts as ended.
    EXPECT_TRUE (waitFor ([&] { return ! isRunning (sleeper); })) << "the program's own child outlived it";
    // Once a process has ended, its id may be given to another one, so it must not be signalled
    // again.
    EXPECT_FALSE (DetachedLaunch::endGroup (pid)) << "an ended process";
    DetachedLaunch::forget (pid);
}
