/*
 * Checks the editor's services on real files and settings below the test's folders: naming and
 * writing screenshots, clearing old temporary files, finding the reels folder, opening the capture
 * panel and storing switches. Where a service would reach outside the process, the test replaces
 * its function member with one that records the call. Those replacements belong to one set of
 * commands and are lost when the commands are made again. Delayed work runs only while the test
 * turns the message loop.
 */
#include "ui/commands/EditorCommandsFixture.h"

#include "plugin/core/FileLocations.h"
#include "plugin/core/SettingsManager.h"
#include "plugin/ui/editor/commands/EditorServices.h"

namespace korvo::test
{
class EditorServicesTest : public EditorCommandsFixture
{
protected:
    EditorServices& services() { return editor().services(); }

    // Sets the time on disk and hands the same file back, so that an entry can be made and aged in
    // one expression.
    static juce::File aged (const juce::File& entry, double hours)
    {
        entry.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::hours (hours));
        return entry;
    }

    static juce::File folderAged (const juce::File& folder, double hours)
    {
        // The file goes in before the folder is aged, because adding an entry to a folder renews
        // the folder's modification time.
        TemporaryRoots::makeFile (folder.getChildFile ("part.wav"));
        return aged (folder, hours);
    }
};

TEST_F (EditorServicesTest, ScreenshotsAreNamedByDateOrByTheTracksFileWithoutAnyFolderInTheName)
{
    // JUCE counts months from 0, so 11 is December and the name says 2026-12-26. The number after
    // the date is the time in whole seconds.
    const juce::Time now (2026, 11, 26, 14, 30, 5);
    EXPECT_EQ (services().screenshotFileName (now), "Screenshot 2026-12-26 " + juce::String (now.toMilliseconds() / 1000) + ".png");

    // Made for real beside the import's folder, so that the location check below would notice if
    // it were chosen.
    TemporaryRoots::makeFolder (base.getChildFile ("plugin_inner"));
    model().setTrackLastImportPath (0, base.getChildFile ("input_mp3/Break.Loop.mp3").getFullPathName());
    model().trackSpeed (0).store (-1.5f);
    // Just the last extension is dropped: "Break.Loop.mp3" gives "Break.Loop", and the folder
    // input_mp3 does not appear. The speed of -1.5 is written with two decimals.
    EXPECT_EQ (services().screenshotFileName (now), "Break.Loop(studio, s=-1.50, p=0.00, t=0.00, time=0:00).png");
    EXPECT_EQ (services().screenshotFile (now).getParentDirectory(), juce::File::getSpecialLocation (juce::File::userDesktopDirectory))
        << "no folder beside the imported file receives pictures";
}

TEST_F (EditorServicesTest, ASnapshotReplacesAFileOfTheSameNameAndStaysWithinItsSizeBound)
{
    juce::Component wide;
    wide.setSize (3000, 40);
    const auto target = base.getChildFile ("shot.png");
    // 500000 characters of old content, so that a write which did not replace the file would leave
    // stale bytes in it.
    TemporaryRoots::makeFile (target, juce::String::repeatedString ("stale", 100000));

    ASSERT_TRUE (EditorServices::writeComponentSnapshot (wide, target));
    const auto image = juce::ImageFileFormat::loadFrom (target);
    ASSERT_TRUE (image.isValid()) << "the old bytes are gone, not appended to";
    EXPECT_LE (image.getWidth(), EditorServices::maxScreenshotSide);
    // The component is 3000 wide, so the picture is enlarged at least 2.6 times while its width
    // stays within the bound.
    EXPECT_GE (image.getWidth(), 8000);

    // A component without a size has nothing to draw: the call returns false and leaves no file
    // behind.
    juce::Component empty;
    EXPECT_FALSE (EditorServices::writeComponentSnapshot (empty, base.getChildFile ("none.png")));
    EXPECT_FALSE (base.getChildFile ("none.png").exists());
}

TEST_F (EditorServicesTest, TheCleanUpDeletesOnlyWhatIsADayOld)
{
    const auto temp = base.getChildFile ("tmp");
    // 23 and 25 hours lie on either side of the one-day limit, which is measured from the time
    // passed to the clean-up.
    const auto recent = folderAged (temp.getChildFile ("KorvoChopExport_1"), 23.0);
    const auto old = folderAged (temp.getChildFile ("KorvoChopExport_2"), 25.0);
    const auto oldFull = folderAged (temp.getChildFile ("KorvoFullExport_3"), 25.0);
    const auto stageFolder = folderAged (temp.getChildFile ("KorvoMp3Stage_4"), 25.0);
    const auto stageFile = aged (TemporaryRoots::makeFile (temp.getChildFile ("KorvoMp3Stage_5")), 25.0);
    // Reel sessions are judged one by one inside their common folder, whatever their own name is.
    const auto reel = folderAged (temp.getChildFile (FileLocations::getReelSessionsFolderName()).getChildFile ("reel 1"), 25.0);
    // Old enough to go, but its name matches none of the known kinds, so it stays.
    const auto unrelated = folderAged (temp.getChildFile ("SomethingElse"), 48.0);

    EditorServices::purgeStaleTemporaryFiles (temp, juce::Time::getCurrentTime());
    EXPECT_TRUE (recent.isDirectory());
    EXPECT_FALSE (old.exists());
    EXPECT_FALSE (oldFull.exists());
    EXPECT_TRUE (stageFolder.isDirectory()) << "only stage files are the encoder's";
    EXPECT_FALSE (stageFile.exists());
    EXPECT_FALSE (reel.exists());
    EXPECT_TRUE (unrelated.isDirectory());
}

TEST_F (EditorServicesTest, TheReelsFolderFallsBackToTheNearestExistingFolder)
{
    const auto userData = FileLocations::getUserDataFolder();
    ASSERT_TRUE (userData.createDirectory());
    // With no folder for the session yet, the user data folder is the nearest one that exists.
    EXPECT_EQ (services().reelsFolderToOpen(), userData);

    model().setSessionNumber (13579);
    ASSERT_TRUE (model().getCurrentSessionFolder().createDirectory());
    EXPECT_EQ (services().reelsFolderToOpen(), model().getCurrentSessionFolder());

    std::vector<juce::File> shown;
    // Replaced so that no file browser opens; returning true reports that the folder was shown.
    services().revealInFileBrowser = [&shown] (const juce::File& folder)
    {
        shown.push_back (folder);
        return true;
    };
    const auto reels = model().getOrCreateSessionSubfolder ("Reels");
    services().openReelsFolder();
    ASSERT_EQ (shown.size(), 1u);
    EXPECT_EQ (shown[0], reels);
}

TEST_F (EditorServicesTest, ExternalRecordOpensOnlyWithASystemAndACompanionThatCanCapture)
{
    auto& status = model().runtimeStatus;
    int sessionsBegun = 0;
    services().beginCaptureSession = [&sessionsBegun] { ++sessionsBegun; };

    // An unsupported system is refused first, with its own message; the companion's absence is
    // told only once the system is accepted.
    status.captureSystemSupported.store (false);
    services().openExternalRecord();
    EXPECT_EQ (lastInfoText(), "Audio capture unavailable: this system does not meet the minimum requirements (Windows 11 or later)");

    status.captureSystemSupported.store (true);
    status.captureCompanionAvailable.store (false);
    services().openExternalRecord();
    EXPECT_EQ (lastInfoText(), "Audio capture unavailable: the Korvo Audio Capture component is not installed (reinstall the plugin to add it)");
    // A refusal must not ask for the panel, since the request flag would open it.
    EXPECT_FALSE (status.uiRequests.showCapturePanel.load());

    status.captureCompanionAvailable.store (true);
    services().openExternalRecord();
    EXPECT_EQ (sessionsBegun, 1);
    EXPECT_TRUE (status.uiRequests.showCapturePanel.load());
}

TEST_F (EditorServicesTest, ARetryReopensTheCapturePanelOnlyWhileTheEditorLives)
{
    auto& status = model().runtimeStatus;
    status.captureSystemSupported.store (true);
    status.captureCompanionAvailable.store (true);

    // The panel retries while it shows.
    status.uiRequests.showCapturePanel.store (true);
    services().retryCaptureSession();
    // The editor goes while its retry is still pending. The flag is then lowered, so that a late
    // retry raising it again would be seen.
    commands.reset();
    status.uiRequests.showCapturePanel.store (false);
    // The retry acts after a delay, and the loop has to turn for longer than that delay for the
    // check to mean anything.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (1400);
    EXPECT_FALSE (status.uiRequests.showCapturePanel.load());

    makeCommands();
    int sessionsBegun = 0;
    // The new commands come with their own services, so the recording function has to be set
    // again.
    services().beginCaptureSession = [&sessionsBegun] { ++sessionsBegun; };
    status.uiRequests.showCapturePanel.store (true);
    services().retryCaptureSession();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (1400);
    EXPECT_TRUE (status.uiRequests.showCapturePanel.load());
    EXPECT_EQ (sessionsBegun, 1) << "the session is opened again";

    // A panel closed before the reopening, by an import or by the user, stays closed.
    services().retryCaptureSession();
    // Lowered while the retry is pending: the retry looks at the flag when it fires, so neither
    // the panel nor a second session is opened.
    status.uiRequests.showCapturePanel.store (false);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (1400);
    EXPECT_FALSE (status.uiRequests.showCapturePanel.load());
    EXPECT_EQ (sessionsBegun, 1);
}

TEST_F (EditorServicesTest, SettingsSwitchesFlipAndPersist)
{
    EXPECT_TRUE (services().readReelHdQualitySetting());
    // Settings are stored as the texts "true" and "false"; the service reads the stored value
    // anew, so a change made elsewhere counts at once.
    SettingsManager().setValue (SettingsManager::reelQualityKey, "false");
    EXPECT_FALSE (services().readReelHdQualitySetting());

    const auto before = model().runtimeStatus.fastResampleOnImport.load();
    services().toggleHdResample();
    EXPECT_NE (model().runtimeStatus.fastResampleOnImport.load(), before);
    // The stored text must be the opposite of the earlier flag: a flag that was true is saved as
    // "false".
    EXPECT_EQ (SettingsManager().getValue (SettingsManager::fastResampleOnImportKey), before ? "false" : "true");
    services().toggleAlwaysPromptOriginalTempo();
    EXPECT_EQ (SettingsManager().getValue (SettingsManager::alwaysPromptOriginalTempoKey),
               model().runtimeStatus.alwaysPromptOriginalTempo.load() ? "true" : "false");
}
} // namespace korvo::test
