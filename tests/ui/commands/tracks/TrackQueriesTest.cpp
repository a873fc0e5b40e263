/*
 * Checks the editor's track queries: names, the performance bank, page changes, speed presets,
 * stopping, imports and note releases. Tests put values straight into the model, call a query,
 * then compare its result or the status flags and info texts it leaves behind. Numbers out of
 * range are expected to be limited to the nearest valid one instead of being refused.
 */
#include "ui/commands/EditorCommandsFixture.h"

#include "plugin/core/SettingsManager.h"
#include "plugin/ui/editor/commands/tracks/TrackQueries.h"

namespace korvo::test
{
class TrackQueriesTest : public EditorCommandsFixture
{
protected:
    TrackQueries& queries() { return editor().queries(); }
};

TEST_F (TrackQueriesTest, KeyNamesFollowTheShiftAndItsRemainder)
{
    // Speed and pitch are semitones added to the key, where 0 is C, and the sum wraps at the
    // octave. 9 - 13 = -4 wraps to 8, G#. A sum halfway between two keys names both, as 0.5 does,
    // while 0.8 rounds to C# and 0.1 - 0.9 = -0.8 rounds to B.
    struct Case { int key; float speed; float pitch; const char* name; };
    for (auto c : { Case { 0, 0.5f, 0.0f, "C / C#" }, Case { 0, -0.5f, 0.0f, "B / C" }, Case { 0, 0.8f, 0.0f, "C#" },
                    Case { 0, 12.0f, 0.0f, "C" }, Case { 11, 1.0f, 0.0f, "C" }, Case { 0, 0.1f, -0.9f, "B" },
                    Case { 9, -13.0f, 0.0f, "G#" } })
        EXPECT_EQ (TrackQueries::formatKeyName (c.key, c.speed, c.pitch), c.name) << c.key << " " << c.speed << " " << c.pitch;
}

TEST_F (TrackQueriesTest, DisplayNamesFallBackToTheFileAndThenToTheLetter)
{
    // Only the last extension is cut, so the dot inside the name stays.
    model().setTrackLastImportPath (0, "/music/loops/Loop.01.wav");
    EXPECT_EQ (queries().getTrackDisplayName (0), "Loop.01");
    // A name given to the track wins over the file name, which is still set.
    model().setTrackDisplayName (0, "Break");
    EXPECT_EQ (queries().getTrackDisplayName (0), "Break");
    EXPECT_EQ (queries().getTrackDisplayName (2), "Audio Track C");
    // Track 40 is limited to the last track, index 8, hence the letter I.
    EXPECT_EQ (queries().getTrackDisplayName (40), "Audio Track I");
}

TEST_F (TrackQueriesTest, ThePerformanceBankIsLimitedToTheSavedChopsThereAre)
{
    // Six tracks with 20 chops and one with 10 make 130 in all.
    for (int t = 0; t < 6; ++t)
        model().setSavedChops (t, savedChops (20));
    model().setSavedChops (6, savedChops (10));
    ASSERT_EQ (queries().getSavedChopTotal(), 130);

    // A bank covers 64 chops, so 130 fill banks 0 and 1 and leave two in bank 2, which starts at
    // chop 129. Bank 5 is limited to that last one.
    queries().setPerformanceBank (5);
    EXPECT_EQ (model().runtimeStatus.performanceBank.load(), 2);
    EXPECT_EQ (lastInfoText(), "Performance keys play saved chops 129 to 130 of 130");
    const auto shown = infoTexts.size();
    // Choosing the bank already in use adds no second message.
    queries().setPerformanceBank (2);
    EXPECT_EQ (infoTexts.size(), shown);
}

TEST_F (TrackQueriesTest, APageChangeStopsPlaybackUnlessTheCapturePanelIsOpen)
{
    auto& status = model().runtimeStatus;
    // Both flags start cleared, so a stop caused by a page change shows up in them.
    status.playbackStopped.store (false);
    status.stopRequested.store (false);
    queries().setCurrentPage (1);
    EXPECT_FALSE (status.stopRequested.load()) << "the page already showing changes nothing";

    status.uiRequests.showCapturePanel.store (true);
    // While the capture panel is open the page stays where it was and the user is told why.
    queries().setCurrentPage (3);
    EXPECT_EQ (model().activePage.activePage.load(), 1);
    EXPECT_EQ (lastInfoText(), "Close External Record to change page.");

    status.uiRequests.showCapturePanel.store (false);
    // 42 is limited to 9, the last page: page 0 comes first and the nine tracks follow. The
    // accepted change also requests the stop.
    queries().setCurrentPage (42);
    EXPECT_EQ (model().activePage.activePage.load(), 9);
    EXPECT_TRUE (status.stopRequested.load());
    EXPECT_TRUE (status.playbackStopped.load());
}

TEST_F (TrackQueriesTest, SpeedPresetsNeedANeutralPitch)
{
    // With auto-round off, a tempo offset counts as the user's own change and can switch a preset
    // off.
    model().trackAutoRoundTempo (0).store (false);
    // Speed is kept in semitones, so the ratio 0.74074 becomes about -5.2.
    model().trackSpeed (0).store (12.0f * std::log2 (0.74074f));
    EXPECT_TRUE (queries().isVinylSpeedActive());
    model().trackPitch (0).store (0.5f);
    EXPECT_FALSE (queries().isVinylSpeedActive());
    model().trackPitch (0).store (0.0f);
    // -12 semitones is one octave down, which is half speed.
    model().trackSpeed (0).store (-12.0f);
    EXPECT_TRUE (queries().isHalftimeActive());
    model().trackTempoOffset (0).store (3.0f);
    EXPECT_FALSE (queries().isHalftimeActive());
    model().trackAutoRoundTempo (0).store (true);
    EXPECT_TRUE (queries().isHalftimeActive()) << "with auto-round the tempo offset is the rounding's";
}

TEST_F (TrackQueriesTest, StoppingIsRefusedWhileAGatedTrackFollowsTheHost)
{
    auto& status = model().runtimeStatus;
    status.nowPlaying.store (true);
    status.nowPlayingTrack.store (3);
    // The playing track is in gate mode, so the stop is refused and playbackStopped stays false.
    model().trackTriggerMode (3).store (Model::TrackTriggerMode::gate);
    status.playbackStopped.store (false);
    EXPECT_FALSE (queries().stopAllPlayback());
    EXPECT_FALSE (status.playbackStopped.load());

    // Only the trigger mode changes here, which shows that the mode alone decided the refusal.
    model().trackTriggerMode (3).store (Model::TrackTriggerMode::shot);
    EXPECT_TRUE (queries().stopAllPlayback());
    EXPECT_TRUE (status.playbackStopped.load());
    EXPECT_TRUE (status.stopRequested.load());
}

TEST_F (TrackQueriesTest, AnImportRemembersItsFolderOnlyForAnExistingFile)
{
    std::vector<std::pair<juce::String, int>> imports;
    // Records the import instead of running it, and answers that it was accepted.
    queries().queueFileImport = [&imports] (const juce::String& path, int track)
    {
        imports.emplace_back (path, track);
        return true;
    };
    const auto file = TemporaryRoots::makeFile (base.getChildFile ("audio/Song.wav"));

    // A missing file and an existing folder are both turned down before the import hook is called.
    queries().rememberImportFolder (base.getChildFile ("audio/Missing.wav"), 2);
    queries().rememberImportFolder (base.getChildFile ("audio"), 2);
    EXPECT_TRUE (imports.empty());

    queries().rememberImportFolder (file, 2);
    ASSERT_EQ (imports.size(), 1u);
    EXPECT_EQ (imports[0].first, file.getFullPathName());
    EXPECT_EQ (imports[0].second, 2);
    // A new SettingsManager reads the value back, so it must have been stored outside the instance
    // that wrote it. The folder is kept, not the file's path.
    EXPECT_EQ (SettingsManager().getValue (SettingsManager::lastDirectoryUsedForImportKey), file.getParentDirectory().getFullPathName());
}
} // namespace korvo::test

namespace korvo::test
{
TEST_F (TrackQueriesTest, ReleasesAreIgnoredByHeldTracksAndOnTheRecordPageWithForcedHold)
{
    // Mode 0 follows releases, while modes 1 and 2 ignore them. The last two cases stay in mode 0
    // on page 0, the record page, so forced hold alone makes the difference.
    struct Case { int page; bool forceHold; int mode; bool ignores; };
    for (auto c : { Case { 1, false, 0, false }, Case { 1, false, 1, true }, Case { 1, false, 2, true }, Case { 0, true, 0, true },
                    Case { 0, false, 0, false } })
    {
        model().activePage.activePage.store (c.page);
        model().performanceForceMidiHold.isEnabled.store (c.forceHold);
        model().trackTriggerMode (0).store (c.mode);
        EXPECT_EQ (queries().ignoresNoteRelease (0), c.ignores) << c.page << " " << c.forceHold << " " << c.mode;
    }
}
} // namespace korvo::test
