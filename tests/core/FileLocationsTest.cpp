/*
 * Checks which paths FileLocations gives for tools, user folders and sessions, against temporary
 * roots instead of the real folders of the machine. Each test creates a TemporaryRoots first, then
 * builds only the files and folders its case needs and compares the returned paths. An empty
 * juce::File stands for a path that is not available.
 */
#include "plugin/core/FileLocations.h"

#include "core/TemporaryRoots.h"

#include <gtest/gtest.h>

using korvo::test::TemporaryRoots;

// The tools folder is deliberately not created, so even the paths that are otherwise given without
// testing their own file must come back empty.
TEST (FileLocations, WithoutToolsFolderEveryToolIsMissing)
{
    TemporaryRoots temp;

    for (const auto& path : { FileLocations::getLameExecutablePath(), FileLocations::getFfmpegExecutablePath(),
                              FileLocations::getMlFolder(), FileLocations::getDemucsModelXmlPath(),
                              FileLocations::getDemucsModelBinPath(), FileLocations::getOpenVinoFolder(),
                              FileLocations::getStemHelperExecutablePath(),
                              FileLocations::getCaptureCompanionExecutablePath() })
        EXPECT_EQ (path, juce::File()) << path.getFullPathName();
}

// Builds the tools folder step by step and asks again after each step, which shows that a path
// reflects the disk at the time of the call.
TEST (FileLocations, ToolPathsFollowTheirOwnConditions)
{
    TemporaryRoots temp;
    const auto tools = TemporaryRoots::makeFolder (temp.toolsFolder());

    // Lame is named without testing its file; ffmpeg counts only as an existing file.
    EXPECT_EQ (FileLocations::getLameExecutablePath(), tools.getChildFile ("lame"));
    EXPECT_EQ (FileLocations::getFfmpegExecutablePath(), juce::File());

    TemporaryRoots::makeFolder (tools.getChildFile ("ffmpeg"));
    EXPECT_EQ (FileLocations::getFfmpegExecutablePath(), juce::File()) << "a folder is not the encoder";
    // The folder has to go before a file of the same name can take its place.
    ASSERT_TRUE (tools.getChildFile ("ffmpeg").deleteRecursively());
    TemporaryRoots::makeFile (tools.getChildFile ("ffmpeg"));
    EXPECT_EQ (FileLocations::getFfmpegExecutablePath(), tools.getChildFile ("ffmpeg"));

    // The stem paths are built without looking at the disk below the tools folder.
    EXPECT_EQ (FileLocations::getDemucsModelXmlPath(), tools.getChildFile ("ML").getChildFile ("htdemucs_fwd.xml"));
    EXPECT_EQ (FileLocations::getDemucsModelBinPath(), tools.getChildFile ("ML").getChildFile ("htdemucs_fwd.bin"));
    EXPECT_EQ (FileLocations::getStemHelperExecutablePath(),
               tools.getChildFile ("OpenVINO").getChildFile ("KorvoStemSeparation"));

    const auto companion = tools.getChildFile ("Korvo Audio Capture").getChildFile ("Korvo Audio Capture");
    // Asked before the file exists: unlike the stem paths above, this one is given only once the
    // companion is there.
    EXPECT_EQ (FileLocations::getCaptureCompanionExecutablePath(), juce::File());
    TemporaryRoots::makeFolder (companion.getParentDirectory());
    TemporaryRoots::makeFile (companion);
    EXPECT_EQ (FileLocations::getCaptureCompanionExecutablePath(), companion);
}

// Mode 0757 lets others write and 0775 lets the group write; either is enough for a tool to be
// refused. With 0755 only the owner can write, and the path is given again. Lame's mode counts
// even though a missing lame file does not.
TEST (FileLocations, ToolsThatOtherUsersCouldReplaceAreRefused)
{
    TemporaryRoots temp;
    const auto tools = TemporaryRoots::makeFolder (temp.toolsFolder());
    TemporaryRoots::makeFile (tools.getChildFile ("ffmpeg"), "x", 0757);
    TemporaryRoots::makeFile (tools.getChildFile ("lame"), "x", 0775);
    EXPECT_EQ (FileLocations::getFfmpegExecutablePath(), juce::File());
    EXPECT_EQ (FileLocations::getLameExecutablePath(), juce::File());

    ::chmod (tools.getChildFile ("ffmpeg").getFullPathName().toRawUTF8(), 0755);
    EXPECT_EQ (FileLocations::getFfmpegExecutablePath(), tools.getChildFile ("ffmpeg"));

    ::chmod (tools.getFullPathName().toRawUTF8(), 0777);
    // ffmpeg still has mode 0755 here, so its refusal comes from the folder alone: whoever can
    // write to the folder can swap the files in it.
    EXPECT_EQ (FileLocations::getToolsFolder(), juce::File());
    EXPECT_EQ (FileLocations::getFfmpegExecutablePath(), juce::File());
}

// Expected paths are built from the temporary roots, so a path taken from the real user folders
// would fail.
TEST (FileLocations, UserFoldersComeFromTheInstalledRoots)
{
    TemporaryRoots temp;
    const auto userData = temp.roots.userDocuments.getChildFile ("Ambrel DSP").getChildFile ("Korvo Sampler");

    EXPECT_EQ (FileLocations::getUserDataFolder(), userData);
    EXPECT_EQ (FileLocations::getSharedDataFolder(),
               temp.roots.userApplicationData.getChildFile ("Ambrel DSP").getChildFile ("Korvo Sampler"));
    EXPECT_EQ (FileLocations::getSessionFolder (7), userData.getChildFile ("Session 7"));
    EXPECT_EQ (FileLocations::getSessionFolder (4821).getFileName(), "Session 4821");
    // Session numbers start at 1; zero and negative numbers give an empty file instead of a folder
    // name such as "Session -3".
    EXPECT_EQ (FileLocations::getSessionFolder (0), juce::File());
    EXPECT_EQ (FileLocations::getSessionFolder (-3), juce::File());
    // This must come after the calls above, since it checks that none of them created the folder
    // as a side effect.
    EXPECT_FALSE (userData.exists()) << "building paths creates nothing";

    EXPECT_EQ (FileLocations::getReelSessionsFolderName(), "Korvo Sampler Reel Sessions");
    EXPECT_EQ (FileLocations::getMinimumCaptureSystemName(), "Windows 11");
}

// An empty path, a folder, a file of no bytes and a missing file all count as false; a single byte
// is enough for true.
TEST (FileLocations, FileExistsAndIsNotEmpty)
{
    TemporaryRoots temp;
    const auto folder = TemporaryRoots::makeFolder (temp.roots.temporary.getChildFile ("folder"));
    const auto empty = TemporaryRoots::makeFile (temp.roots.temporary.getChildFile ("empty"), "");
    const auto full = TemporaryRoots::makeFile (temp.roots.temporary.getChildFile ("full"), "1");

    EXPECT_FALSE (FileLocations::fileExistsAndIsNotEmpty (juce::File()));
    EXPECT_FALSE (FileLocations::fileExistsAndIsNotEmpty (folder));
    EXPECT_FALSE (FileLocations::fileExistsAndIsNotEmpty (empty));
    EXPECT_FALSE (FileLocations::fileExistsAndIsNotEmpty (temp.roots.temporary.getChildFile ("missing")));
    EXPECT_TRUE (FileLocations::fileExistsAndIsNotEmpty (full));
}
