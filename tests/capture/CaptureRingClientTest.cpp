/*
 * Runs the capture manager and monitor against a shared-memory ring that the test fills itself,
 * with no companion or connection. The manager tests map a ring, start a take, write frames and
 * pump the message loop until the take ends; the finished files and the end of each take reach the
 * fixture through the manager's callbacks. Frames carry values derived from their number, so a
 * file can be checked for lost or repeated ones. The last test steps the monitor by hand, one poll
 * and one block at a time.
 */
#include "capture/FakeCaptureProducer.h"
#include "files/ExportTestSupport.h"
#include "plugin/capture/CaptureManager.h"
#include "plugin/capture/CaptureMonitor.h"
#include "plugin/core/RuntimeStatus.h"
#include "shared/capture-protocol/CaptureProtocol.h"
#include "shared/ipc/SharedMemoryRegion.h"
#include "shared/platform/FolderRoots.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{
using namespace KorvoCaptureIpc;

// Returns on success and on timeout alike, so the checks that follow each call decide the result.
void pumpUntil (const std::function<bool()>& done, int timeoutMs = 3000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! done() && juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
}

using korvo::test::FakeProducer;

struct Recorder : ::testing::Test
{
    Recorder()
    {
        base = juce::File::createTempFile ("capture-takes");
        base.createDirectory();
        override = std::make_unique<FolderRoots::ScopedOverride> (FolderRoots::underFolder (base));
        FolderRoots::installed().temporary.createDirectory();
        // The folder is read when the manager asks for it, so a test can set recordings after the
        // fixture is built.
        manager.recordingsFolder = [this] { return recordings; };
        manager.onTakeFinished = [this] (const juce::File& f) { takes.push_back (f); };
        manager.onStateChanged = [this] { ++ended; };
    }
    ~Recorder() override
    {
        // takes and ended are declared after the manager and destroyed before it, yet its
        // callbacks write to them. Shutting down here ends that while they still exist, and before
        // the folder goes.
        manager.shutdown();
        base.deleteRecursively();
    }
    // Returns at once if ended is already above 0, so a test with a second take has to set it back
    // to 0 first.
    void waitForEnd()
    {
        pumpUntil ([this] { return ended > 0; });
    }
    // The reader takes over the stream. A file that cannot be read gives an empty buffer, which
    // then fails the caller's length check.
    juce::AudioBuffer<float> read (const juce::File& f)
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (f.createInputStream().release(), true));
        juce::AudioBuffer<float> b (2, reader != nullptr ? (int) reader->lengthInSamples : 0);
        if (reader != nullptr)
            reader->read (&b, 0, b.getNumSamples(), 0, true, true);
        return b;
    }

    juce::File base;
    juce::File recordings = juce::File::createTempFile ("unused");
    std::unique_ptr<FolderRoots::ScopedOverride> override;
    RuntimeStatus status;
    CaptureMonitor monitor { status };
    CaptureManager manager { status, monitor };
    std::vector<juce::File> takes;
    int ended = 0;
};

TEST_F (Recorder, ARingIsAcceptedOnlyAsAnnouncedAndWhole)
{
    {
        // A section smaller than announced is refused before a byte of it is read.
        FakeProducer small (ringHeaderBytes + 4096);
        // The manager is told the full size although the section holds only the header and 4096
        // bytes.
        EXPECT_FALSE (manager.mapRing (small.name, ringSectionBytes()));
        EXPECT_EQ (status.captureErrorCode.load(), (int) CaptureError::sharedMemoryFailed);
        EXPECT_FALSE (manager.isRingMapped());
    }
    {
        FakeProducer bad;
        // This section has its full size, so the refusal comes from what its header says.
        bad.header()->capacityFrames = 6;
        EXPECT_FALSE (manager.mapRing (bad.name, ringSectionBytes()));
        EXPECT_EQ (status.captureErrorCode.load(), (int) CaptureError::sharedMemoryFailed);
    }
    EXPECT_FALSE (manager.mapRing ("/kvb.000000000000000000000000", ringSectionBytes()));
    FakeProducer good;
    EXPECT_TRUE (manager.mapRing (good.name, ringSectionBytes()));
    // The refusals above had set an error; after a good mapping it is gone.
    EXPECT_EQ (status.captureErrorCode.load(), 0);
    EXPECT_TRUE (manager.isRingMapped());
}

TEST_F (Recorder, TheMonitorFollowsTheRingOnlyWhileTheMonitorIsOn)
{
    FakeProducer producer;
    ASSERT_TRUE (manager.mapRing (producer.name, ringSectionBytes()));
    EXPECT_FALSE (monitor.isFollowerRunning());
    status.captureMonitorEnabled.store (true);
    // Switching the monitor on does not start the follower by itself here; mapping the ring again
    // does. Unmapping stops it although the monitor stays on.
    ASSERT_TRUE (manager.mapRing (producer.name, ringSectionBytes()));
    EXPECT_TRUE (monitor.isFollowerRunning());
    manager.unmapRing();
    EXPECT_FALSE (monitor.isFollowerRunning());
}

TEST_F (Recorder, ATakeHoldsExactlyTheFramesUpToTheStopAndRefusesAChangedFormat)
{
    recordings = base.getChildFile ("Session 1").getChildFile ("Recordings");
    FakeProducer producer;
    ASSERT_TRUE (manager.mapRing (producer.name, ringSectionBytes()));
    producer.write (1000); // before the take: not in it
    manager.startTake();
    producer.publish (48000);
    // Frames are written only once the take has reached state 2, so the first of them is the
    // take's first.
    pumpUntil ([this] { return manager.getState() == 2; });
    // The number of the next frame, kept so that sample i of the file can be compared with frame
    // first + i.
    const auto first = producer.next;
    producer.write (30000);
    producer.publish (48000); // the same format again: the take goes on
    producer.write (20000);
    // Fixes the end of the take: 30000 + 20000 = 50000 frames, however late the rest is read.
    manager.requestStop();
    producer.write (5000); // after the press: not in it
    waitForEnd();

    ASSERT_EQ (takes.size(), 1u);
    EXPECT_EQ (takes[0].getParentDirectory(), recordings);
    EXPECT_EQ (status.captureErrorCode.load(), 0);
    const auto take = read (takes[0]);
    ASSERT_EQ (take.getNumSamples(), 50000);
    // The first and last frames and one between: a frame lost or doubled on the way would shift
    // the values after it.
    for (int i : { 0, 12345, 49999 })
        EXPECT_NEAR (take.getSample (0, i), FakeProducer::frameValue (first + (std::uint32_t) i), 1e-6f) << i;
    EXPECT_EQ (ringLoad (producer.header()->consumerActive), 0u);

    // A second take in the same second gets its own file; a new rate ends it with the code.
    ended = 0;
    manager.startTake();
    // Nothing is published again: the format already in the ring serves the second take.
    pumpUntil ([this] { return manager.getState() == 2; });
    producer.write (4800);
    // All 4800 frames are in the file before the rate changes, so the length expected below is
    // exact.
    pumpUntil ([this] { return manager.getFramesWritten() == 4800; });
    producer.publish (44100);
    waitForEnd();
    EXPECT_EQ (status.captureErrorCode.load(), (int) CaptureError::formatChanged);
    ASSERT_EQ (takes.size(), 2u);
    EXPECT_NE (takes[1], takes[0]);
    EXPECT_EQ (read (takes[1]).getNumSamples(), 4800);
}

TEST_F (Recorder, ATakeWithoutARecordingsFolderGoesToAPrivateFolder)
{
    // A plain file stands where the parent folder would have to be, so the recordings folder
    // cannot be created.
    recordings = base.getChildFile ("a file, not a folder");
    recordings.replaceWithText ("x");
    recordings = recordings.getChildFile ("Recordings");
    FakeProducer producer;
    ASSERT_TRUE (manager.mapRing (producer.name, ringSectionBytes()));
    producer.publish (48000);
    manager.startTake();
    pumpUntil ([this] { return manager.getState() == 2; });
    producer.write (480);
    pumpUntil ([this] { return manager.getFramesWritten() == 480; });
    manager.requestStop();
    waitForEnd();
    ASSERT_EQ (takes.size(), 1u);
    struct stat st {};
    ASSERT_EQ (::stat (takes[0].getParentDirectory().getFullPathName().toRawUTF8(), &st), 0);
    // Only the owner may enter the fallback folder, as it lies under the temporary root.
    EXPECT_EQ (st.st_mode & 0777, 0700u);
    EXPECT_TRUE (takes[0].isAChildOf (FolderRoots::installed().temporary));
}

TEST_F (Recorder, AFailedWriteEndsTheTakeWithTheWriteErrorAndLeavesNoFile)
{
    recordings = base.getChildFile ("Session 1").getChildFile ("Recordings");
    struct Case
    {
        const char* what;
        rlim_t fileBytes;
        std::uint32_t framesBeforeTheFailure;
    };
    // In the second row, 4800 stereo frames take at most 38400 bytes at 4 bytes a sample and fit
    // into 65536. The next 30000 need 120000 even at 2 bytes, so the limit is hit during the take.
    const Case cases[] = {
        { "no byte of the take can be stored", 0, 0 },
        { "the disk fills during the take", 64 * 1024, 4800 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ended = 0;
        FakeProducer producer;
        ASSERT_TRUE (manager.mapRing (producer.name, ringSectionBytes()));
        producer.publish (48000);
        {
            // The limit ends with this block, so the checks below and the next row's setup run
            // without it.
            korvo::test::ScopedFileSizeLimit limit (c.fileBytes);
            manager.startTake();
            pumpUntil ([this] { return manager.getState() == 2; });
            if (c.framesBeforeTheFailure > 0)
            {
                producer.write (c.framesBeforeTheFailure);
                pumpUntil ([&] { return manager.getFramesWritten() == (std::int64_t) c.framesBeforeTheFailure; });
            }
            producer.write (30000); // far past the limit
            waitForEnd();
        }
        ASSERT_EQ (ended, 1);
        EXPECT_EQ (status.captureErrorCode.load(), (int) CaptureError::writeFailed);
        // Frames of the failed write are not counted.
        EXPECT_EQ (manager.getFramesWritten(), (std::int64_t) c.framesBeforeTheFailure);
        EXPECT_TRUE (takes.empty());
        EXPECT_EQ (recordings.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0) << "a partial file remains";
        EXPECT_FALSE (status.captureRecording.load());
        EXPECT_FALSE (status.captureTakeRendering.load());
        // Back to idle, which lets the next row start a take on the same manager.
        EXPECT_EQ (manager.getState(), 0);
    }
}

TEST_F (Recorder, ANewRingDuringATakeFinishesAndKeepsIt)
{
    FakeProducer first, second;
    ASSERT_TRUE (manager.mapRing (first.name, ringSectionBytes()));
    first.publish (48000);
    manager.startTake();
    pumpUntil ([this] { return manager.getState() == 2; });
    first.write (960);
    pumpUntil ([this] { return manager.getFramesWritten() == 960; });
    // Mapping succeeds at once although a take is running; that take ends with the 960 frames of
    // the first ring and no error is needed to stop it.
    ASSERT_TRUE (manager.mapRing (second.name, ringSectionBytes()));
    waitForEnd();
    ASSERT_EQ (takes.size(), 1u);
    EXPECT_EQ (read (takes[0]).getNumSamples(), 960);
    EXPECT_EQ (manager.getState(), 0);
}

TEST (CaptureMonitorFollowing, PlaysTheRing60msBehindAtFullGain)
{
    RuntimeStatus status;
    CaptureMonitor monitor (status);
    monitor.prepare (48000.0, 480);
    FakeProducer producer;
    auto* h = producer.header();
    monitor.attach (h, h->capacityFrames, h->channelCount, h->dataOffset);
    producer.publish (48000);
    producer.write (9600);
    monitor.pollRing(); // sees the format, places the position
    // 60 ms at 48000 frames a second are 2880 frames.
    EXPECT_EQ (ringLoad (h->writeIndex) - ringLoad (h->monitorIndex), 2880u);
    monitor.pollRing(); // starts following
    monitor.pollRing(); // copies
    EXPECT_TRUE (monitor.isFollowing());
    EXPECT_EQ (monitor.fifoFill(), 2880);

    // A constant signal is played back at the level once the gain has ramped up.
    std::vector<float> constant (48000 * 2, 0.5f);
    juce::AudioBuffer<float> out (2, 480);
    float last = 0.0f;
    // Each turn writes and plays 480 frames, so the distance stays the same. The 2880 frames
    // already waiting last 6 blocks, after which the constant arrives; the other 34 leave time for
    // the gain to settle.
    for (int block = 0; block < 40; ++block)
    {
        writeRingInterleaved (h, constant.data(), 480, 2, 0);
        monitor.pollRing();
        out.clear();
        monitor.renderInto (out, 48000.0, 1.0f);
        last = out.getSample (1, 479);
    }
    EXPECT_NEAR (last, 0.5f, 1e-3f);
    EXPECT_EQ (status.captureMonitorUnderruns.load(), 0);

    // A mono host output hears both channels at half gain each.
    juce::AudioBuffer<float> mono (1, 480);
    mono.clear();
    writeRingInterleaved (h, constant.data(), 480, 2, 0);
    monitor.pollRing();
    monitor.renderInto (mono, 48000.0, 1.0f);
    // Half of 0.5 from each channel adds up to 0.5 again.
    EXPECT_NEAR (mono.getSample (0, 479), 0.5f, 1e-3f);

    // The producer racing more than half a ring ahead makes the monitor jump.
    for (int i = 0; i < 6; ++i)
        writeRingInterleaved (h, constant.data(), 48000, 2, 0);
    // All 288000 frames were written without a poll between them, so the monitor notices once and
    // counts one lap.
    monitor.pollRing();
    EXPECT_EQ (status.captureMonitorLaps.load(), 1);
    // The producer is declared after the monitor and destroyed before it, so following stops while
    // the ring is still there.
    monitor.stop();
    EXPECT_FALSE (monitor.isFollowing());
}
} // namespace
