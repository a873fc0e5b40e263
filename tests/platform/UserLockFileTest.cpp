/*
 * Lets two UserLockFile objects compete for one name, then checks the owner and permissions of the
 * lock file and its folder.
 */
#include "shared/platform/UserLockFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

TEST (UserLockFile, OneHolderAtATimeInAFileOnlyThisUserCanReach)
{
    // The process id keeps test programs that run side by side from sharing a lock.
    const juce::String name = "KorvoLockTest" + juce::String (::getpid());
    UserLockFile first (name);
    UserLockFile second (name);

    ASSERT_TRUE (first.tryEnter (0));
    const auto start = juce::Time::getMillisecondCounter();
    EXPECT_FALSE (second.tryEnter (200));
    // The ten milliseconds of slack allow for the coarse clock.
    EXPECT_GE (juce::Time::getMillisecondCounter() - start, 190u) << "waits as long as it was told";

    first.exit();
    EXPECT_TRUE (second.tryEnter (0));

    const auto folder = UserLockFile::lockFolder();
    const auto file = folder.getChildFile (name + ".lock");
    struct stat info {};
    ASSERT_EQ (::lstat (file.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_TRUE (S_ISREG (info.st_mode));
    EXPECT_EQ (info.st_uid, ::geteuid());
    EXPECT_EQ (info.st_mode & 0777, 0600u);
    ASSERT_EQ (::lstat (folder.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_uid, ::geteuid());
    // The mask 0022 holds the write bits of group and others; write access to the folder would
    // allow replacing the file despite its own 0600.
    EXPECT_EQ (info.st_mode & 0022, 0u) << "nobody else can replace the lock file";
    EXPECT_FALSE (folder.getFullPathName().startsWith ("/tmp")) << "not in the shared temporary folder";
    second.exit();
    file.deleteFile();
}
