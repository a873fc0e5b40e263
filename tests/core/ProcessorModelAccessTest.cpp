/*
 * Checks how the processor guards its models and queues: track indices are clamped, setters count
 * revisions, and lists and rings keep their limits. An edit goes in through a set call, is read
 * back with copy, and appears to the audio side through acquire. Capture takes follow a fixed
 * order: a finished take is held, then begins its import, and the result releases it or offers it
 * again. Much of that progress is visible only as flags in runtimeStatus, which the tests read
 * after each call.
 */
#include "core/ProcessorFixture.h"
#include "plugin/capture/CaptureManager.h"
#include "plugin/engine/RealtimeManager.h"

using korvo::test::ProcessorFixture;

using ProcessorModelAccessTest = ProcessorFixture;

TEST_F (ProcessorModelAccessTest, TrackIndicesAreClampedAndTheRecordPageAddressesTrackOne)
{
    auto& p = makeProcessor();
    // -1 is clamped to track 0 and 12 to track 8. The two values differ, so a write to the wrong
    // end would show.
    p.trackSpeed (-1).store (1.0f);
    p.trackSpeed (12).store (9.0f);
    EXPECT_EQ (p.track (0).speed.speedSemitone.load(), 1.0f);
    EXPECT_EQ (p.track (8).speed.speedSemitone.load(), 9.0f);

    // Pages count from 1, so page 5 is track 4. Page 0 and negative pages give track 0, and page
    // 10 is held at track 8.
    const std::pair<int, int> pages[] = { { 0, 0 }, { -4, 0 }, { 1, 0 }, { 5, 4 }, { 9, 8 }, { 10, 8 } };
    for (const auto& [page, expectedTrack] : pages)
    {
        p.activePage.activePage.store (page);
        EXPECT_EQ (p.activeTrackIndex(), expectedTrack) << "page " << page;
        // Addresses are compared, as equal values would not prove that both calls reach the same
        // track.
        EXPECT_EQ (&p.activeTrackPitch(), &p.trackPitch (expectedTrack));
    }

    Model::ChopFrames frames;
    frames.count = 1;
    p.setChopFrames (-5, frames);
    EXPECT_EQ (p.copyChopFrames (0).count, 1);
    EXPECT_EQ (&p.acquireChopFrames (99), &p.acquireChopFrames (8));
}

TEST_F (ProcessorModelAccessTest, SettersKeepCountingRevisionsOfTheLiveCopy)
{
    auto& p = makeProcessor();
    const auto before = p.copySavedChops (3).revision;
    Model::SavedChops incoming;
    // The incoming revision must be ignored. Storing it would set the count back to 0, and a
    // reader that watches for changes could miss an edit.
    incoming.revision = 0;
    p.setSavedChops (3, incoming);
    p.setSavedChops (3, incoming);
    EXPECT_EQ (p.copySavedChops (3).revision, before + 2);
    EXPECT_EQ (p.acquireSavedChops (3).revision, before + 2) << "the audio thread sees the last publication";
}

TEST_F (ProcessorModelAccessTest, MarksTheNearestUnfrozenPointWithinHalfAThousandthOfAPercent)
{
    auto& p = makeProcessor();
    Model::ChopPoints points;
    // Points 3 and 7 both lie 0.0003 from 50, inside the limit of 0.0005. Point 9 is an exact hit
    // but frozen, so it must not win in spite of being nearest.
    points.points[3].positionPercent = 50.0003;
    points.points[7].positionPercent = 49.9997;
    points.points[9].positionPercent = 50.0;
    points.points[9].frozen = true;
    points.points[11].positionPercent = 20.0006;
    p.setChopPoints (2, points);

    const auto report = [&p] (int serial, int track, float percent) {
        p.runtimeStatus.playedPointTrack.store (track);
        p.runtimeStatus.playedPointPercent.store (percent);
        // The serial goes last because it marks the report as new; track and percent have to be in
        // place by then.
        p.runtimeStatus.playedPointSerial.store (serial);
        p.markPlayedChopPoint();
    };
    const auto stamp = [&p] (int index) { return p.copyChopPoints (2).points[static_cast<size_t> (index)].lastPlayedStamp; };

    report (1, 2, 50.0f);
    // The stamp is the serial of the report, so report 1 leaves 1.0.
    EXPECT_EQ (stamp (7), 1.0) << "at equal distance the later index wins";
    EXPECT_EQ (stamp (3), 0.0);
    EXPECT_EQ (stamp (9), 0.0) << "a frozen point is never stamped";

    report (1, 2, 50.0f);
    EXPECT_EQ (stamp (7), 1.0) << "the same serial stamps once";

    report (2, 2, 20.0f);
    EXPECT_EQ (stamp (11), 0.0) << "0.0006 percent away is too far";

    // Both reports carry new serials, so they are refused for their contents and not as repeats.
    // Had either been accepted for point 7, its stamp would now be 3 or 4.
    report (3, 9, 50.0f);
    report (4, 2, -1.0f);
    EXPECT_EQ (stamp (7), 1.0) << "an unknown track or a negative position stamps nothing";
}

TEST_F (ProcessorModelAccessTest, RecentImportsKeepTenDistinctPathsNewestFirst)
{
    auto& p = makeProcessor();
    // Twelve imports overflow the list by two, so 0 and 1 drop out, leaving 11 at the front and 2
    // at the back.
    for (int i = 0; i < 12; ++i)
        p.addRecentImport ("/music/" + juce::String (i) + ".wav");
    auto recent = p.getRecentImports();
    ASSERT_EQ (recent.size(), 10);
    EXPECT_EQ (recent[0], "/music/11.wav");
    EXPECT_EQ (recent[9], "/music/2.wav");

    p.addRecentImport ("/music/5.wav");
    recent = p.getRecentImports();
    EXPECT_EQ (recent.size(), 10);
    EXPECT_EQ (recent[0], "/music/5.wav");
    // The search starts at index 1, behind the moved entry, so a leftover copy would be found.
    EXPECT_EQ (recent.indexOf ("/music/5.wav", false, 1), -1) << "moved, not duplicated";

    SettingsManager settings;
    juce::StringArray twelve;
    for (int i = 0; i < 12; ++i)
        twelve.add ("/stored/" + juce::String (i));
    // Stores a list that is already over the limit, one path per line. The next import has to cut
    // the whole list to ten and not merely drop one entry.
    ASSERT_TRUE (settings.setValue (SettingsManager::recentImportsKey, twelve.joinIntoString ("\n")));
    p.addRecentImport ("/new.wav");
    EXPECT_EQ (p.getRecentImports().size(), 10);
}

TEST_F (ProcessorModelAccessTest, CaptureTakesMoveBetweenHeldImportingAndGone)
{
    auto& p = makeProcessor();
    const auto take = base.getChildFile ("take.wav");
    ASSERT_TRUE (take.replaceWithText ("RIFF"));

    p.getCaptureManager()->onTakeFinished (take);
    EXPECT_EQ (p.getHeldCaptureTake(), take.getFullPathName());

    // Moves the take from held to importing and returns the path, which the matching finish call
    // must name.
    EXPECT_EQ (p.beginHeldCaptureTakeImport(), take.getFullPathName());
    EXPECT_FALSE (p.runtimeStatus.captureTakeHeld.load());
    EXPECT_TRUE (p.runtimeStatus.captureTakeRendering.load());
    EXPECT_TRUE (p.runtimeStatus.captureTakeImportActive.load());

    p.onCaptureTakeImportFinished ("/some/other.wav", false);
    EXPECT_TRUE (p.runtimeStatus.captureTakeRendering.load()) << "another path changes nothing";
    EXPECT_TRUE (p.runtimeStatus.captureTakeImportActive.load());

    p.onCaptureTakeImportFinished (take.getFullPathName(), false);
    EXPECT_FALSE (p.runtimeStatus.captureTakeRendering.load());
    EXPECT_FALSE (p.runtimeStatus.captureTakeImportActive.load());
    EXPECT_TRUE (p.runtimeStatus.captureTakeHeld.load()) << "a failed import offers the take again";

    // The failed import left the take held, so the same one can be started again.
    p.beginHeldCaptureTakeImport();
    // The file disappears during the import. Offering the take again would then lead to a path
    // with nothing behind it.
    ASSERT_TRUE (take.deleteFile());
    p.onCaptureTakeImportFinished (take.getFullPathName(), false);
    EXPECT_FALSE (p.runtimeStatus.captureTakeHeld.load()) << "a take whose file is gone is not held";

    ASSERT_TRUE (take.replaceWithText ("RIFF"));
    p.getCaptureManager()->onTakeFinished (take);
    p.runtimeStatus.uiRequests.showCapturePanel.store (true);
    p.beginHeldCaptureTakeImport();
    p.onCaptureTakeImportFinished (take.getFullPathName(), true);
    EXPECT_FALSE (p.runtimeStatus.uiRequests.showCapturePanel.load()) << "a finished import closes the panel";
    EXPECT_FALSE (p.runtimeStatus.captureTakeImportActive.load());
    EXPECT_TRUE (take.existsAsFile()) << "the imported take stays where it was recorded";

    const auto discarded = base.getChildFile ("discard.wav");
    ASSERT_TRUE (discarded.replaceWithText ("RIFF"));
    p.getCaptureManager()->onTakeFinished (discarded);
    // Discarding deletes the file, whereas a successful import leaves it in place.
    p.discardPendingCaptureTake();
    EXPECT_FALSE (discarded.existsAsFile());
    EXPECT_FALSE (p.runtimeStatus.captureTakeHeld.load());
}

TEST_F (ProcessorModelAccessTest, EngineTasksRunAtTheNextBlockAndAFullRingRefuses)
{
    auto& p = makeProcessor();
    p.prepareToPlay (48000.0, 256);
    auto& engine = *p.getRealtimeManager();

    // The tasks capture this local by reference, so they have to run before the test returns. The
    // block below drains them in time.
    int ran = 0;
    int accepted = 0;
    while (engine.queueTask ([&ran] (RealtimeManager&) { ++ran; }))
        ++accepted;
    // One slot fewer than the ring has can be filled before queueTask refuses.
    EXPECT_EQ (accepted, KorvoTaskScheduler::numSlots - 1) << "the ring holds 127 waiting tasks";
    EXPECT_EQ (ran, 0) << "nothing runs before the audio thread's next synchronisation";

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
    // A single block runs everything that was accepted, not just one task per block.
    EXPECT_EQ (ran, accepted);
    // This task captures nothing, as no further block runs it before the test's locals are gone.
    EXPECT_TRUE (engine.queueTask ([] (RealtimeManager&) {})) << "a drained ring takes requests again";
}
