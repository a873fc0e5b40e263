/*
 * Follows reel sessions to each of their ends: saved, failed, cancelled, closed by the host or out
 * of disk space. First come the text helpers and the encoder runner on their own, then whole
 * sessions in which a script plays the encoder. savingEncoder writes a video and leaves, while
 * slowEncoder() reports half the work and then hangs, so a test can step in while encoding is
 * under way. Most session tests record with recordShortReel(), request an end, wait for idle and
 * then check which files remain.
 */
#include "plugin/reel/ReelVideoEncoder.h"
#include "reel/ReelTestSupport.h"

using korvo::test::ReelFixture;

namespace
{
// The empty loop leaves the last argument in $last, which is the path of the video to write. The
// reported time is far beyond any reel here, so the progress ends up at 100 percent.
const char* savingEncoder = "for last; do :; done\necho out_time_ms=999999999\necho video > \"$last\"\nexit 0";

// Writes its process id beside the list, reports a little progress and then waits to be ended.
juce::String slowEncoder (const juce::File& pidFile)
{
    // The exec keeps the process id, so the number in the file names the sleeping process that has
    // to be ended. 250000 microseconds are half of the half second that recordShortReel() records,
    // hence the 50 percent awaited below.
    return "echo $$ > '" + pidFile.getFullPathName() + "'\necho out_time_ms=250000\nfor last; do :; done\n"
           "echo partial > \"$last\"\nexec sleep 300";
}
} // namespace

TEST (ReelSessionFiles, FramesAreNumberedWithSixDigitsOrMore)
{
    EXPECT_EQ (ReelRecordingManager::makeReelFrameFileName (0), "frame000000.jpg");
    EXPECT_EQ (ReelRecordingManager::makeReelFrameFileName (12), "frame000012.jpg");
    // Six digits are a minimum width, so a longer number is not cut.
    EXPECT_EQ (ReelRecordingManager::makeReelFrameFileName (1234567), "frame1234567.jpg");
}

TEST (ReelSessionFiles, TheFrameListGivesEachFrameItsDurationAndRepeatsTheLast)
{
    // Each duration is the gap to the next frame: 0.020 - 0 and 0.050 - 0.020. The last would get
    // 0.060 - 0.050 = 0.010, but is raised to a thirtieth of a second. Its name then appears once
    // more without a duration.
    EXPECT_EQ (ReelRecordingManager::makeFrameListText ({ 0.0, 0.020, 0.050 }, 0.060),
               "file 'frame000000.jpg'\nduration 0.020000\n"
               "file 'frame000001.jpg'\nduration 0.030000\n"
               "file 'frame000002.jpg'\nduration 0.033333\n"
               "file 'frame000002.jpg'\n");
    // A last frame well before the end of the sound lasts until the end.
    EXPECT_EQ (ReelRecordingManager::makeFrameListText ({ 0.0 }, 2.5), "file 'frame000000.jpg'\nduration 2.500000\nfile 'frame000000.jpg'\n");
}

TEST (ReelSessionFiles, ProgressComesFromTheLastCompleteLine)
{
    // An expected -1 means that the text gave no new percentage.
    struct Case
    {
        const char* pending;
        int expected;
    };
    // The whole length is 3000000 microseconds, so 1500000 gives 50 and 2400000 gives 80. 9000000
    // would be 300 and is held at 100, and a negative time is held at 0. When the text ends in an
    // unfinished time line the answer is -1, even with a complete one before it, since "2400" may
    // be only the start of a number.
    for (const auto& c : std::vector<Case> { { "frame=3\nout_time_ms=1500000\n", 50 },
                                             { "out_time_ms=1500000\nout_time_ms=2400000\nspeed=1x\n", 80 },
                                             { "out_time_ms=9000000\n", 100 },
                                             { "out_time_ms=-5\n", 0 },
                                             { "out_time_ms=1500000\nout_time_ms=2400", -1 },
                                             { "progress=continue\n", -1 } })
        EXPECT_EQ (ReelVideoEncoder::parseProgress (c.pending, 3000000.0), c.expected) << c.pending;
}

TEST (ReelSessionFiles, TheEncoderIsKilledWhenItOutlivesItsTimeLimit)
{
    korvo::test::TemporaryRoots roots;
    const auto folder = korvo::test::TemporaryRoots::makeFolder (roots.roots.temporary.getChildFile ("run"));
    const auto pidFile = folder.getChildFile ("pid");
    ReelVideoEncoder::Request request;
    request.program = folder.getChildFile ("encoder");
    ASSERT_TRUE (request.program.replaceWithText ("#!/bin/sh\n" + slowEncoder (pidFile), false, false, "\n"));
    ::chmod (request.program.getFullPathName().toRawUTF8(), 0755);
    request.video = folder.getChildFile ("out.mp4");
    request.audioSeconds = 1.0;
    // The script sleeps for 300 seconds, so only this limit of half a second can bring encode()
    // back so soon.
    request.timeLimitMs = 500;

    juce::String error;
    EXPECT_EQ (ReelVideoEncoder::encode (request, error), ReelVideoEncoder::Outcome::failed);
    EXPECT_TRUE (error.contains ("did not finish")) << error;
    // The process must be gone by the time encode() returns, not some time later.
    EXPECT_FALSE (ReelFixture::processRuns (pidFile));
}

class ReelSessionTest : public ReelFixture
{
protected:
    // Starts a session with one frame and half a second of sound, and leaves it recording. Leaving
    // out the sound or the frame sets up the sessions that have nothing to encode.
    void recordShortReel (bool withAudio = true, bool withFrame = true)
    {
        ASSERT_TRUE (recorder->start (false));
        if (withFrame)
            queueFrame (0.0, fillFrame);
        if (withAudio)
            pushAudio (korvo::test::makeStereoMaterial (24000, 48000.0));
    }

    void expectNothingLeft()
    {
        EXPECT_TRUE (reelFiles().isEmpty()) << reelFiles().joinIntoString (", ");
        EXPECT_TRUE (workFiles().isEmpty()) << workFiles().joinIntoString (", ");
        // Counts folders as well, because an empty work folder would not show up among the work
        // files.
        EXPECT_EQ (sessionsFolder().findChildFiles (juce::File::findDirectories, false).size(), 0);
    }
};

TEST_F (ReelSessionTest, EachEndOfASessionLeavesWhatItPromisesAndSaysWhy)
{
    struct Case
    {
        const char* name;
        const char* encoder;
        bool audio, frame;
        ReelErrorCode expected;
    };
    // An exit code of 0 is not enough for success: the last encoder reports no error but writes no
    // video, and that counts as an encoder failure.
    const std::vector<Case> cases {
        { "saved", savingEncoder, true, true, ReelErrorCode::None },
        { "no sound arrived", savingEncoder, false, true, ReelErrorCode::AudioWriteFailed },
        { "no frame was captured", savingEncoder, true, false, ReelErrorCode::FrameWriteFailed },
        { "the encoder failed", "echo broken >&2\nexit 1", true, true, ReelErrorCode::EncoderFailed },
        { "the encoder wrote no video", "exit 0", true, true, ReelErrorCode::EncoderFailed },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        installEncoder (c.encoder);
        // The list is shared by all the cases, so the video shown by an earlier one must not be
        // taken for this one's.
        revealed.clear();
        recordShortReel (c.audio, c.frame);
        recorder->requestFinish();
        ASSERT_TRUE (waitForIdle());

        EXPECT_EQ (status.reelErrorCode.load(), (int) c.expected);
        EXPECT_FALSE (status.reelRecordingActive.load() || status.reelFinalizing.load() || status.reelCancelRequested.load());
        EXPECT_TRUE (workFiles().isEmpty()) << workFiles().joinIntoString (", ");
        if (c.expected == ReelErrorCode::None)
        {
            const auto video = recorder->getLastOutputFile();
            juce::StringArray both { video.getFileName(), video.withFileExtension (".wav").getFileName() };
            // Sorted so that the comparison with the folder listing does not depend on which
            // extension comes first.
            both.sort (false);
            EXPECT_EQ (reelFiles(), both);
            EXPECT_EQ (status.reelExportPercent.load(), 100);
            // The video is revealed exactly once, and the sound file is not revealed.
            EXPECT_EQ (revealed, juce::Array<juce::File> { video });
            // The saved files are removed, because the failing cases that follow expect an empty
            // folder.
            reels.deleteRecursively (false);
            reels.createDirectory();
        }
        else
        {
            expectNothingLeft();
            EXPECT_TRUE (revealed.isEmpty());
        }
    }
}

TEST_F (ReelSessionTest, CancellingWhileRecordingDiscardsTheReelWithoutStartingTheEncoder)
{
    const auto marker = roots.roots.temporary.getChildFile ("encoder-ran");
    // Touching the marker is the script's first step, so even an encoder that was ended at once
    // would most likely leave it behind.
    installEncoder ("touch '" + marker.getFullPathName() + "'\n" + savingEncoder);
    recordShortReel();
    recorder->requestCancel();
    EXPECT_TRUE (status.reelCancelRequested.load());
    ASSERT_TRUE (waitForIdle());

    // A cancel asked for by the user is not an error.
    EXPECT_EQ (status.reelErrorCode.load(), 0);
    EXPECT_FALSE (marker.exists());
    expectNothingLeft();
}

TEST_F (ReelSessionTest, CancellingWhileEncodingEndsTheEncoderAndDeletesThePartialVideo)
{
    const auto pidFile = roots.roots.temporary.getChildFile ("encoder.pid");
    installEncoder (slowEncoder (pidFile));
    recordShortReel();
    recorder->requestFinish();
    // Waits up to 30 seconds for the script's only progress report. Seeing 50 proves that the
    // encoder is running and that its output is being read while it runs.
    for (int i = 0; i < 3000 && status.reelExportPercent.load() != 50; ++i)
        juce::Thread::sleep (10);
    ASSERT_EQ (status.reelExportPercent.load(), 50);
    ASSERT_TRUE (processRuns (pidFile));

    // The encoder would sleep for minutes, longer than the wait for idle: only the cancel ends it.
    recorder->requestCancel();
    ASSERT_TRUE (waitForIdle());
    EXPECT_EQ (status.reelErrorCode.load(), 0);
    EXPECT_FALSE (processRuns (pidFile));
    expectNothingLeft();
}

TEST_F (ReelSessionTest, TheHostClosingWhileEncodingKeepsTheRecordedSound)
{
    const auto pidFile = roots.roots.temporary.getChildFile ("encoder.pid");
    installEncoder (slowEncoder (pidFile));
    recordShortReel();
    recorder->requestFinish();
    for (int i = 0; i < 3000 && ! processRuns (pidFile); ++i)
        juce::Thread::sleep (10);
    ASSERT_TRUE (processRuns (pidFile));
    // Read now, because the recorder that knows the name is about to be destroyed.
    const auto video = recorder->getLastOutputFile();

    // Destroying the recorder stands for the host closing. The encoder must have ended by the time
    // this returns, since nothing waits for it afterwards.
    recorder.reset();

    EXPECT_FALSE (processRuns (pidFile));
    // Unlike a cancel, closing keeps the finished sound file; the partial video is deleted.
    EXPECT_EQ (reelFiles(), juce::StringArray (video.withFileExtension (".wav").getFileName()));
    EXPECT_TRUE (workFiles().isEmpty());
}

TEST_F (ReelSessionTest, TheHostClosingWhileRecordingLeavesNothing)
{
    installEncoder (savingEncoder);
    recordShortReel();
    // No finish was requested, so closing here discards the recording, sound included.
    recorder.reset();
    expectNothingLeft();
}

TEST_F (ReelSessionTest, TwoRecordersStartingInTheSameSecondShareNoFolderAndNoName)
{
    installEncoder (savingEncoder);
    // Each recorder has its own status, so the two error codes can be told apart at the end. Only
    // the folders are shared.
    RuntimeStatus otherStatus;
    otherStatus.sampleRate.store (48000.0f);
    ReelRecordingManager other (otherStatus);
    other.outputFolderProvider = [this] { return reels; };
    other.revealSavedVideo = [] (const juce::File&) {};

    const auto waitForOtherIdle = [&other]
    {
        for (int i = 0; i < 6000 && other.getState() != ReelState::Idle; ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        return other.getState() == ReelState::Idle;
    };
    // Both in one second of the clock, so their stamps match. A busy machine can let the second
    // go by between the two starts; then both are cancelled and started again in a later one.
    for (int attempt = 0;; ++attempt)
    {
        // Starting within the first 600 ms leaves at least 400 ms of the same second for both
        // starts.
        while (juce::Time::getCurrentTime().getMilliseconds() > 600)
            juce::Thread::sleep (20);
        const auto second = juce::Time::getCurrentTime().toMilliseconds() / 1000;
        ASSERT_TRUE (recorder->start (false));
        ASSERT_TRUE (other.start (false));
        // The last attempt goes on even if the second has passed, so the loop ends after at most
        // 21 rounds and the name check below then decides.
        if (juce::Time::getCurrentTime().toMilliseconds() / 1000 == second || attempt == 20)
            break;
        recorder->requestCancel();
        other.requestCancel();
        ASSERT_TRUE (waitForIdle());
        ASSERT_TRUE (waitForOtherIdle());
    }
    EXPECT_NE (recorder->getWorkFolder(), other.getWorkFolder());
    EXPECT_NE (recorder->getLastOutputFile(), other.getLastOutputFile());
    // Both names carry the same time stamp, so the later recorder has to step aside with a number.
    EXPECT_TRUE (other.getLastOutputFile().getFileName().endsWith (" (2).mp4")) << other.getLastOutputFile().getFileName();

    queueFrame (0.0, fillFrame);
    pushAudio (korvo::test::makeStereoMaterial (4800, 48000.0));
    if (auto* image = other.beginFrame())
    {
        image->clear (image->getBounds(), juce::Colours::blue);
        other.commitFrame (0.0);
    }
    juce::AudioBuffer<float> block (2, 4800);
    block.clear();
    other.pushAudioBlock (block);

    // Both are asked to finish before either is awaited, so their encoders may run at the same
    // time.
    recorder->requestFinish();
    other.requestFinish();
    ASSERT_TRUE (waitForIdle());
    EXPECT_TRUE (waitForOtherIdle());
    EXPECT_EQ (status.reelErrorCode.load(), 0);
    EXPECT_EQ (otherStatus.reelErrorCode.load(), 0);
    // Two videos and two sound files, none of which has overwritten another.
    EXPECT_EQ (reelFiles().size(), 4) << reelFiles().joinIntoString (", ");
    EXPECT_TRUE (workFiles().isEmpty());
}

TEST_F (ReelSessionTest, AFullDiskEndsTheReelWithTheFailureThatHitAndLeavesNothing)
{
    installEncoder (savingEncoder);
    {
        // Sound that cannot all be written.
        korvo::test::ScopedFileSizeLimit full (64 * 1024);
        ASSERT_TRUE (recorder->start (false));
        queueFrame (0.0, fillFrame);
        // 96000 stereo frames of 24-bit sound take 96000 * 6 = 576000 bytes, far above the limit
        // of 65536. The limit stays in force until the session is idle, so it also covers the
        // final writes.
        pushAudio (korvo::test::makeStereoMaterial (96000, 48000.0));
        recorder->requestFinish();
        ASSERT_TRUE (waitForIdle());
    }
    EXPECT_EQ (status.reelErrorCode.load(), (int) ReelErrorCode::AudioWriteFailed);
    expectNothingLeft();

    // A frame of noise compresses to far more than the disk holds, whether or not any sound
    // reached the disk before it.
    for (const bool withSound : { true, false })
    {
        SCOPED_TRACE (withSound ? "with sound" : "before any sound");
        {
            korvo::test::ScopedFileSizeLimit full (256 * 1024);
            // The large size gives the frame 1080 by 1920 pixels, so that its noise cannot fit
            // into 262144 bytes.
            ASSERT_TRUE (recorder->start (true));
            queueFrame (0.0, [] (juce::Graphics& g, int w, int h)
                        {
                            // A fixed seed draws the same noise on every run, so the compressed
                            // size does not vary from run to run.
                            juce::Random random (3);
                            for (int y = 0; y < h; y += 2)
                                for (int x = 0; x < w; x += 2)
                                {
                                    // A random colour also has a random alpha; making it opaque
                                    // keeps the squares from being blended with what lies beneath
                                    // and losing contrast.
                                    g.setColour (juce::Colour (random.nextInt()).withAlpha (1.0f));
                                    g.fillRect (x, y, 2, 2);
                                }
                        });
            // 480 frames take about 2880 bytes and fit, so the sound cannot be what fails. Without
            // sound, the full disk must still be reported as the frame's failure and not as
            // missing audio.
            if (withSound)
                pushAudio (korvo::test::makeStereoMaterial (480, 48000.0));
            recorder->requestFinish();
            ASSERT_TRUE (waitForIdle());
        }
        EXPECT_EQ (status.reelErrorCode.load(), (int) ReelErrorCode::FrameWriteFailed);
        expectNothingLeft();
    }
}
