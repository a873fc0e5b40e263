/*
 * Exercises guarded audio file streams against real files in a temporary folder. On the input side
 * a stream is read directly, then through the reader factory, and the tests separate three
 * outcomes: a normal end of file, a failure at opening, and a stop request that arrives through
 * the calling thread, a pool job or a callback. On the output side the caller owns a bool that the
 * stream sets on failure, so the flag must outlive the stream, and some checks are valid after the
 * stream is destroyed.
 */
#include "plugin/files/SafeAudioFileStreams.h"

#include "tests/files/FileTestFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <vector>

using namespace SafeAudioFileStreams;
using korvo::test::FileTestFolder;

namespace
{
// A failed write is recorded without ending the test, and the path is returned either way. A count
// of 0 gives an existing but empty file.
juce::File writeBytes (const FileTestFolder& folder, const juce::String& name, int count)
{
    auto target = folder.file (name);
    std::vector<char> bytes ((size_t) count, 'a');
    EXPECT_TRUE (target.replaceWithData (bytes.data(), bytes.size()));
    return target;
}

// Runs the read as a thread-pool job that has been asked to stop.
int readInStoppedPoolJob (SafeFileInputStream& stream, char* destination, int count)
{
    struct Job final : juce::ThreadPoolJob
    {
        Job (SafeFileInputStream& s, char* d, int n) : juce::ThreadPoolJob ("read"), stream (s), destination (d), count (n) {}
        JobStatus runJob() override
        {
            // The job asks itself to stop before it reads, so the outcome doesn't depend on timing
            // between two threads.
            signalJobShouldExit();
            result = stream.read (destination, count);
            return jobHasFinished;
        }
        SafeFileInputStream& stream;
        char* destination;
        int count;
        // Starts at -1 so that a job that never ran can't be mistaken for a read that returned 0.
        std::atomic<int> result { -1 };
    } job (stream, destination, count);

    juce::ThreadPool pool (1);
    // The job lives on this stack frame, so false keeps the pool from deleting it. The wait below
    // has no time limit, because the job must be finished before its frame goes away.
    pool.addJob (&job, false);
    pool.waitForJobToFinish (&job, -1);
    return job.result.load();
}
} // namespace

TEST (SafeFileInputStream, MissingFileStartsFailedAndFindsNoReader)
{
    FileTestFolder folder;
    SafeFileInputStream stream (folder.file ("absent.wav"), nullptr);
    char byte = 0;

    EXPECT_TRUE (stream.hasFailed());
    EXPECT_EQ (stream.getTotalLength(), 0);
    EXPECT_TRUE (stream.isExhausted());
    EXPECT_EQ (stream.read (&byte, 1), 0);

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    EXPECT_EQ (createSafeReaderFor (formats, folder.file ("absent.wav"), nullptr), nullptr);
}

TEST (SafeFileInputStream, StopRequestsLatchOnAnIntactFile)
{
    FileTestFolder folder;
    const auto file = writeBytes (folder, "bytes.bin", 64);
    char buffer[16] {};

    {
        SafeFileInputStream stream (file, nullptr);
        int result = -1;
        korvo::test::runOnExitingThread ([&] { result = stream.read (buffer, 16); });
        EXPECT_EQ (result, 0);
        EXPECT_TRUE (stream.hasFailed());
        // Latched for good: the calling thread no longer matters.
        EXPECT_EQ (stream.read (buffer, 16), 0);
        EXPECT_TRUE (stream.isExhausted());
        // A failed stream reports its end, here byte 64, though no bytes were delivered; this
        // agrees with isExhausted(). Rewinding is refused too, so a caller can't revive it.
        EXPECT_EQ (stream.getPosition(), 64);
        EXPECT_FALSE (stream.setPosition (0));
    }
    {
        SafeFileInputStream stream (file, nullptr);
        EXPECT_EQ (readInStoppedPoolJob (stream, buffer, 16), 0);
        EXPECT_TRUE (stream.hasFailed());
    }
    {
        bool abort = false;
        SafeFileInputStream stream (file, [&abort] { return abort; });
        EXPECT_EQ (stream.read (buffer, 16), 16);
        abort = true;
        // 48 of the 64 bytes are still unread, so this 0 comes from the callback and not from the
        // end of the file.
        EXPECT_EQ (stream.read (buffer, 16), 0);
        EXPECT_TRUE (stream.hasFailed());
    }
}

TEST (SafeFileInputStream, EndOfFileIsNotAFailureAndLengthStaysAsOpened)
{
    FileTestFolder folder;
    const auto file = writeBytes (folder, "bytes.bin", 10);
    SafeFileInputStream stream (file, nullptr);
    char buffer[32] {};

    EXPECT_EQ (stream.read (buffer, 32), 10); // a short read with bytes is fine
    EXPECT_TRUE (stream.isExhausted());
    // The same 0 as after a stop request; hasFailed() is what tells the two apart.
    EXPECT_EQ (stream.read (buffer, 1), 0);
    EXPECT_FALSE (stream.hasFailed());

    // The file grows to 20 bytes on disk while the open stream keeps to 10, so position 10 is
    // still its end.
    EXPECT_TRUE (file.appendText ("more bytes"));
    EXPECT_EQ (stream.getTotalLength(), 10);
    EXPECT_TRUE (stream.isExhausted());
    EXPECT_TRUE (stream.setPosition (0));
}

TEST (CreateSafeReaderFor, ProbesEveryFormatFromTheStartWhenTheExtensionLies)
{
    FileTestFolder folder;
    const auto audio = FileTestFolder::ramp (2, 1000);
    const auto file = folder.writeWav ("really-a-wav.aiff", audio);

    // The format that claims the name reads some of the header before refusing; the next one
    // must start from the beginning again.
    juce::AudioFormatManager formats;
    // Registration order matters: AIFF has to be tried before WAV for the rewind between formats
    // to be exercised. The manager takes ownership of both formats.
    formats.registerFormat (new juce::AiffAudioFormat(), false);
    formats.registerFormat (new juce::WavAudioFormat(), true);

    auto reader = createSafeReaderFor (formats, file, nullptr);
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->getFormatName(), juce::WavAudioFormat().getFormatName());
    EXPECT_EQ (reader->lengthInSamples, 1000);

    juce::AudioBuffer<float> read (2, 1000);
    ASSERT_TRUE (reader->read (&read, 0, 1000, 0, true, true));
    EXPECT_FALSE (readerStreamFailed (*reader));
    EXPECT_NEAR (read.getSample (1, 321), audio.getSample (1, 321), 1.0e-4f);
}

TEST (CreateSafeReaderFor, RefusesWhatNoFormatReads)
{
    FileTestFolder folder;
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    EXPECT_EQ (createSafeReaderFor (formats, writeBytes (folder, "noise.wav", 4000), nullptr), nullptr);
    EXPECT_EQ (createSafeReaderFor (formats, writeBytes (folder, "empty.wav", 0), nullptr), nullptr);
    EXPECT_EQ (createSafeReaderFor (formats, folder.file ("."), nullptr), nullptr);
}

TEST (CreateSafeReaderFor, AReaderWhoseStreamStopsMidwayIsMarkedFailed)
{
    FileTestFolder folder;
    const auto file = folder.writeWav ("long.wav", FileTestFolder::ramp (1, 200000));
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    // The reader's callback refers to this flag, so it is declared first and destroyed last.
    std::atomic<bool> abort { false };

    auto reader = createSafeReaderFor (formats, file, [&abort] { return abort.load(); });
    ASSERT_NE (reader, nullptr);
    juce::AudioBuffer<float> read (1, 200000);
    reader->read (&read, 0, 1000, 0, true, true);
    EXPECT_FALSE (readerStreamFailed (*reader));

    abort = true;
    // The return value is left unchecked, since the test is about the stream's failed state.
    reader->read (&read, 0, 200000, 1000, true, true);
    EXPECT_TRUE (readerStreamFailed (*reader));

    // A plain framework reader is never reported as failed.
    juce::WavAudioFormat wav;
    // The reader takes over the released stream; true has it deleted as well if no reader can be
    // made.
    std::unique_ptr<juce::AudioFormatReader> plain (wav.createReaderFor (file.createInputStream().release(), true));
    ASSERT_NE (plain, nullptr);
    EXPECT_FALSE (readerStreamFailed (*plain));
}

TEST (StatusTrackingOutputStream, HealthyWritesLeaveTheFlagClear)
{
    FileTestFolder folder;
    bool failed = false;
    {
        auto stream = makeStatusTrackingStream (folder.file ("out.bin"), &failed);
        ASSERT_NE (stream, nullptr);
        EXPECT_TRUE (stream->writeRepeatedByte (7, 100000));
        EXPECT_TRUE (stream->setPosition (10));
        // Overwrites bytes 10 to 12 inside the 100000 already written, so the final size is
        // unchanged.
        EXPECT_TRUE (stream->write ("abc", 3));
    }
    EXPECT_FALSE (failed);
    EXPECT_EQ (folder.file ("out.bin").getSize(), 100000);
}

TEST (StatusTrackingOutputStream, AFullDiskSetsTheFlagForGood)
{
    bool failed = false;
    // This Linux device opens normally but refuses written data with a "no space" error, so the
    // stream exists and fails later.
    auto stream = makeStatusTrackingStream (juce::File ("/dev/full"), &failed);
    ASSERT_NE (stream, nullptr);

    stream->write ("abc", 3);
    // Three bytes may sit in a buffer without error; flushing forces them to the device.
    stream->flush();
    EXPECT_TRUE (failed);
    // Gives the last check a known starting point even if the one above failed: a further write
    // must not clear the flag.
    failed = true;
    stream->write ("d", 1);
    EXPECT_TRUE (failed);
}

TEST (StatusTrackingOutputStream, AFileCutShortOnDiskSetsTheFlagAtClose)
{
    FileTestFolder folder;
    const auto file = folder.file ("cut.bin");
    bool failed = false;
    {
        auto stream = makeStatusTrackingStream (file, &failed);
        ASSERT_NE (stream, nullptr);
        EXPECT_TRUE (stream->writeRepeatedByte (1, 5000));
        // All 5000 bytes must reach the disk before the cut to 100. Bytes still buffered would be
        // written afterwards and could restore the length, hiding the damage that closing the
        // stream has to detect.
        stream->flush();
        std::filesystem::resize_file (file.getFullPathName().toStdString(), 100);
        EXPECT_FALSE (failed);
    }
    EXPECT_TRUE (failed);
}

TEST (StatusTrackingOutputStream, AFileThatCannotBeOpenedGivesNoStream)
{
    FileTestFolder folder;
    bool failed = false;
    // The parent folder doesn't exist, so the caller learns of this failure from the null result.
    EXPECT_EQ (makeStatusTrackingStream (folder.file ("no-such-folder/out.bin"), &failed), nullptr);
}
