#include "shared/platform/CaptureSystemCheck.h"
#include "shared/platform/FileChangeWatch.h"
#include "shared/platform/FileTrust.h"
#include "shared/platform/FolderRoots.h"
#include "shared/platform/PrivateTempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

namespace
{
mode_t modeOf (const juce::File& file)
{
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
    const auto outer = FolderRoots::underFolder (juce::File ("/nowhere/outer"));
    const auto inner = FolderRoots::underFolder (juce::File ("/nowhere/inner"));
    {
        FolderRoots::ScopedOverride outerOverride (outer);
        EXPECT_EQ (FolderRoots::installed().userDocuments, juce::File ("/nowhere/outer/Documents"));
        {
            FolderRoots::ScopedOverride innerOverride (inner);
            EXPECT_EQ (FolderRoots::installed().commonApplicationData, juce::File ("/nowhere/inner/Common Data"));
        }
        EXPECT_EQ (FolderRoots::installed().temporary, juce::File ("/nowhere/outer/Temp"));
    }
    EXPECT_EQ (FolderRoots::installed().userDocuments, system.userDocuments);
}

TEST (PrivateTempFolder, IsPrivateUnpredictableAndRemovedWithItsObject)
{
    juce::String error;
    juce::File firstFolder;
    {
        PrivateTempFolder first;
        PrivateTempFolder second;
        ASSERT_TRUE (first.create ("korvo-platform-test", error)) << error;
        ASSERT_TRUE (second.create ("korvo-platform-test", error)) << error;

        firstFolder = first.getFolder();
        EXPECT_TRUE (firstFolder.isDirectory());
        EXPECT_EQ (modeOf (firstFolder), 0700u);
        EXPECT_NE (firstFolder, second.getFolder());
        EXPECT_TRUE (firstFolder.getFileName().startsWith ("korvo-platform-test-"));
        EXPECT_EQ (firstFolder.getParentDirectory(), FolderRoots::installed().temporary);

        ASSERT_TRUE (firstFolder.getChildFile ("nested").getChildFile ("work.wav").create());
    }
    EXPECT_FALSE (firstFolder.exists());
}

TEST (PrivateTempFolder, FailsWithAReasonWhenTheRootIsMissing)
{
    PrivateTempFolder base;
    juce::String error;
    ASSERT_TRUE (base.create ("korvo-platform-test", error)) << error;

    FolderRoots roots = FolderRoots::underFolder (base.getFolder());
    FolderRoots::ScopedOverride useRoots (roots);
    PrivateTempFolder folder;
    EXPECT_FALSE (folder.create ("x", error));
    EXPECT_FALSE (folder.isValid());
    EXPECT_TRUE (error.contains (roots.temporary.getFullPathName()));

    ASSERT_TRUE (roots.temporary.createDirectory());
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
    for (const auto& c : { Case { 0755, true }, Case { 0700, true }, Case { 0775, false }, Case { 0757, false } })
    {
        ::chmod (file.getFullPathName().toRawUTF8(), c.mode);
        EXPECT_EQ (FileTrust::isTrusted (file), c.trusted) << std::oct << c.mode;
    }

    EXPECT_FALSE (FileTrust::isTrusted (base.getFolder().getChildFile ("missing")));
    EXPECT_FALSE (FileTrust::isTrusted (juce::File()));
    EXPECT_TRUE (FileTrust::isTrusted (juce::File ("/usr/bin"))) << "owned by the superuser";
}

// A watch begun right after the file was written (within the same tick of the clock the kernel
// stamps file times with) still sees a write of the same bytes' length in place, as it sees a
// file cut, replaced or deleted; reading the file is no change.
TEST (FileChangeWatch, SeesEveryChangeAfterItBeganAndNoneBefore)
{
    PrivateTempFolder base;
    juce::String error;
    ASSERT_TRUE (base.create ("korvo-platform-test", error)) << error;
    const auto file = base.getFolder().getChildFile ("audio");

    const auto writeInPlace = [&file] {
        const auto fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY);
        ASSERT_GE (fd, 0);
        ASSERT_EQ (::pwrite (fd, "zz", 2, 3), 2);
        ::close (fd);
    };
    struct Case
    {
        const char* what;
        std::function<void()> change;
        bool seen;
    };
    const Case cases[] = {
        { "nothing", [] {}, false },
        { "read to its end", [&file] { juce::ignoreUnused (file.loadFileAsString()); }, false },
        { "written in place", writeInPlace, true },
        { "cut", [&file] { ASSERT_EQ (::truncate (file.getFullPathName().toRawUTF8(), 4), 0); }, true },
        { "replaced", [&file] {
              const auto other = file.getSiblingFile ("other");
              ASSERT_TRUE (other.replaceWithText ("0123456789"));
              ASSERT_TRUE (other.moveFileTo (file));
          }, true },
        { "deleted", [&file] { ASSERT_TRUE (file.deleteFile()); }, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (file.replaceWithText ("0123456789"));
        FileChangeWatch watch (file, nullptr);
        EXPECT_FALSE (watch.hasChanged());
        c.change();
        EXPECT_EQ (watch.hasChanged(), c.seen);
        EXPECT_EQ (watch.hasChanged(), c.seen) << "the answer stays";
    }
}
