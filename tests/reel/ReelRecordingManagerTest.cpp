/*
 * Drives a ReelRecordingManager through the fixture, with shell scripts in place of the video
 * encoder. A session goes from start() through frames and audio blocks to a finish or cancel
 * request, and ends when waitForIdle() sees it idle; the resulting files are checked only after
 * that. Errors, counters and flags are read from the shared status object, which also supplies the
 * sample rate.
 */
#include "reel/ReelTestSupport.h"
#include "support/AudioThreadGuard.h"

#include <sys/stat.h>

using korvo::test::ReelFixture;

namespace
{
// An encoder that writes something where the video should go and reports the whole length done.
const char* savingEncoder = "for last; do :; done\necho out_time_ms=999999999\necho video > \"$last\"\nexit 0";
} // namespace

class ReelRecordingManagerTest : public ReelFixture
{
};

TEST_F (ReelRecordingManagerTest, AStartThatCannotRunSaysWhyAndLeavesNothing)
{
    struct Case
    {
        const char* name;
        std::function<void (ReelRecordingManagerTest&)> arrange;
        ReelErrorCode expected;
    };
    // An encoder that is present but lacks the execute bit (0644) or can be written by others
    // (0777) is reported like a missing one. A rate of zero, an empty output folder and a linked
    // sessions folder are setup failures instead.
    const std::vector<Case> cases {
        { "no encoder", [] (auto&) {}, ReelErrorCode::EncoderMissing },
        { "encoder not executable", [] (auto& t) { t.installEncoder ("exit 0", 0644); }, ReelErrorCode::EncoderMissing },
        { "encoder writable by others", [] (auto& t) { ::chmod (t.installEncoder ("exit 0").getFullPathName().toRawUTF8(), 0777); },
          ReelErrorCode::EncoderMissing },
        { "no sample rate", [] (auto& t) { t.installEncoder ("exit 0"); t.status.sampleRate.store (0.0f); }, ReelErrorCode::SetupFailed },
        { "no output folder", [] (auto& t) { t.installEncoder ("exit 0"); t.recorder->outputFolderProvider = [] { return juce::File(); }; },
          ReelErrorCode::SetupFailed },
        { "work folders under a link", [] (auto& t)
          {
              t.installEncoder ("exit 0");
              // The link leads to a real folder that could be written to, so it is the link itself
              // that gets refused.
              t.roots.roots.temporary.getChildFile ("elsewhere").createDirectory();
              t.roots.roots.temporary.getChildFile ("elsewhere").createSymbolicLink (t.sessionsFolder(), true);
          },
          ReelErrorCode::SetupFailed },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Undoes what the previous case changed: the rate is set again, and a new recorder gets
        // its own output folder provider.
        status.sampleRate.store (48000.0f);
        recorder = makeRecorder();
        // The false keeps the deletion from following a link, so a linked folder's contents are
        // left alone.
        sessionsFolder().deleteRecursively (false);
        sessionsFolder().deleteFile();
        c.arrange (*this);

        EXPECT_FALSE (recorder->start (false));
        EXPECT_EQ (status.reelErrorCode.load(), (int) c.expected);
        EXPECT_EQ (recorder->getState(), ReelState::Idle);
        EXPECT_FALSE (status.reelRecordingActive.load());
        // A refused start must not leave an empty or reserved file where the finished reels go.
        EXPECT_TRUE (reelFiles().isEmpty()) << reelFiles().joinIntoString (", ");
        roots.toolsFolder().deleteRecursively (false);
    }
}

TEST_F (ReelRecordingManagerTest, AStartDuringASessionChangesNothing)
{
    installEncoder (savingEncoder);
    ASSERT_TRUE (recorder->start (false));
    const auto video = recorder->getLastOutputFile();
    const auto work = recorder->getWorkFolder();

    EXPECT_FALSE (recorder->start (true));
    EXPECT_EQ (recorder->getState(), ReelState::Recording);
    // The first start chose the small size. The refused one asked for the large size, which is
    // 1080 wide, and must not have changed it.
    EXPECT_EQ (recorder->getFrameWidth(), 540);

    recorder->requestFinish();
    EXPECT_EQ (recorder->getState(), ReelState::Finishing);
    EXPECT_TRUE (status.reelFinalizing.load());
    EXPECT_FALSE (recorder->start (false));
    // The refused start must not pick new names either, because the session that is finishing
    // still writes to these.
    EXPECT_EQ (recorder->getLastOutputFile(), video);
    EXPECT_EQ (recorder->getWorkFolder(), work);

    ASSERT_TRUE (waitForIdle());
    // Nothing was recorded, so the sound could not be written and nothing remains.
    EXPECT_EQ (status.reelErrorCode.load(), (int) ReelErrorCode::AudioWriteFailed);
    EXPECT_FALSE (status.reelFinalizing.load());
    EXPECT_TRUE (reelFiles().isEmpty());
    EXPECT_TRUE (workFiles().isEmpty());
}

TEST_F (ReelRecordingManagerTest, PushingRenderedBlocksNeverAllocatesLocksWaitsOrOpensFiles)
{
    installEncoder (savingEncoder);
    ASSERT_TRUE (recorder->start (false));
    juce::AudioBuffer<float> block (2, 512);
    block.clear();
    block.setSample (0, 3, 0.5f);
    // This block goes in before the guard begins, which is why the total below is 201 blocks and
    // not 200.
    recorder->pushAudioBlock (block);

    {
        korvo::test::AudioThreadGuard guard;
        for (int i = 0; i < 200; ++i)
            recorder->pushAudioBlock (block);
        EXPECT_EQ (guard.allocations(), 0);
        EXPECT_EQ (guard.deallocations(), 0);
        EXPECT_EQ (guard.locks(), 0);
        EXPECT_EQ (guard.fileOpens(), 0);
        EXPECT_EQ (guard.sleeps(), 0);
        EXPECT_EQ (guard.threadJoins(), 0);
    }
    // A block is either captured whole or counted once as dropped. With three drops, 198 * 512 =
    // 101376 captured frames and 3 * 512 = 1536 lost ones still add up to 102912.
    EXPECT_EQ (status.reelCapturedSamples.load() + 512 * status.reelAudioXruns.load(), 201 * 512);
    recorder->requestCancel();
    ASSERT_TRUE (waitForIdle());
}

TEST_F (ReelRecordingManagerTest, TheFrameQueueHoldsSevenFramesAndCountsTheCaptureItDrops)
{
    // No session is running, so nothing takes frames out and the queue fills up.
    for (int i = 0; i < 7; ++i)
    {
        ASSERT_NE (recorder->beginFrame(), nullptr) << i;
        recorder->commitFrame (i * 0.033);
    }
    EXPECT_EQ (recorder->beginFrame(), nullptr);
    EXPECT_EQ (status.reelDroppedFrames.load(), 1);
    // The refused eighth frame leaves the last capture time at that of the seventh, 6 * 0.033 =
    // 0.198 seconds.
    EXPECT_DOUBLE_EQ (recorder->getLastCaptureTime(), 6 * 0.033);
}

TEST_F (ReelRecordingManagerTest, FrameImagesAreKeptWhileTheQualityStaysAndReplacedWhenItChanges)
{
    installEncoder (savingEncoder);
    // Without a commit, beginFrame() offers the same image again, so calling it repeatedly does
    // not move through the queue. The pixel address tells whether the image memory was kept.
    auto pixelsOfNextFrame = [this] { return recorder->beginFrame()->getPixelData(); };

    ASSERT_TRUE (recorder->start (false));
    const auto* first = pixelsOfNextFrame();
    recorder->requestCancel();
    ASSERT_TRUE (waitForIdle());

    ASSERT_TRUE (recorder->start (false));
    EXPECT_EQ (pixelsOfNextFrame(), first);
    recorder->requestCancel();
    ASSERT_TRUE (waitForIdle());

    ASSERT_TRUE (recorder->start (true));
    EXPECT_NE (pixelsOfNextFrame(), first);
    EXPECT_EQ (recorder->beginFrame()->getWidth(), 1080);
    EXPECT_EQ (recorder->beginFrame()->getHeight(), 1920);
    recorder->requestCancel();
    ASSERT_TRUE (waitForIdle());
}

TEST_F (ReelRecordingManagerTest, ASampleRateChangeStopsRecordingAndKeepsWhatWasRecorded)
{
    installEncoder (savingEncoder);
    ASSERT_TRUE (recorder->start (false));
    queueFrame (0.0, fillFrame);
    // 48000 frames at 48 kHz are exactly one second, which the length of the sound file is
    // compared with below.
    pushAudio (korvo::test::makeStereoMaterial (48000, 48000.0));

    // The recorder notices the new rate when the next block arrives. That block is not captured,
    // so the count stays at 48000 and the file never mixes two rates.
    status.sampleRate.store (44100.0f);
    pushAudio (korvo::test::makeStereoMaterial (4410, 44100.0));
    EXPECT_TRUE (status.reelStoppedSampleRateChanged.load());
    EXPECT_FALSE (recorder->isAcceptingAudio());
    EXPECT_EQ (status.reelCapturedSamples.load(), 48000);

    // The session finishes the reel by itself, at the rate it was recorded at.
    ASSERT_TRUE (waitForIdle());
    ASSERT_EQ (status.reelErrorCode.load(), 0) << recorder->getEncoderError();
    // The sound is kept beside the video under the same name.
    const auto sound = recorder->getLastOutputFile().withFileExtension (".wav");
    juce::WavAudioFormat wav;
    // The stream is released because the reader takes it over; the true makes the format delete it
    // if it cannot be opened.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (sound.createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->sampleRate, 48000.0);
    EXPECT_EQ (reader->lengthInSamples, 48000);
    EXPECT_EQ (reader->bitsPerSample, 24u);
}

TEST_F (ReelRecordingManagerTest, AReelStopsAtThreeMinutesWithTheBlockThatCrossesTheLimitKeptWhole)
{
    installEncoder (savingEncoder);
    ASSERT_TRUE (recorder->start (false));
    queueFrame (0.0, fillFrame);

    // Three minutes at 48 kHz are 8640000 frames. 12342 blocks of 700 make 8639400, still below
    // the limit, and the next one reaches 8640100. A size that does not divide the limit evenly is
    // needed to see that the last block is not cut.
    juce::AudioBuffer<float> block (2, 700);
    block.clear();
    while (recorder->isAcceptingAudio())
    {
        const auto drops = status.reelAudioXruns.load();
        recorder->pushAudioBlock (block);
        // Blocks are pushed far faster than in real time, so the ring can fill up. A rise in the
        // drop count means that this block was lost, and the pause gives the writer time to make
        // room. Lost blocks are not in the captured count, so the total stays exact.
        if (status.reelAudioXruns.load() != drops)
            juce::Thread::sleep (1);
    }
    EXPECT_TRUE (status.reelMaximumLengthReached.load());
    EXPECT_EQ (status.reelCapturedSamples.load(), 12343 * 700); // 8640000 frames crossed by the last block
    // A block pushed after the limit is ignored.
    recorder->pushAudioBlock (block);
    EXPECT_EQ (status.reelCapturedSamples.load(), 12343 * 700);

    ASSERT_TRUE (waitForIdle (120000));
    EXPECT_EQ (status.reelErrorCode.load(), 0);
    // One video and one sound file.
    EXPECT_EQ (reelFiles().size(), 2);
}
