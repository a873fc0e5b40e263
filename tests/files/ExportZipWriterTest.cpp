/*
 * Runs the zip writer against real files and judges its archives with the unzip and zipinfo
 * programs instead of the writer's own word. Sources are made in the temporary root and targets
 * lie under the user documents folder, so a listing of the latter shows exactly what the writer
 * left behind. A writer is opened on a target, given sources with their entry names, then
 * finished. The failure tests expect an error to stick: later calls are refused too, an earlier
 * target keeps its content and no partial archive remains.
 */
#include "files/ExportTestSupport.h"
#include "plugin/files/export/ExportZipWriter.h"
#include "support/FullDiskChild.h"

#include <functional>

namespace korvo::test
{
namespace
{
// googletest builds a new fixture object for each test, so the roots and the files in them are not
// shared between tests.
class ExportZipWriterTest : public ::testing::Test
{
protected:
    juce::File folder() const { return roots.roots.userDocuments; }

    void SetUp() override { ASSERT_TRUE (folder().createDirectory()); }

    // Writes a file of a repeatable pattern, replacing one of the same name. The bytes run 7, 38,
    // 69 and so on; as 31 is odd, 256 values pass before the pattern repeats, so shifted or
    // swapped data shows up in a comparison.
    juce::File makeSource (const juce::String& name, int bytes)
    {
        juce::MemoryBlock data ((size_t) bytes);
        for (int i = 0; i < bytes; ++i)
            static_cast<char*> (data.getData())[i] = (char) (i * 31 + 7);
        auto file = roots.roots.temporary.getChildFile (name);
        // An ASSERT cannot be used here, because it returns without a value and this helper
        // returns a file.
        EXPECT_TRUE (file.replaceWithData (data.getData(), data.getSize()));
        return file;
    }

    TemporaryRoots roots;
};

TEST_F (ExportZipWriterTest, StoredEntriesAtTheRootPassUnzipsOwnTestAndKeepTheirBytes)
{
    const auto a = makeSource ("Song (Effected).wav", 100000);
    const auto b = makeSource ("Song (Original).wav", 3);
    const auto target = folder().getChildFile ("Song.zip");

    auto writer = ExportZipWriter::open (target);
    ASSERT_TRUE (writer->addFile (a, a.getFileName())) << writer->getErrorText();
    ASSERT_TRUE (writer->addFile (b, b.getFileName())) << writer->getErrorText();
    ASSERT_TRUE (writer->finish()) << writer->getErrorText();
    writer.reset();

    // unzip -t reads every entry back and compares its checksum, without writing files.
    const auto tested = runProgram ({ "unzip", "-t", target.getFullPathName() });
    EXPECT_EQ (tested.exitCode, 0) << tested.output;

    // zipinfo -1 prints bare names, one a line, so this checks the order of the entries and the
    // absence of folder prefixes as well as the names.
    const auto listing = runProgram ({ "zipinfo", "-1", target.getFullPathName() });
    EXPECT_EQ (juce::StringArray::fromLines (listing.output.trim()),
               juce::StringArray ({ "Song (Effected).wav", "Song (Original).wav" }));

    const auto details = runProgram ({ "zipinfo", target.getFullPathName() });
    // zipinfo marks an uncompressed entry "stor" and a normally deflated one "defN".
    EXPECT_TRUE (details.output.contains (" stor ")) << details.output;
    EXPECT_FALSE (details.output.contains (" defN ")) << details.output;

    juce::MemoryBlock original;
    a.loadFileAsData (original);
    const auto unpacked = roots.roots.temporary.getChildFile ("unpacked");
    ASSERT_EQ (runProgram ({ "unzip", "-q", target.getFullPathName(), "-d", unpacked.getFullPathName() }).exitCode, 0);
    juce::MemoryBlock copy;
    unpacked.getChildFile (a.getFileName()).loadFileAsData (copy);
    EXPECT_TRUE (copy == original);
    EXPECT_EQ (filesUnder (folder()), juce::StringArray ({ "Song.zip" }));
}
TEST_F (ExportZipWriterTest, AnExistingTargetIsReplacedOnlyByAWholeArchive)
{
    const auto target = folder().getChildFile ("Song.zip");
    const auto oldArchive = juce::String ("the archive from before");

    struct Case
    {
        const char* what;
        // Returns what finish() says. The result of addFile is left unchecked because the sources
        // are still intact at that point, and the failure is due when the archive is written.
        std::function<bool (ExportZipWriter&, const juce::File& source)> run;
        const char* reason;
    };
    const std::vector<Case> failures {
        { "a source that grows after it was added",
          [] (ExportZipWriter& w, const juce::File& source) {
              w.addFile (source, source.getFileName());
              // Four more bytes make the source 300,004 long, against the 300,000 it had when it
              // was added.
              source.appendText ("more");
              return w.finish();
          },
          "changed while it was being added" },
        { "a source that is gone when the archive is written",
          [] (ExportZipWriter& w, const juce::File& source) {
              w.addFile (source, source.getFileName());
              source.deleteFile();
              return w.finish();
          },
          "Could not open" },
        { "a disk that fills up",
          [] (ExportZipWriter& w, const juce::File& source) {
              w.addFile (source, source.getFileName());
              // The limit covers finish() and is lifted when the lambda returns. Entries are
              // stored uncompressed, so 300,000 bytes cannot fit in 65,536.
              ScopedFileSizeLimit full (64 * 1024);
              return w.finish();
          },
          "The disk is full: the zip could not be written to " },
    };

    for (const auto& c : failures)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (target.replaceWithText (oldArchive));
        // Made anew in each round, since the cases before may have grown or deleted it.
        const auto source = makeSource ("Song (Drums).wav", 300000);
        auto writer = ExportZipWriter::open (target);
        EXPECT_FALSE (c.run (*writer, source));
        EXPECT_TRUE (writer->hasFailed());
        EXPECT_TRUE (writer->getErrorText().contains (c.reason)) << writer->getErrorText();
        // The late source is sound in itself, so the refusal can come only from the earlier
        // failure.
        EXPECT_FALSE (writer->addFile (makeSource ("late.wav", 10), "late.wav")) << "a failed writer refuses";
        // The folder is inspected after the writer is gone, so cleanup done by its destructor
        // counts as well.
        writer.reset();
        EXPECT_EQ (target.loadFileAsString(), oldArchive);
        EXPECT_EQ (filesUnder (folder()), juce::StringArray ({ "Song.zip" })) << "no temporary archive is left";
    }

    // The target still holds the old text from the last failed round, so this success has to
    // replace an existing file.
    auto writer = ExportZipWriter::open (target);
    ASSERT_TRUE (writer->addFile (makeSource ("Song (Bass).wav", 1000), "Song (Bass).wav"));
    ASSERT_TRUE (writer->finish()) << writer->getErrorText();
    EXPECT_FALSE (writer->getTemporaryFile().exists());
    EXPECT_EQ (runProgram ({ "unzip", "-t", target.getFullPathName() }).exitCode, 0);
    EXPECT_EQ (filesUnder (folder()), juce::StringArray ({ "Song.zip" }));
}

// On a disk with no room left the archive says the disk is full and where, and leaves nothing.
TEST_F (ExportZipWriterTest, AZipOnAFullDiskSaysTheDiskIsFull)
{
    const auto exports = folder().getChildFile ("Exports");
    ASSERT_TRUE (exports.createDirectory());
    const auto source = makeSource ("Song (Drums).wav", 300000);
    // Kept outside Exports, so the error text can still be written when that folder has no room,
    // and can be shown if the test fails.
    const auto report = roots.roots.temporary.getChildFile ("report.txt");
    const auto result = saveOnSmallFileSystem (exports.getFullPathName().toStdString(), 64 * 1024, [&] {
        auto writer = ExportZipWriter::open (exports.getChildFile ("Song.zip"));
        // Either call may be the one that runs out of room; if addFile fails, finish() is skipped.
        const bool written = writer->addFile (source, source.getFileName()) && writer->finish();
        report.replaceWithText (writer->getErrorText());
        writer.reset();
        return ! written && writer == nullptr
               && report.loadFileAsString() == "The disk is full: the zip could not be written to " + exports.getFullPathName()
               && filesUnder (exports).isEmpty();
    });
    if (result == cannotMountSmallFileSystem)
        GTEST_SKIP() << "no small file system can be mounted here; the size-limited case above covers the message";
    EXPECT_EQ (result, 0) << report.loadFileAsString();
}

TEST_F (ExportZipWriterTest, NamesThatCouldReachOutsideTheArchiveAreRefused)
{
    // Covers absolute paths, climbing out with either kind of slash, a control character, and
    // names with an empty or "." part. "a/../../b.wav" goes one folder down and two up, so a check
    // of the start of the name would miss it.
    for (const juce::String name : { "/etc/passwd", "../Song.wav", "a/../../b.wav", "..\\Song.wav", "Song\x01.wav", "",
                                     "folder/", "a//b.wav", "./Song.wav" })
    {
        SCOPED_TRACE (name.toStdString());
        auto writer = ExportZipWriter::open (folder().getChildFile ("x.zip"));
        EXPECT_FALSE (writer->addFile (makeSource ("in.wav", 10), name));
        EXPECT_TRUE (writer->hasFailed());
        // One refused name spoils the whole archive, so a zip lacking an entry is not delivered.
        EXPECT_FALSE (writer->finish());
        writer.reset();
        EXPECT_TRUE (filesUnder (folder()).isEmpty());
    }
    EXPECT_TRUE (ExportZipWriter::isSafeEntryName ("Song (Drums).wav"));
    // A single forward slash between plain names is allowed, which lets an archive hold folders.
    EXPECT_TRUE (ExportZipWriter::isSafeEntryName ("Chops/Night Loop - Track 3 Chop 07.wav"));
}

TEST_F (ExportZipWriterTest, ATargetInAMissingOrUnwritableFolderFailsAtOnce)
{
    for (const auto& target : { folder().getChildFile ("missing").getChildFile ("Song.zip"),
                                unwritableFolder (roots.roots.temporary).getChildFile ("Song.zip") })
    {
        SCOPED_TRACE (target.getFullPathName().toStdString());
        // open() hands back a writer even when it fails, so the error is read from the object and
        // not from a null pointer.
        auto writer = ExportZipWriter::open (target);
        EXPECT_TRUE (writer->hasFailed());
        EXPECT_TRUE (writer->getErrorText().startsWith ("The zip could not be created next to "));
        EXPECT_FALSE (writer->addFile (makeSource ("in.wav", 10), "in.wav"));
        EXPECT_FALSE (writer->finish());
        EXPECT_FALSE (target.exists());
    }
    EXPECT_FALSE (folder().getChildFile ("missing").exists());
}

// Long and disk hungry: run with --gtest_also_run_disabled_tests.
TEST_F (ExportZipWriterTest, DISABLED_AnArchivePastFourGibibytesOpensInUnzip)
{
    const auto big = roots.roots.temporary.getChildFile ("big.wav");
    {
        // The inner scope closes the stream, and so flushes the file, before the writer reads it.
        juce::FileOutputStream out (big);
        ASSERT_TRUE (out.openedOk());
        // 4500 MiB is 4,718,592,000 bytes, past the 4,294,967,296 that 32 bits can count. The cast
        // comes first because the product would overflow an int.
        ASSERT_TRUE (out.writeRepeatedByte (0, (size_t) 4500 * 1024 * 1024));
    }
    // Added after the big file, so its own offset in the archive also lies past 4 GiB.
    const auto small = makeSource ("after.wav", 1000);
    const auto target = folder().getChildFile ("Big.zip");
    auto writer = ExportZipWriter::open (target);
    ASSERT_TRUE (writer->addFile (big, big.getFileName()));
    ASSERT_TRUE (writer->addFile (small, small.getFileName()));
    ASSERT_TRUE (writer->finish()) << writer->getErrorText();
    big.deleteFile();

    const auto tested = runProgram ({ "unzip", "-t", target.getFullPathName() }, 600000);
    EXPECT_EQ (tested.exitCode, 0) << tested.output;
    EXPECT_GT (target.getSize(), (juce::int64) 4500 * 1024 * 1024);
}
} // namespace
} // namespace korvo::test
