// The stem cache's files and folders: digests, FLAC round trips with their peak scale, the
// checks that refuse a changed file, the lookup order of cached names and the folder rules that
// keep deletions inside a session's "Stems" folder.
#include "files/FileTestFolder.h"
#include "plugin/files/stems/Md5Digest.h"
#include "plugin/files/stems/StemCacheFiles.h"
#include "plugin/jobs/stems/StemCacheFolders.h"
#include "plugin/jobs/stems/StemCacheIdentity.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace korvo::test;
using namespace StemCacheFiles;

namespace
{
// A sine of the given peak, each channel shifted by one radian so that swapped or duplicated
// channels would show. 3000 frames already cover 30 radians, almost five periods, so the peak is
// very nearly reached.
juce::AudioBuffer<float> tone (int channels, int frames, float peak)
{
    juce::AudioBuffer<float> buffer (channels, frames);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            buffer.setSample (c, i, peak * (float) std::sin (0.01 * i + c));
    return buffer;
}

// The largest magnitude over all channels; 0 for a buffer without channels.
float peakOf (const juce::AudioBuffer<float>& b)
{
    auto peak = 0.0f;
    for (int c = 0; c < b.getNumChannels(); ++c)
        peak = std::max (peak, b.getMagnitude (c, 0, b.getNumSamples()));
    return peak;
}

// A session's cache as it lies on disk: Data/Session 3/Stems/Track 2 - Loop. The members are
// initialised in the order they are declared and each builds on the one before, so the order must
// stay. Creating the track folder creates its parents too.
struct CacheTree
{
    FileTestFolder files;
    juce::File base = files.file ("Data");
    juce::File stems = base.getChildFile ("Session 3").getChildFile ("Stems");
    juce::File track = stems.getChildFile ("Track 2 - Loop");
    CacheTree() { track.createDirectory(); }
};
} // namespace

// MD5 works in blocks of 64 bytes: 80 bytes spill into a second block, and 1000000 bytes are
// exactly 15625 blocks, so the padding needs a block of its own. Each input is digested from
// memory in one piece and again from a file.
TEST (StemCacheFiles, DigestsMatchTheKnownValuesAcrossBlockBoundaries)
{
    const struct
    {
        std::string input;
        const char* md5;
    } cases[] = {
        { "", "d41d8cd98f00b204e9800998ecf8427e" },
        { "abc", "900150983cd24fb0d6963f7d28e17f72" },
        { "12345678901234567890123456789012345678901234567890123456789012345678901234567890", "57edf4a22be3c955ac49da2e2107b67a" },
        { std::string (1000000, 'a'), "7707d6ae4e027c70eea2a935c2296f21" },
    };
    FileTestFolder files;
    for (const auto& c : cases)
    {
        Md5Digest digest;
        digest.add (c.input.data(), c.input.size());
        EXPECT_EQ (digest.finishAsHex(), c.md5) << c.input.size() << " bytes";

        const auto file = files.file ("bytes.bin");
        file.replaceWithData (c.input.data(), c.input.size());
        // The guarded stream counts an empty file as a failed read: no cached stem is ever empty.
        EXPECT_EQ (computeFileDigest (file), c.input.empty() ? juce::String() : juce::String (c.md5)) << "read in 512-byte pieces";
    }
    // A file that cannot be read gives an empty text, not the digest of no bytes.
    EXPECT_EQ (computeFileDigest (files.file ("missing.bin")), "");
}

// A peak of 1.5 is beyond full scale, so the write scales the audio down and records the factor in
// the info; the load needs that same info to restore the level. The info is also what the file is
// later checked against.
TEST (StemCacheFiles, AStemComesBackAtItsLevelAndAChangedFileIsRefused)
{
    CacheTree tree;
    auto loud = tone (2, 50000, 1.5f);
    // Kept for the comparison after loading, so that it does not depend on what the write does to
    // the buffer it is handed.
    const auto original = loud;
    const auto file = stemCacheFlacFile (tree.track, "Drums");
    EXPECT_EQ (file.getFileName(), "Track 2 - Loop - Drums.flac");

    StemFileInfo info;
    juce::String error;
    ASSERT_TRUE (writeCachedStem (file, loud, 44100.0, info, {}, error)) << error;
    // The peak is brought to 0.999: 0.999 / 1.5 = 0.666, and a stored sample of 0.666 comes back
    // as 1.0.
    EXPECT_NEAR (info.peakScale, 0.999f / 1.5f, 1e-6f);
    EXPECT_EQ (info.numSamples, 50000);
    EXPECT_EQ (info.md5, computeFileDigest (file));
    ASSERT_TRUE (isCachedStemValid (file, info));

    juce::AudioBuffer<float> back;
    ASSERT_TRUE (loadCachedStem (file, info, back));
    ASSERT_EQ (back.getNumChannels(), 2);
    ASSERT_EQ (back.getNumSamples(), 50000);
    EXPECT_NEAR (peakOf (back), 1.5f, 1e-3f);
    // Compares every 997th frame of the second channel, which also shows that the channels were
    // not swapped.
    for (int i = 0; i < 50000; i += 997)
        EXPECT_NEAR (back.getSample (1, i), original.getSample (1, i), 1e-5f);

    // Each of these makes the cached file unusable.
    auto shorter = info;
    // The audio is intact, but the length must match to the frame: 49999 is refused for a file of
    // 50000.
    shorter.numSamples -= 1;
    auto otherDigest = info;
    otherDigest.md5 = computeFileDigest (tree.track);
    auto noDigest = info;
    // A missing digest does not mean that the check is skipped: the file is refused.
    noDigest.md5.clear();
    EXPECT_FALSE (isCachedStemValid (file, shorter));
    EXPECT_FALSE (isCachedStemValid (file, otherDigest));
    EXPECT_FALSE (isCachedStemValid (file, noDigest));
    EXPECT_FALSE (isCachedStemValid (tree.track.getChildFile ("Vocals.wav"), info));

    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    // An exclusive or with a value other than zero always changes the byte, and the file keeps its
    // size, so only its contents can give the change away.
    static_cast<char*> (bytes.getData())[bytes.getSize() / 2] ^= 0x5a;
    file.replaceWithData (bytes.getData(), bytes.getSize());
    EXPECT_FALSE (isCachedStemValid (file, info)) << "one changed byte";
}

TEST (StemCacheFiles, MonoStemsStayMonoAndAStoppedWriteLeavesNoFile)
{
    CacheTree tree;
    auto mono = tone (1, 3000, 0.5f);
    const auto file = stemCacheFlacFile (tree.track, "Bass");
    StemFileInfo info;
    juce::String error;
    ASSERT_TRUE (writeCachedStem (file, mono, 48000.0, info, {}, error)) << error;
    // Audio that fits is stored as it is: a peak of 0.5 is not raised to 0.999, and the scale
    // stays exactly 1.
    EXPECT_EQ (info.peakScale, 1.0f);
    juce::AudioBuffer<float> back;
    ASSERT_TRUE (loadCachedStem (file, info, back));
    EXPECT_EQ (back.getNumChannels(), 1);

    auto longStem = tone (2, 200000, 0.5f);
    StemFileInfo stopped;
    // The callback asks to stop from its first call on. The path still holds the stem written
    // above, and that file must be gone as well, so a stopped write never leaves an older stem to
    // be taken for the new one.
    EXPECT_FALSE (writeCachedStem (file, longStem, 48000.0, stopped, [] { return true; }, error));
    EXPECT_FALSE (file.exists());
    EXPECT_TRUE (error.isEmpty()) << "a stop is no failure";
    // No channels and no frames: unlike a stop, this is a failure and has a message, which names
    // the file.
    juce::AudioBuffer<float> empty;
    EXPECT_FALSE (writeCachedStem (file, empty, 48000.0, stopped, {}, error));
    EXPECT_EQ (error, "\"Track 2 - Loop - Bass.flac\" has no audio to write");
}

// The files are created in the reverse of the lookup order, so each new one must win over those
// already there: legacy alone, then WAV over legacy, then FLAC over both.
TEST (StemCacheFiles, CachedNamesAreLookedUpFlacThenWavThenLegacy)
{
    CacheTree tree;
    const auto flac = stemCacheFlacFile (tree.track, "Vocals");
    const auto wav = stemCacheWavFile (tree.track, "Vocals");
    const auto legacy = legacyStemCacheFile (tree.track, "Vocals");
    EXPECT_EQ (findCachedStemFile (tree.track, "Vocals"), legacy) << "returned even when nothing exists";
    legacy.create();
    EXPECT_EQ (findCachedStemFile (tree.track, "Vocals"), legacy);
    wav.create();
    EXPECT_EQ (findCachedStemFile (tree.track, "Vocals"), wav);
    flac.create();
    EXPECT_EQ (findCachedStemFile (tree.track, "Vocals"), flac);

    // The original may be cached under either of two names, and both must go, while the other
    // stems in the folder stay.
    const auto original = stemCacheWavFile (tree.track, "Original");
    const auto oldOriginal = legacyStemCacheFile (tree.track, "Original");
    original.create();
    oldOriginal.create();
    deleteCachedOriginalStem (tree.track);
    EXPECT_FALSE (original.exists());
    EXPECT_FALSE (oldOriginal.exists());
    EXPECT_TRUE (flac.exists());
}

// Checks first which folders count, then that clearing follows the same rules. A track folder must
// lie directly in a folder named exactly "Stems", need not exist yet, and must not be a link.
TEST (StemCacheFolders, OnlyTrackFoldersOfASessionsStemsFolderCount)
{
    CacheTree tree;
    const auto upperCase = tree.stems.getSiblingFile ("STEMS");
    upperCase.getChildFile ("Track 1").createDirectory();
    const auto outside = tree.files.file ("Elsewhere");
    outside.getChildFile ("keep.txt").create();
    // The link has a proper track folder's name, so only its being a link can rule it out.
    const auto link = tree.stems.getChildFile ("Track 9");
    ASSERT_EQ (::symlink (outside.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);

    const struct
    {
        const char* name;
        juce::File folder;
        bool accepted;
    } trackCases[] = {
        { "track folder", tree.track, true },
        { "one that does not exist yet", tree.stems.getChildFile ("Track 4"), true },
        { "not a track folder", tree.stems.getChildFile ("Loops"), false },
        { "another case of Stems", upperCase.getChildFile ("Track 1"), false },
        { "a link to a folder elsewhere", link, false },
        { "nested deeper", tree.track.getChildFile ("Track 1"), false },
    };
    for (const auto& c : trackCases)
        EXPECT_EQ (StemCacheFolders::isTrackFolderOf (c.folder, tree.stems), c.accepted) << c.name;

    EXPECT_TRUE (StemCacheFolders::isStemsFolderOf (tree.stems, tree.base, "Session "));
    // The session folder's name must begin with the given prefix; further down, the right folders
    // under another base are refused too.
    EXPECT_FALSE (StemCacheFolders::isStemsFolderOf (tree.base.getChildFile ("Project 3").getChildFile ("Stems"), tree.base, "Session "));
    EXPECT_FALSE (StemCacheFolders::isStemsFolderOf (upperCase, tree.base, "Session "));
    EXPECT_FALSE (StemCacheFolders::isStemsFolderOf (tree.stems, tree.files.file ("Other"), "Session "));

    StemCacheFolders::clearTrackFolder (link, tree.stems);
    EXPECT_TRUE (outside.getChildFile ("keep.txt").exists()) << "a link is never followed";
    // Removed by hand, because a link left behind would keep the Stems folder from being empty at
    // the end of this test.
    link.deleteFile();

    const auto second = tree.stems.getChildFile ("Track 5");
    second.getChildFile ("x.flac").create();
    tree.track.getChildFile ("y.flac").create();
    StemCacheFolders::clearTrackFolder (second, tree.stems);
    EXPECT_FALSE (second.exists());
    EXPECT_TRUE (tree.stems.isDirectory()) << "another track's folder is left";
    StemCacheFolders::clearTrackFolder (tree.track, tree.stems);
    EXPECT_FALSE (tree.stems.exists()) << "the last track folder takes the empty Stems folder with it";
}

// Track indexes count from 0 and names from 1. Characters that a file name cannot hold are
// dropped, and when nothing is left the dash goes too. The cut comes before the trim: 39 letters
// and a space make 40 characters, and then the space at the end is trimmed, leaving 39.
TEST (StemCacheFolders, TrackFoldersAreNamedByTheTrackAndUpTo40CharactersOfItsName)
{
    const struct
    {
        int track;
        juce::String base;
        juce::String expected;
    } cases[] = {
        { 2, "My Song", "Track 3 - My Song" },
        { 2, "Night Loop (Live)", "Track 3 - Night Loop (Live)" },
        { 0, "", "Track 1" },
        { 0, " :*? ", "Track 1" },
        { 8, "a/b\\c", "Track 9 - abc" },
        { 1, juce::String::repeatedString ("x", 39) + " tail", "Track 2 - " + juce::String::repeatedString ("x", 39) },
    };
    for (const auto& c : cases)
        EXPECT_EQ (StemCacheFolders::trackFolderName (c.track, c.base), c.expected) << c.base;
}

// The key is the model's id and "c53e236", the first seven of identityA's characters, followed by
// two more fields. identityB has no part in it, so a change to that alone keeps the key.
TEST (StemCacheIdentity, KeyTakesTheModelAndSevenCharactersOfItsFirstIdentity)
{
    StemSeparation::StemModelInfo info;
    info.modelId = "demucs_htdemucs_v4_openvino";
    info.identityA = "c53e236c91a06a3f4cee4c4cff9e4c6b256afd42";
    info.identityB = "ignored";
    EXPECT_EQ (StemCacheIdentity::makeKey (info), "demucs_htdemucs_v4_openvino:c53e236:pp2:44100");
}
