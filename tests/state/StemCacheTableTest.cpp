/*
 * Checks how the table of cached stem files is written and read, how an engine stem number finds
 * its file entry, and which stored folder paths a track may use. The tree tests build a table or a
 * tree by hand and send it through XML text before reading it. The folder tests share a fixture
 * that creates real directories, since the decision depends on how paths and symbolic links
 * resolve on disk.
 */
#include "plugin/state/StemCacheTable.h"
#include "state/StateTestHelpers.h"

#include <gtest/gtest.h>

#include <unistd.h>

using korvo::test::makeTree;

TEST (StemCacheTree, writesOnlyEntriesThatHoldSomething)
{
    StemCacheTable table;
    EXPECT_EQ (writeStemCacheTree (table).getNumChildren(), 0);

    // One field away from its default of 1.0 is enough for a track to count as filled and be
    // written.
    table.tracks[4].files[StemCacheTrack::drumsFile].peakScale = 0.5f;
    const auto tree = writeStemCacheTree (table);
    EXPECT_EQ (static_cast<int> (tree["version"]), 3);
    ASSERT_EQ (tree.getNumChildren(), 1);
    EXPECT_EQ (static_cast<int> (tree.getChild (0)["trackIndex"]), 4);
    // The track is written with five file children, although just one of the files was changed.
    EXPECT_EQ (tree.getChild (0).getNumChildren(), 5);

    StemCacheTable back;
    ASSERT_TRUE (readStemCacheTree (korvo::test::throughXmlText (tree), back));
    EXPECT_TRUE (back == table);
}

TEST (StemCacheTree, ignoresChildrenOfNoSlotAndKeepsDefaultsForWhatIsMissing)
{
    // makeTree sets version 1 first and then applies the given properties, so the 3 here replaces
    // it.
    auto tree = makeTree ("StemCacheTree", { { "version", 3 } });
    // Neither an index of 9 nor a missing index may land in a slot; the loop below would show a
    // missing one being taken as track 0.
    tree.appendChild (makeTree ("StemCacheTrack", { { "trackIndex", 9 }, { "stemsSaved", true } }, false), nullptr);
    tree.appendChild (makeTree ("StemCacheTrack", { { "stemsSaved", true } }, false), nullptr);
    auto entry = makeTree ("StemCacheTrack", { { "trackIndex", 2 }, { "stemsSaved", true } }, false);
    // 8589934597 is 2^33 + 5, so a reader that went through 32 bits would lose the upper part. The
    // non-finite values must leave the defaults, 1.0 for the peak scale and 0.0 for the sample
    // rate.
    entry.appendChild (makeTree ("DrumsFile", { { "numSamples", "8589934597" }, { "peakScale", "nan" }, { "sampleRate", "inf" } }, false), nullptr);
    tree.appendChild (entry, nullptr);

    StemCacheTable table;
    ASSERT_TRUE (readStemCacheTree (korvo::test::throughXmlText (tree), table));
    for (int t = 0; t < StemCacheTable::numTracks; ++t)
        EXPECT_EQ (table.tracks[static_cast<size_t> (t)].isEmpty(), t != 2) << t;
    const auto& slot = table.tracks[2];
    EXPECT_TRUE (slot.folderPath.isEmpty());
    EXPECT_EQ (slot.files[StemCacheTrack::drumsFile].numSamples, 8589934597LL);
    EXPECT_EQ (slot.files[StemCacheTrack::drumsFile].peakScale, 1.0f);
    EXPECT_EQ (slot.files[StemCacheTrack::drumsFile].sampleRate, 0.0);
    EXPECT_TRUE ((slot.files[StemCacheTrack::vocalsFile] == StemFileInfo {}));
}

TEST (StemCacheTrack, looksFilesUpByTheEnginesStemNumbering)
{
    StemCacheTrack entry;
    // Each file gets a different sample count, so the number returned by a lookup tells which file
    // was picked. Stem types 1 to 4 mean vocals, drums, other and bass; 0 and 5 give an empty
    // entry.
    for (int f = 0; f < StemCacheTrack::numFiles; ++f)
        entry.files[static_cast<size_t> (f)].numSamples = f + 1;
    EXPECT_EQ (entry.fileForStemType (1).numSamples, StemCacheTrack::vocalsFile + 1);
    EXPECT_EQ (entry.fileForStemType (2).numSamples, StemCacheTrack::drumsFile + 1);
    EXPECT_EQ (entry.fileForStemType (3).numSamples, StemCacheTrack::otherFile + 1);
    EXPECT_EQ (entry.fileForStemType (4).numSamples, StemCacheTrack::bassFile + 1);
    EXPECT_TRUE ((entry.fileForStemType (0) == StemFileInfo {}));
    EXPECT_TRUE ((entry.fileForStemType (5) == StemFileInfo {}));
}

// Builds a session's stems folder with one track folder in it, and a second folder outside the
// session for paths that must be refused.
class TrustedStemFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        stems = root.getFile().getChildFile ("Session 123").getChildFile ("Stems");
        ASSERT_TRUE (stems.createDirectory());
        ASSERT_TRUE (stems.getChildFile ("Track 3 - Night Loop").createDirectory());
        ASSERT_TRUE (outside.createDirectory());
    }

    // An empty juce::File is the refusal, which this turns into false. Track indices start at 0
    // while folder names start at 1, so the default of 2 belongs to "Track 3".
    bool trusted (const juce::String& path, int track = 2) const
    {
        StemCacheTrack entry;
        entry.folderPath = path;
        return entry.trustedFolder (stems, track) != juce::File();
    }

    // Must stay ahead of the folder below, whose initialiser uses it; members are initialised in
    // the order of declaration.
    korvo::test::TemporaryFolder root;
    juce::File stems;
    juce::File outside = root.getFile().getChildFile ("Precious");
};

TEST_F (TrustedStemFolder, acceptsOnlyTheTracksOwnFolderInsideTheSessionsStems)
{
    EXPECT_TRUE (trusted (stems.getChildFile ("Track 3 - Night Loop").getFullPathName()));
    // This folder was never created, so a matching name in the right place is enough.
    EXPECT_TRUE (trusted (stems.getChildFile ("Track 3").getFullPathName()));

    // Index 3 needs "Track 4". "Track 30" shows that merely starting with the right characters
    // does not make a match.
    EXPECT_FALSE (trusted (stems.getChildFile ("Track 3 - Night Loop").getFullPathName(), 3));
    EXPECT_FALSE (trusted (stems.getChildFile ("Track 30").getFullPathName()));
    EXPECT_FALSE (trusted (outside.getFullPathName()));
    EXPECT_FALSE (trusted (stems.getFullPathName()));
    // Both paths pass through the stems folder but leave it once the dots are resolved: the first
    // ends in the outside folder, the second in a "Track 3" beside Stems. Comparing the unresolved
    // text would accept them.
    EXPECT_FALSE (trusted (stems.getFullPathName() + "/Track 3 - Night Loop/../../../Precious"));
    EXPECT_FALSE (trusted (stems.getFullPathName() + "/../Stems/Track 3/../../Track 3"));
    EXPECT_FALSE (trusted ("Track 3"));
    EXPECT_FALSE (trusted (""));

    StemCacheTrack entry;
    entry.folderPath = stems.getChildFile ("Track 3").getFullPathName();
    EXPECT_EQ (entry.trustedFolder ({}, 2), juce::File());
}

TEST_F (TrustedStemFolder, followsLinksBeforeJudging)
{
    // The link has a fitting name and sits in the right place, but its target is outside, and the
    // target decides.
    const auto link = stems.getChildFile ("Track 3 - Link");
    ASSERT_EQ (::symlink (outside.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
    EXPECT_FALSE (trusted (link.getFullPathName()));

    // Here the link leads to the real stems folder, so a path spelled differently from the
    // session's own is still accepted.
    const auto linkedStems = root.getFile().getChildFile ("StemsLink");
    ASSERT_EQ (::symlink (stems.getFullPathName().toRawUTF8(), linkedStems.getFullPathName().toRawUTF8()), 0);
    EXPECT_TRUE (trusted (linkedStems.getChildFile ("Track 3 - Night Loop").getFullPathName()));
}
