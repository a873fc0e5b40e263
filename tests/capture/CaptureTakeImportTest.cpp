/*
 * Takes a finished capture through the processor's import into a track, covering success, a file
 * that cannot be decoded, a cancel and a full queue. A take becomes held either by recording from
 * a fake producer or by calling the manager's onTakeFinished directly. Importing clears
 * captureTakeHeld and sets captureTakeRendering. Success leaves both clear, while failure, cancel
 * and refusal set held again with the same path.
 */
#include "capture/FakeCaptureProducer.h"
#include "jobs/JobFixture.h"
#include "plugin/capture/CaptureManager.h"
#include "plugin/engine/RealtimeManager.h"

using namespace korvo::test;

namespace
{
using CaptureTakeImport = JobFixture;

TEST_F (CaptureTakeImport, FinishImportPlacesTheRecordedTakeOnTheActiveTrack)
{
    auto& p = *processor;
    auto& manager = *p.getCaptureManager();
    EXPECT_FALSE (p.importHeldCaptureTake()) << "no take is held";

    FakeProducer producer;
    ASSERT_TRUE (manager.mapRing (producer.name, KorvoCaptureIpc::ringSectionBytes()));
    producer.publish (44100);
    manager.startTake();
    // Frames are written only once the take has reached state 2, because the checks below need
    // frame 0 at sample 0 and all 22050 frames in the take.
    ASSERT_TRUE (runUntil ([&] { return manager.getState() == 2; }));
    constexpr std::uint32_t frames = 22050;
    producer.write (frames);
    // Stopping before the whole block is counted could cut the take short.
    ASSERT_TRUE (runUntil ([&] { return manager.getFramesWritten() == frames; }));
    manager.requestStop();
    ASSERT_TRUE (runUntil ([&] { return status().captureTakeHeld.load(); }));
    const juce::File take (p.getHeldCaptureTake());
    EXPECT_EQ (take.getParentDirectory(), p.getOrCreateSessionSubfolder ("Recordings"));

    constexpr int activeTrack = 3;
    // The stored page is the track index plus one, so track 3 is page 4.
    p.activePage.activePage.store (activeTrack + 1);
    status().uiRequests.showCapturePanel.store (true);
    // Read before the import starts: a completion that came before this read would go unnoticed
    // and the wait below would time out.
    const auto completions = status().importCompletions.load();
    ASSERT_TRUE (p.importHeldCaptureTake());
    EXPECT_FALSE (status().captureTakeHeld.load());
    EXPECT_TRUE (status().captureTakeRendering.load()) << "the take shows as importing";
    ASSERT_TRUE (runUntil ([&] { return status().importCompletions.load() != completions; })) << jobs().getLastFailure();
    ASSERT_TRUE (settle());

    const auto& state = trackState (activeTrack);
    ASSERT_EQ (state.recordedLength.load(), (int) frames);
    // First, inner and last frame: the expected values are 0, 0.777 and, as 22049 % 1000 is 49,
    // 0.049. A shifted or truncated copy would miss at least one of them.
    for (int i : { 0, 777, (int) frames - 1 })
        for (int c = 0; c < 2; ++c)
            EXPECT_NEAR (state.recordedBuffer.getSample (c, i), FakeProducer::frameValue ((std::uint32_t) i), 1e-5f) << i;
    EXPECT_EQ (trackState (0).recordedLength.load(), 0) << "only the active track takes the audio";
    EXPECT_EQ (p.getTrackLastImportPath (activeTrack), take.getFullPathName());

    EXPECT_FALSE (status().captureTakeRendering.load());
    EXPECT_FALSE (status().captureTakeHeld.load());
    EXPECT_TRUE (p.getHeldCaptureTake().isEmpty());
    EXPECT_FALSE (status().uiRequests.showCapturePanel.load()) << "a finished import closes the panel";
    EXPECT_TRUE (take.existsAsFile()) << "the imported take stays where it was recorded";
}

TEST_F (CaptureTakeImport, ATakeThatCannotBeImportedIsHeldAgainAndTheTrackKeepsItsAudio)
{
    auto& p = *processor;
    const auto take = files.file ("Capture Recording broken.wav");
    // The file exists and begins like a WAV but has no usable chunks, so the import is accepted
    // and fails only later, in the job.
    ASSERT_TRUE (take.replaceWithText ("RIFF and nothing else"));
    // Calling the callback directly makes the file the held take without a ring or a recording.
    p.getCaptureManager()->onTakeFinished (take);
    ASSERT_TRUE (status().captureTakeHeld.load());

    const auto failures = jobs().getFailureCount();
    ASSERT_TRUE (p.importHeldCaptureTake());
    ASSERT_TRUE (runUntil ([&] { return jobs().getFailureCount() != failures; }));
    ASSERT_TRUE (settle());

    EXPECT_TRUE (status().captureTakeHeld.load());
    EXPECT_EQ (p.getHeldCaptureTake(), take.getFullPathName());
    EXPECT_FALSE (status().captureTakeRendering.load());
    EXPECT_EQ (trackState (p.activeTrackIndex()).recordedLength.load(), 0);
}
TEST_F (CaptureTakeImport, ATakeWhoseImportIsCancelledOrRefusedIsHeldAgain)
{
    auto& p = *processor;
    // Long enough that its decoding and high-quality conversion take many blocks: the cancel
    // lands while the import runs, once its progress shows it under way.
    const auto take = files.writeWav ("Capture Recording 1.wav", clickTrack (44100 * 40, 4410, 44100.0));
    status().fastResampleOnImport.store (false);
    juce::MidiBuffer midi;

    for (const bool cancelBeforeLaunch : { true, false })
    {
        SCOPED_TRACE (cancelBeforeLaunch ? "cancelled before it launched" : "cancelled while it ran");
        p.getCaptureManager()->onTakeFinished (take);
        ASSERT_TRUE (status().captureTakeHeld.load());
        ASSERT_TRUE (p.importHeldCaptureTake());
        // No messages are dispatched between this block and the cancel in the first pass, so the
        // posted launch is still waiting when the cancel is requested.
        processor->processBlock (output, midi); // starts the import and posts its launch
        if (! cancelBeforeLaunch)
        {
            ASSERT_TRUE (runUntil ([&] {
                // Above 0 shows that work has begun, and below 50 leaves enough of it for the
                // cancel to arrive before the import completes.
                const auto percent = status().importPercent.load();
                return status().importActive.load() && percent > 0 && percent < 50;
            }));
        }
        // The request is only a flag, so another block has to run after it is set.
        status().importCancelRequested.store (true);
        processor->processBlock (output, midi);
        ASSERT_TRUE (settle());

        EXPECT_TRUE (status().captureTakeHeld.load());
        EXPECT_EQ (p.getHeldCaptureTake(), take.getFullPathName());
        EXPECT_FALSE (status().captureTakeRendering.load());
    }

    // With every waiting place taken, the take's import is refused and the take stays held.
    const auto fillerFile = files.writeWav ("filler.wav", clickTrack (4410, 441, 44100.0));
    // No block is processed while these are queued, so none of the 64 leaves its place before the
    // take's import asks for one.
    for (int i = 0; i < 64; ++i)
        ASSERT_TRUE (processor->queueFileImport (fillerFile.getFullPathName(), 1));
    // This still returns true with the queue full. The refusal shows only after the next block, as
    // a failure message and the take being held again.
    ASSERT_TRUE (p.importHeldCaptureTake());
    processor->processBlock (output, midi);
    // Importing cleared this flag at once, so seeing it set means that the take has come back.
    ASSERT_TRUE (runUntil ([&] { return status().captureTakeHeld.load(); }));
    EXPECT_EQ (jobs().getLastFailure(), "Too many imports are waiting; try again when they have finished.");
    EXPECT_EQ (p.getHeldCaptureTake(), take.getFullPathName());
    ASSERT_TRUE (settle());
}
} // namespace
