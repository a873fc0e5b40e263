/*
 * Drives ChunkedAudioWriter through begin, writeBufferChunked and finish, with an optional part
 * limit set before begin, and then judges the files left on disk. The fixture gives each test its
 * own temporary roots with an export folder and an installed lame. Results are checked with
 * outside programs, by the exact error text and by listing the export and scratch folders, which
 * must hold no leftovers. Tests that need a stop run the write on a StoppingWriter, whose thread
 * is handed to begin so that the writer can see the exit request. Some tests call
 * LameEncoder::encode directly to reach its time limit and its full-disk message.
 */
#include "files/ExportTestSupport.h"
#include "plugin/files/export/encoders/ChunkedAudioWriter.h"
#include "plugin/files/export/encoders/LameEncoder.h"
#include "support/FullDiskChild.h"

#include <functional>
#include <iostream>
#include <tuple>

namespace korvo::test
{
namespace
{
// Holds quotes, a dollar sign, backticks, a backslash and a semicolon, which a shell or a tag
// parser could change on the way. The format test expects it back unchanged.
const juce::String awkwardComment = "Speed: 1.00 semitones, \"Pitch\": -2.00; $HOME `x` \\ end";

class ChunkedAudioWriterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (out().createDirectory());
        installLame (roots);
    }

    juce::File out() const { return roots.roots.userDocuments.getChildFile ("Exports"); }
    juce::File scratch() const { return roots.roots.temporary; }

    // Writes the material in blocks of blockSize, as a render hands them over.
    static bool writeInBlocks (ChunkedAudioWriter& writer, const juce::AudioBuffer<float>& material, int blockSize)
    {
        for (int start = 0; start < material.getNumSamples(); start += blockSize)
        {
            // The last block is shorter when the length is no multiple of blockSize: 25000 frames
            // in blocks of 4000 give six full blocks and one of 1000.
            const int n = std::min (blockSize, material.getNumSamples() - start);
            juce::AudioBuffer<float> block (material.getNumChannels(), n);
            for (int c = 0; c < material.getNumChannels(); ++c)
                block.copyFrom (c, 0, material, c, start, n);
            // Stops at the first refused block, so getLastError still describes that failure when
            // the caller prints it.
            if (! writer.writeBufferChunked (block, 0))
                return false;
        }
        return true;
    }

    TemporaryRoots roots;
};

struct FormatCase
{
    const char* key;
    int channels;
    int rate;
    // The requested depth may differ from the depth the format stores; writtenBits is what
    // getBitsPerSample must report afterwards.
    int requestedBits;
    int writtenBits;
    double minSnrDb;   // 1000 for sample-for-sample equality
    // Allowed difference in frames between decoded and source length; 0 demands the exact length.
    int maxLengthError;
};

// Lossless formats must give back every sample; the lossy ones their stated quality: Vorbis at
// 500 kbps and Opus at 192 kbps better than 30 dB on this material, MP3 at 320 kbps better than
// 25 dB. Opus decodes at its codec rate of 48 kHz and is compared after resampling back.
TEST_F (ChunkedAudioWriterTest, EveryFormatRoundTripsThroughAnIndependentDecoder)
{
    const std::vector<FormatCase> cases {
        { "wav", 2, 44100, 24, 24, 1000.0, 0 },  { "wav", 1, 48000, 16, 16, 1000.0, 0 },
        { "aiff", 2, 44100, 24, 24, 1000.0, 0 }, { "aiff", 2, 44100, 32, 24, 1000.0, 0 },
        { "flac", 2, 44100, 24, 24, 1000.0, 0 }, { "flac", 1, 48000, 8, 16, 1000.0, 0 },
        { "flac", 2, 96000, 32, 24, 1000.0, 0 }, { "ogg", 2, 44100, 24, 24, 30.0, 0 },
        { "opus", 2, 48000, 24, 32, 30.0, 200 }, { "opus", 1, 44100, 16, 32, 30.0, 200 },
        { "mp3", 2, 44100, 24, 24, 25.0, 1152 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.key) + " " + juce::String (c.channels) + " ch " + juce::String (c.rate) + " Hz "
                      + juce::String (c.requestedBits) + " bits");
        // One and a half seconds of audio, 66150 frames at 44100 Hz. The material is made in
        // stereo, and for a mono case setSize with its keep-content flag drops the second channel
        // but keeps the first.
        auto material = makeStereoMaterial (c.rate * 3 / 2, c.rate);
        material.setSize (c.channels, material.getNumSamples(), true);
        // Rounds the source to steps the file can hold, since otherwise a lossless format could
        // not return identical floats. The flac case that asks for 8 bits is stored with 16, so it
        // is rounded to 16.
        quantise (material, c.writtenBits == 16 ? 16 : 24);

        // Cases with the same key and channel count share a name: both aiff cases write "Song
        // aiff2.aiff", so the second one meets the file of the first and has to replace it.
        const auto target = out().getChildFile (juce::String ("Song ") + c.key + juce::String (c.channels) + "." + c.key);
        ChunkedAudioWriter writer;
        writer.begin (false, target, c.key, awkwardComment, c.channels, (float) c.rate, c.requestedBits, nullptr);
        ASSERT_TRUE (writeInBlocks (writer, material, 10000)) << writer.getLastError();
        ASSERT_TRUE (writer.finish()) << writer.getLastError();
        EXPECT_EQ (writer.getBitsPerSample(), c.writtenBits);
        ASSERT_TRUE (target.existsAsFile());

        const bool opus = juce::String (c.key) == "opus";
        // For Opus the decoder is asked to resample to the source rate so that the samples can be
        // compared, while decoded.sampleRate is still expected to be the 48000 of the file. The
        // other formats pass 0.
        const auto decoded = decodeWithFfmpeg (target, scratch(), opus ? c.rate : 0);
        EXPECT_EQ (decoded.channels, c.channels);
        EXPECT_EQ (decoded.sampleRate, opus ? 48000 : c.rate);
        EXPECT_NEAR (decoded.audio.getNumSamples(), material.getNumSamples(), c.maxLengthError);

        if (c.minSnrDb >= 1000.0)
        {
            // An assertion rather than an expectation, because the memcmp below reads this many
            // samples from both buffers.
            ASSERT_EQ (decoded.audio.getNumSamples(), material.getNumSamples());
            for (int ch = 0; ch < c.channels; ++ch)
                EXPECT_EQ (0, std::memcmp (decoded.audio.getReadPointer (ch), material.getReadPointer (ch),
                                           sizeof (float) * (size_t) material.getNumSamples()));
        }
        else
        {
            // Lossy decoding can shift the signal by some samples, so the quality is measured at
            // the best matching lag and not at lag 0.
            const auto match = bestMatch (material, decoded.audio, 64);
            EXPECT_GT (match.snrDb, c.minSnrDb) << "lag " << match.lag;
        }

        if (juce::String (c.key) == "flac")
        {
            // The whole export has to equal one line, so an additional tag would fail as well as a
            // changed comment.
            const auto tags = runProgram ({ "metaflac", "--export-tags-to=-", target.getFullPathName() });
            EXPECT_EQ (tags.output.trim(), "COMMENT=" + awkwardComment);
        }
        else if (juce::String (c.key) == "aiff")
        {
            // Only containment is required here, as soxi may print other annotation text around
            // the comment.
            const auto tags = runProgram ({ "soxi", "-a", target.getFullPathName() });
            EXPECT_TRUE (tags.output.contains (awkwardComment)) << tags.output;
        }
        else
        {
            EXPECT_EQ (decoded.tags["comment"], awkwardComment);
        }
    }
    // Checked after every case has run, so one stage file left by any format fails the test.
    EXPECT_TRUE (filesUnder (scratch()).isEmpty()) << filesUnder (scratch()).joinIntoString (", ");
}
// A whole track handed over in one call, as the zip export and the chop export do: the Vorbis
// encoder once took every frame of the call on its stack at once, and a minute overflowed it.
TEST_F (ChunkedAudioWriterTest, AWholeTrackInOneCallIsWrittenWhole)
{
    // 2,646,000 frames in a single buffer. The material is not quantised, so even the WAV is
    // compared by signal-to-noise ratio and not bit for bit.
    const auto material = makeStereoMaterial (60 * 44100, 44100.0);
    for (const juce::String key : { "ogg", "wav" })
    {
        SCOPED_TRACE (key.toStdString());
        const auto target = out().getChildFile ("Long." + key);
        ChunkedAudioWriter writer;
        writer.begin (false, target, key, "", 2, 44100.0f, 24, nullptr);
        ASSERT_TRUE (writer.writeBufferChunked (material, 0)) << writer.getLastError();
        ASSERT_TRUE (writer.finish()) << writer.getLastError();
        const auto decoded = decodeWithFfmpeg (target, scratch());
        // Equal lengths must be established first: the tails below are counted back from the end
        // of each buffer, and a file shorter than 44100 frames would give a negative start.
        ASSERT_EQ (decoded.audio.getNumSamples(), material.getNumSamples());
        // The last second, where a lost or shifted block would show.
        const auto lastSecond = [] (const juce::AudioBuffer<float>& audio) {
            juce::AudioBuffer<float> tail (audio.getNumChannels(), 44100);
            for (int c = 0; c < audio.getNumChannels(); ++c)
                tail.copyFrom (c, 0, audio, c, audio.getNumSamples() - 44100, 44100);
            return tail;
        };
        EXPECT_GT (bestMatch (lastSecond (material), lastSecond (decoded.audio), 64).snrDb, 30.0);
    }
}

// Runs a write on a worker thread that is asked to exit once stopAfter buffers went through.
struct StoppingWriter final : juce::Thread
{
    // The writer is held by reference and must outlive the thread. The body receives the thread
    // itself, so it can pass it to begin and can also signal its own exit.
    StoppingWriter (ChunkedAudioWriter& w, std::function<void (juce::Thread&)> body)
        : juce::Thread ("Studio Exporting Thread"), writer (w), work (std::move (body))
    {
    }
    // The thread ends when the body returns, so after a successful waitForThreadToExit the test
    // can read the captured results without a race.
    void run() override { work (*this); }
    ChunkedAudioWriter& writer;
    std::function<void (juce::Thread&)> work;
};

TEST_F (ChunkedAudioWriterTest, ASplitOutputsPartsConcatenateToTheWhole)
{
    struct SplitCase
    {
        int frames;
        int blockSize;
        // Expected frames per part. With 4000-frame buffers two make 8000 and a third would make
        // 12000, over the limit of 10000, so a new part starts; the last part takes 4000 + 4000 +
        // 1000 = 9000. One buffer of 25000 is cut into 10000, 10000 and 5000.
        std::vector<int> partFrames;
    };
    // Parts of at most 10000 stereo 24-bit frames: whole buffers go to the next part as soon as
    // they would not fit, and only a buffer larger than a part is cut inside.
    const std::vector<SplitCase> cases { { 25000, 4000, { 8000, 8000, 9000 } },
                                         { 25000, 25000, { 10000, 10000, 5000 } },
                                         { 6000, 4000, { 6000 } } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.blockSize) + "-frame buffers");
        // Parts of the previous case would otherwise appear in the listing and break the
        // comparison of names.
        out().deleteRecursively();
        out().createDirectory();
        auto material = makeStereoMaterial (c.frames, 44100.0);
        quantise (material, 24);

        ChunkedAudioWriter writer;
        // The limit is in bytes of audio: 10000 frames * 2 channels * 3 bytes = 60000.
        writer.setMaxPartBytes (10000 * 2 * 3);
        writer.begin (true, out().getChildFile ("Song.wav"), "wav", "c", 2, 44100.0f, 24, nullptr);
        ASSERT_TRUE (writeInBlocks (writer, material, c.blockSize)) << writer.getLastError();
        ASSERT_TRUE (writer.finish()) << writer.getLastError();

        juce::StringArray expectedNames;
        // The first part keeps the plain name and numbering starts at 2: Song.wav, Song_p2.wav,
        // Song_p3.wav. A file that fits in one part therefore gets no suffix.
        for (size_t i = 0; i < c.partFrames.size(); ++i)
            expectedNames.add (i == 0 ? juce::String ("Song.wav") : "Song_p" + juce::String ((int) i + 1) + ".wav");
        auto names = filesUnder (out());
        EXPECT_EQ (names, [&] { auto sorted = expectedNames; sorted.sort (false); return sorted; }());
        EXPECT_EQ (writer.getPartFiles().size(), (int) c.partFrames.size());

        // Offset of the current part in the source. Comparing each part from here shows that no
        // frame is lost, repeated or moved at a boundary.
        int position = 0;
        for (size_t i = 0; i < c.partFrames.size(); ++i)
        {
            const auto decoded = decodeWithFfmpeg (out().getChildFile (expectedNames[(int) i]), scratch());
            ASSERT_EQ (decoded.audio.getNumSamples(), c.partFrames[i]);
            for (int ch = 0; ch < 2; ++ch)
                EXPECT_EQ (0, std::memcmp (decoded.audio.getReadPointer (ch), material.getReadPointer (ch, position),
                                           sizeof (float) * (size_t) c.partFrames[i]));
            position += c.partFrames[i];
        }
        // The offset advances by the table's values, so this confirms that the parts listed for a
        // case add up to its full length.
        EXPECT_EQ (position, c.frames);
    }
}

TEST_F (ChunkedAudioWriterTest, EachMp3PartIsEncodedOnceUnderItsOwnTitle)
{
    const auto material = makeStereoMaterial (30000, 44100.0);
    {
        ChunkedAudioWriter writer;
        // Room for 12000 frames of 24-bit stereo, 72000 bytes, so two blocks of 6000 fill a part
        // and 30000 frames need three. The limit counts uncompressed audio: as MP3 the whole track
        // would stay well below it.
        writer.setMaxPartBytes (12000 * 2 * 3);
        writer.begin (true, out().getChildFile ("Song.mp3"), "mp3", "", 2, 44100.0f, 24, nullptr);
        ASSERT_TRUE (writeInBlocks (writer, material, 6000)) << writer.getLastError();
        ASSERT_TRUE (writer.finish()) << writer.getLastError();
    }
    EXPECT_EQ (filesUnder (out()), juce::StringArray ({ "Song.mp3", "Song_p2.mp3", "Song_p3.mp3" }));
    // Each title tag must be the name of its own part without the extension, not the title of the
    // first part.
    for (const juce::String title : { "Song", "Song_p2", "Song_p3" })
        EXPECT_EQ (decodeWithFfmpeg (out().getChildFile (title + ".mp3"), scratch()).tags["title"], title);
    EXPECT_TRUE (filesUnder (scratch()).isEmpty()) << "stage files are gone";
}

// Every case lets the write fail at a chosen point and then demands the right reason and empty
// folders. The limit equals one buffer, so buffer number and part number agree.
TEST_F (ChunkedAudioWriterTest, AFailureOrAStopAtAnyPointDeletesEveryPart)
{
    const auto material = makeStereoMaterial (40000, 44100.0);
    struct FailureCase
    {
        const char* what;
        const char* key;
        // Runs after the folder is reset and the normal lame is installed, so it can replace or
        // remove that encoder, or block a file name, for its own case only.
        std::function<void()> arrange;
        bool stopAfterTwoBuffers;
        // Only the start of the error is compared, which leaves room for details after it.
        const char* reason;
    };
    // Song_p3.flac is blocked by creating a folder of that name with a file inside, so no stream
    // can open there. The failing script takes its last two arguments as input and output: it
    // copies the first part through, and exits with 3 once Song.mp3 exists beside the output.
    const std::vector<FailureCase> cases {
        { "a stop request during the third part", "wav", [] {}, true, "Thread signalled to exit" },
        { "a third part that cannot be created", "flac",
          [this] { TemporaryRoots::makeFile (out().getChildFile ("Song_p3.flac").getChildFile ("in the way")); }, false,
          "Failed to create output stream for FLAC file" },
        { "an encoder that fails on the second part", "mp3",
          [this] { installLame (roots, "eval \"in=\\${$(($# - 1))}\"; eval \"out=\\${$#}\"\n"
                                                  "[ -e \"$(dirname \"$out\")/Song.mp3\" ] && exit 3; cp \"$in\" \"$out\""); }, false,
          "LAME failed (exit 3)" },
        { "an encoder that leaves no file", "mp3", [this] { installLame (roots, "exit 0"); }, false,
          "LAME finished without producing an mp3" },
        { "no encoder installed", "mp3", [this] { roots.toolsFolder().deleteRecursively(); }, false,
          "Cannot start LAME process" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        out().deleteRecursively();
        out().createDirectory();
        installLame (roots);
        c.arrange();

        // Lives until the end of the loop body, so the folders are listed before its destructor
        // runs. The failing call itself must have deleted the parts.
        ChunkedAudioWriter writer;
        bool ok = true;
        StoppingWriter thread (writer, [&] (juce::Thread& self) {
            // 8000 frames * 2 * 3 = 48000 bytes, exactly one buffer, so the 40000 frames would
            // make five parts.
            writer.setMaxPartBytes (8000 * 2 * 3);
            writer.begin (true, out().getChildFile ("Song." + juce::String (c.key)), c.key, "c", 2, 44100.0f, 24, &self);
            for (int start = 0, n = 0; ok && start < material.getNumSamples(); start += 8000, ++n)
            {
                // n is 2 before the third buffer is written, so two parts have already been filled
                // when the stop arrives.
                if (c.stopAfterTwoBuffers && n == 2)
                    self.signalThreadShouldExit();
                juce::AudioBuffer<float> block (2, 8000);
                for (int ch = 0; ch < 2; ++ch)
                    block.copyFrom (ch, 0, material, ch, start, 8000);
                ok = writer.writeBufferChunked (block, 0);
            }
            ok = ok && writer.finish();
        });
        thread.startThread();
        // The wait is bounded so that a writer that ignores the stop fails the test after 20
        // seconds instead of hanging it.
        ASSERT_TRUE (thread.waitForThreadToExit (20000));

        EXPECT_FALSE (ok);
        EXPECT_TRUE (writer.getLastError().startsWith (c.reason)) << writer.getLastError();
        auto left = filesUnder (out());
        // This file was put there by the test itself to block the third part, so it does not count
        // as a leftover.
        left.removeString ("Song_p3.flac/in the way");
        EXPECT_TRUE (left.isEmpty()) << left.joinIntoString (", ");
        EXPECT_TRUE (filesUnder (scratch()).isEmpty()) << filesUnder (scratch()).joinIntoString (", ");
    }
}

// Every format, MP3 included, makes the folders its file goes into; a write that fails takes
// away the folders it made and leaves the ones that were there.
TEST_F (ChunkedAudioWriterTest, EveryFormatMakesItsFoldersAndAFailureTakesThemAway)
{
    const auto material = makeStereoMaterial (6000, 44100.0);
    // The writer is destroyed before the lambda returns, so the error is copied out first and the
    // callers see the disk as it is after the destructor has run.
    const auto write = [&] (const juce::File& target, const juce::String& key, juce::String& error) {
        ChunkedAudioWriter writer;
        writer.begin (false, target, key, "c", 2, 44100.0f, 16, nullptr);
        const auto ok = writeInBlocks (writer, material, 3000) && writer.finish();
        error = writer.getLastError();
        return ok;
    };

    for (const juce::String key : { "wav", "flac", "mp3" })
    {
        SCOPED_TRACE (key);
        // Two folder levels are missing, so creating only the direct parent would not be enough.
        const auto target = out().getChildFile ("New " + key).getChildFile ("Deeper").getChildFile ("Song." + key);
        juce::String error;
        EXPECT_TRUE (write (target, key, error)) << error;
        EXPECT_TRUE (target.existsAsFile());
    }

    // Replaces lame with a script that fails at once, after the successful MP3 write above has
    // used the working one.
    installLame (roots, "exit 3");
    const auto missing = out().getChildFile ("Missing");
    juce::String error;
    EXPECT_FALSE (write (missing.getChildFile ("Deeper").getChildFile ("Song.mp3"), "mp3", error));
    EXPECT_EQ (error, "LAME failed (exit 3)");
    EXPECT_FALSE (missing.exists()) << "the folders the write made are gone";
    EXPECT_TRUE (out().isDirectory()) << "the folder that was there stays";
}

TEST_F (ChunkedAudioWriterTest, AStopWhileTheEncoderRunsEndsItAtOnce)
{
    // The encoder says it runs, then would go on for minutes: only the stop can end it soon.
    const auto running = scratch().getChildFile ("lame-runs");
    installLame (roots, "touch '" + running.getFullPathName() + "'\nexec sleep 300");
    const auto material = makeStereoMaterial (4000, 44100.0);
    ChunkedAudioWriter writer;
    bool ok = true;
    juce::uint32 finishMs = 0;
    StoppingWriter thread (writer, [&] (juce::Thread& self) {
        writer.begin (false, out().getChildFile ("Song.mp3"), "mp3", "c", 2, 44100.0f, 16, &self);
        ok = writer.writeBufferChunked (material, 0);
        // Times finish alone, since that is the call that waits for the encoder.
        const auto before = juce::Time::getMillisecondCounter();
        ok = ok && writer.finish();
        finishMs = juce::Time::getMillisecondCounter() - before;
    });
    thread.startThread();
    // Waits up to 3000 * 10 ms = 30 seconds for the marker. Signalling earlier could stop the
    // write before any encoder had started, and the test would then prove something else.
    for (int i = 0; i < 3000 && ! running.exists(); ++i)
        juce::Thread::sleep (10);
    ASSERT_TRUE (running.exists()) << "the encoder started";
    // The marker lies in the scratch folder, which is expected to be empty further down.
    ASSERT_TRUE (running.deleteFile());
    thread.signalThreadShouldExit();
    ASSERT_TRUE (thread.waitForThreadToExit (60000));
    EXPECT_FALSE (ok);
    // The script would sleep for 300 seconds, so anything under 30 shows that finish did not wait
    // for it.
    EXPECT_LT (finishMs, 30000u) << "the stop ended the encoder instead of waiting for it";
    EXPECT_TRUE (filesUnder (out()).isEmpty());
    EXPECT_TRUE (filesUnder (scratch()).isEmpty());

    // Second part: the sleeping script is still installed, and encode is called directly without a
    // thread, so only the time limit can end it.
    LameEncoder::Request request;
    request.program = roots.toolsFolder().getChildFile ("lame");
    request.input = TemporaryRoots::makeFile (scratch().getChildFile ("in.wav"));
    request.output = out().getChildFile ("out.mp3");
    request.title = "out";
    // 300 ms is less than one second and the message gives whole seconds, hence the "0 s" expected
    // below.
    request.timeLimitMs = 300;
    juce::String error;
    EXPECT_FALSE (LameEncoder::encode (request, error));
    EXPECT_EQ (error, "LAME did not finish within 0 s");
}

TEST_F (ChunkedAudioWriterTest, AnEncoderStoppedByAFullDiskSaysTheDiskIsFull)
{
    // Three seconds: a WAV written before the limit, an MP3 of about 120 KB that cannot fit 16 KB.
    const auto input = scratch().getChildFile ("in.wav");
    {
        auto stream = std::make_unique<juce::FileOutputStream> (input);
        ASSERT_TRUE (stream->openedOk());
        juce::WavAudioFormat wav;
        // On success the new writer owns the stream, so the unique_ptr must release it. The null
        // check comes before the release because on failure the stream still belongs to the
        // unique_ptr. The enclosing block destroys the writer, which completes the WAV before lame
        // reads it.
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), 44100.0, 2, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        stream.release();
        const auto material = makeStereoMaterial (3 * 44100, 44100.0);
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (material, 0, material.getNumSamples()));
    }

    LameEncoder::Request request;
    request.program = roots.toolsFolder().getChildFile ("lame");
    request.input = input;
    request.output = out().getChildFile ("Song.mp3");
    request.title = "Song";
    juce::String error;
    {
        // The limit covers only the encode call and is lifted before the checks. The input was
        // written earlier because at about half a megabyte it would not fit under 16 KB either.
        ScopedFileSizeLimit full (16 * 1024);
        EXPECT_FALSE (LameEncoder::encode (request, error));
    }
    // The message names the folder, not the file, since the folder tells the user which disk is
    // full.
    EXPECT_EQ (error, "The disk is full: the MP3 could not be written to " + out().getFullPathName());
    EXPECT_FALSE (request.output.exists()) << "no short MP3 is left";
}

// Every format, on a disk with no room left (a small file system, where writes fail as on a
// full disk) and in a process whose files may not grow (where they fail as "File too large"):
// the export says the disk is full and where, and leaves no part behind.
TEST_F (ChunkedAudioWriterTest, EveryFormatSaysTheDiskIsFull)
{
    // Long enough that every format needs more than the small file system holds; that holds more
    // than a megabyte, so the space a partial file frees when it is deleted cannot pass for room.
    const auto material = makeStereoMaterial (100 * 44100, 44100.0);
    // A child process cannot hand a string back through memory, so the error text travels through
    // this file and is shown if the case fails. It lies in the scratch folder, outside the folder
    // used for the small file system.
    const auto report = scratch().getChildFile ("report.txt");
    // Counts the cases that really ran on a small file system, so that a machine that cannot mount
    // one is reported at the end.
    auto smallFileSystems = 0;
    for (const auto onSmallFileSystem : { true, false })
    {
        for (const juce::String key : { "wav", "aiff", "flac", "ogg", "opus", "mp3" })
        {
            SCOPED_TRACE ((onSmallFileSystem ? "small file system, " : "size-limited process, ") + key.toStdString());
            // An MP3 is staged as a WAV in the temporary folder, which the size limit stops first.
            const auto folderNamed = onSmallFileSystem || key != "mp3";
            // Succeeds only if the write failed, the message matches and no file is left. The
            // message must name the export folder, except for an MP3 under the size limit: there
            // the stage file fails first, so only the beginning is compared.
            const auto save = [&] {
                ChunkedAudioWriter writer;
                writer.begin (false, out().getChildFile ("Song." + key), key, "", 2, 44100.0f, 24, nullptr);
                const bool written = writer.writeBufferChunked (material, 0) && writer.finish();
                const auto& error = writer.getLastError();
                report.replaceWithText (error);
                const auto prefix = "The disk is full: the " + key.toUpperCase() + " could not be written to ";
                return ! written && (folderNamed ? error == prefix + out().getFullPathName() : error.startsWith (prefix))
                       && filesUnder (out()).isEmpty();
            };
            // Removes the text of the previous case, so a failure cannot print an old message.
            report.deleteFile();
            // The small file system has 1536 * 1024 = 1,572,864 bytes. Even 100 seconds of Opus at
            // 192 kbps need about 2.4 million, so the compressed formats overflow it too.
            const auto result = onSmallFileSystem ? saveOnSmallFileSystem (out().getFullPathName().toStdString(), 1536 * 1024, save)
                                                  : saveInChildWithFullDisk (16 * 1024, false, save);
            // Skips just this case; the size-limited runs in the second pass of the outer loop
            // still take place.
            if (result == cannotMountSmallFileSystem)
                continue;
            smallFileSystems += onSmallFileSystem ? 1 : 0;
            EXPECT_EQ (result, 0) << report.loadFileAsString();
        }
    }
    // A missing mount is a property of the machine, so it gives a note and not a failure.
    if (smallFileSystems == 0)
        std::cout << "[ NOTE     ] no small file system could be mounted; only the size limit was tried" << std::endl;
}

TEST_F (ChunkedAudioWriterTest, NamesKeysAndDepthsFollowTheFormat)
{
    const auto material = makeStereoMaterial (1000, 44100.0);
    {
        ChunkedAudioWriter writer;
        // The name says flac but the key says wav: the extension is replaced by the key.
        writer.begin (false, out().getChildFile ("Song.flac"), "wav", "", 2, 44100.0f, 16, nullptr);
        ASSERT_TRUE (writer.writeBufferChunked (material, 0));
        ASSERT_TRUE (writer.finish());
        EXPECT_EQ (filesUnder (out()), juce::StringArray ({ "Song.wav" })) << "the written extension is the key";
    }
    // Cleared so that the emptiness check below sees only what the next three writers leave.
    out().getChildFile ("Song.wav").deleteFile();

    ChunkedAudioWriter unknown;
    // begin returns no result, so an unknown key first shows as a failed write, and finish must
    // fail as well.
    unknown.begin (false, out().getChildFile ("Song.xyz"), "xyz", "", 2, 44100.0f, 16, nullptr);
    EXPECT_FALSE (unknown.writeBufferChunked (material, 0));
    EXPECT_FALSE (unknown.finish());

    ChunkedAudioWriter nothingWritten;
    nothingWritten.begin (false, out().getChildFile ("Song.wav"), "wav", "", 2, 44100.0f, 16, nullptr);
    // finish without a single buffer is a failure, not an empty file.
    EXPECT_FALSE (nothingWritten.finish());

    {
        // Destroyed at the end of this block without finish. The file is seen on disk before that,
        // so its absence afterwards shows that the destructor deleted it.
        ChunkedAudioWriter abandoned;
        abandoned.begin (false, out().getChildFile ("Song.aiff"), "aiff", "", 2, 44100.0f, 16, nullptr);
        ASSERT_TRUE (abandoned.writeBufferChunked (material, 0));
        EXPECT_TRUE (out().getChildFile ("Song.aiff").existsAsFile());
    }
    EXPECT_TRUE (filesUnder (out()).isEmpty()) << "unknown keys, empty outputs and abandoned writers leave nothing";

    {
        ScopedFileSizeLimit full (16 * 1024);
        ChunkedAudioWriter writer;
        writer.begin (false, out().getChildFile ("Song.wav"), "wav", "", 2, 44100.0f, 24, nullptr);
        const auto big = makeStereoMaterial (44100, 44100.0);
        // 44100 frames * 2 * 3 = 264600 bytes cannot fit into 16384. The failure may surface in
        // the write or, if data is still buffered, in finish, so the two are tested together.
        EXPECT_FALSE (writer.writeBufferChunked (big, 0) && writer.finish());
        EXPECT_TRUE (writer.getLastError().isNotEmpty());
    }
    EXPECT_TRUE (filesUnder (out()).isEmpty()) << "a full disk leaves no short file";

    // FLAC raises 8 bits to 16 and lowers 32 to 24; AIFF also stops at 24 but keeps 8. Opus
    // reports 32 for a request of 16, while the WAV and Ogg requests here come back unchanged.
    for (const auto& [key, requested, written] : std::vector<std::tuple<const char*, int, int>> {
             { "flac", 8, 16 }, { "flac", 32, 24 }, { "flac", 24, 24 }, { "aiff", 32, 24 }, { "aiff", 8, 8 },
             { "opus", 16, 32 }, { "wav", 32, 32 }, { "ogg", 16, 16 } })
        EXPECT_EQ (ChunkedAudioWriter::writtenBitsPerSample (key, requested), written) << key << " " << requested;
}
} // namespace
} // namespace korvo::test
