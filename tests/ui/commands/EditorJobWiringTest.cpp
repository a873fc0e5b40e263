/*
 * Drives the editor's commands against a running engine and its real jobs, so that an import, an
 * export, a stem separation or a capture request is followed from the command to its result. Each
 * test builds its own commands over the fixture's processor, and the texts they show collect in
 * one list. Jobs finish later than the call that starts them, so a test waits with runUntil or
 * settle before it reads track state, counters or files. Refusals are read straight after the
 * call.
 */
#include "jobs/JobFixture.h"
#include "plugin/capture/CaptureCompanionClient.h"
#include "shared/capture-protocol/CaptureProtocol.h"
#include "plugin/jobs/stems/StemJobState.h"
#include "plugin/ui/editor/commands/DialogCommands.h"
#include "plugin/ui/editor/commands/EditorServices.h"
#include "plugin/ui/editor/commands/EditorStateCommands.h"
#include "plugin/files/export/ExportJobs.h"
#include "plugin/ui/editor/commands/EditorCommands.h"
#include "plugin/ui/editor/commands/tracks/TrackCommands.h"
#include "plugin/ui/editor/commands/tracks/TrackQueries.h"

namespace korvo::test
{
namespace
{
// The commands over a running engine: what the user asks for reaches the real jobs.
class EditorJobWiringTest : public JobFixture
{
protected:
    std::unique_ptr<EditorCommands> makeCommands()
    {
        // The callback holds this fixture, so the commands must not outlive it; each test keeps
        // them in a local, which is gone before the fixture is.
        return std::make_unique<EditorCommands> (*processor, [this] (const juce::String& text) { texts.add (text); });
    }

    // Texts in the order they were shown. Reading the last one of an empty list gives an empty
    // string in JUCE, so a check for a missing text fails instead of crashing.
    juce::StringArray texts;
};

TEST_F (EditorJobWiringTest, ARecentImportThenDuplicateAndDeleteChangeTheEnginesTracks)
{
    auto commands = makeCommands();
    const auto wav = files.writeWav ("loop.wav", clickTrack (22050, 4410, 44100.0));

    // The call does more than remember a folder: it also starts the import of the file into track
    // 2, which the next line waits for.
    commands->queries().rememberImportFolder (wav, 2);
    ASSERT_TRUE (runUntil ([&] { return processor->trackHasAudio (2); }));
    ASSERT_TRUE (settle());
    const auto length = trackState (2).recordedLength.load();
    // The 22050 samples at 44100 Hz, half a second, arrive with their number unchanged.
    EXPECT_EQ (length, 22050);

    commands->tracks().duplicateTrack (2, 5);
    ASSERT_TRUE (runUntil ([&] { return processor->trackHasAudio (5); })) << texts.joinIntoString (" | ");
    ASSERT_TRUE (settle());
    EXPECT_EQ (trackState (5).recordedLength.load(), length);
    EXPECT_TRUE (processor->trackHasAudio (2));

    commands->tracks().deleteTrack (5);
    ASSERT_TRUE (runUntil ([&] { return ! processor->trackHasAudio (5); })) << texts.joinIntoString (" | ");
    EXPECT_TRUE (processor->trackHasAudio (2));
}

TEST_F (EditorJobWiringTest, AnImportOfAMissingFileQueuesNothing)
{
    auto commands = makeCommands();
    // The counter is compared as well as the track, so that an import which ran and ended without
    // audio would be noticed too.
    const auto before = status().importCompletions.load();
    commands->queries().rememberImportFolder (files.file ("gone.wav"), 0);
    // Without this wait the unchanged counter would prove nothing, since a queued import might not
    // have ended yet.
    ASSERT_TRUE (settle());
    EXPECT_EQ (status().importCompletions.load(), before);
    EXPECT_FALSE (processor->trackHasAudio (0));
}
TEST_F (EditorJobWiringTest, AChopExportRunsOnTheInstancesExportsAndARefusalIsShown)
{
    auto commands = makeCommands();
    const auto wav = files.writeWav ("Night.wav", clickTrack (44100, 4410, 44100.0));
    ASSERT_TRUE (importAndWait (wav, 0));

    // One point at 50 percent with a chop count of 1 gives two export jobs, and later two files.
    Model::ChopPoints points;
    points.analysisValid = true;
    points.points[0].positionPercent = 50.0;
    points.points[0].priority = 1;
    processor->setChopPoints (0, points);
    processor->trackChopCount (0).store (1);

    auto* exports = processor->getExportJobs();
    ASSERT_NE (exports, nullptr);
    const auto target = files.file ("Chops");

    // An empty job list is refused at once: the call returns false and the reason is already the
    // last text when it returns.
    EXPECT_FALSE (commands->queries().startChopExport ({}, "wav", ChopExport::ChopExportMode::folder, target, 0, 16, false,
                                                       false, false));
    EXPECT_EQ (texts[texts.size() - 1], "Nothing to export: the selected source has no chops.");

    // Read before the export starts; read afterwards, a quick export could already be counted and
    // the wait below would never end.
    const auto finished = exports->finishedCount();
    auto jobs = ExportJobs::buildChopExportJobs (*processor, *engine, "chops1");
    // Checked here because the list is moved into the export on the next line.
    ASSERT_EQ (jobs.size(), 2u);
    ASSERT_TRUE (commands->queries().startChopExport (std::move (jobs), "wav", ChopExport::ChopExportMode::folder, target, 0,
                                                      16, false, false, false));
    ASSERT_TRUE (runUntil ([&] { return exports->finishedCount() != finished; }));
    // The finished count moves for failures as well, so success needs its own check.
    ASSERT_TRUE (exports->lastSucceeded()) << exports->lastMessage();
    EXPECT_EQ (target.findChildFiles (juce::File::findFiles, false, "*.wav").size(), 2);
}
// Once an export has ended the info bar says where it went, why it failed, or that it was
// cancelled; each ending is told once.
TEST_F (EditorJobWiringTest, AFinishedExportSaysWhereItWentOrWhyNot)
{
    auto commands = makeCommands();
    DialogCommands dialogs (*commands);
    const auto wav = files.writeWav ("Night.wav", clickTrack (44100, 4410, 44100.0));
    ASSERT_TRUE (importAndWait (wav, 0));
    // One saved chop from 10 to 60 percent, so each export has a single file to write.
    Model::SavedChops pool;
    pool.count = 1;
    pool.chops[0].startPercent = 10.0;
    pool.chops[0].endPercent = 60.0;
    processor->setSavedChops (0, pool);
    auto* exports = processor->getExportJobs();
    ASSERT_NE (exports, nullptr);

    // A file where the folder should be cannot take the chops.
    const auto blocked = files.file ("Blocked");
    ASSERT_TRUE (blocked.replaceWithText ("not a folder"));
    struct Case
    {
        ChopExport::ChopExportMode mode;
        juce::File target;
        bool cancel;
        juce::String shown;
    };
    // One row for each ending: a zip, a folder, a folder that cannot be made and a cancelled
    // export. Each has its own target, so no row finds the files of another.
    const Case cases[] = {
        { ChopExport::ChopExportMode::zipArchive, files.file ("Pool.zip"), false, "Exported to " + files.file ("Pool.zip").getFullPathName() },
        { ChopExport::ChopExportMode::folder, files.file ("Chops"), false, "Exported to " + files.file ("Chops").getFullPathName() },
        { ChopExport::ChopExportMode::folder, blocked, false, "Export failed: The folder " + blocked.getFullPathName() + " could not be created" },
        { ChopExport::ChopExportMode::zipArchive, files.file ("Cancelled.zip"), true, "The export was cancelled" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.shown);
        const auto finished = exports->finishedCount();
        // The job list is built anew for each row, because starting an export takes it over.
        ASSERT_TRUE (commands->queries().startChopExport (ExportJobs::buildChopExportJobs (*processor, *engine, "pool"), "wav", c.mode,
                                                          c.target, 0, 0, false, false, false));
        dialogs.reportFinishedExport();
        // Only this row's ending is ruled out, so other texts shown at the start do no harm.
        EXPECT_NE (texts[texts.size() - 1], c.shown) << "nothing is told while the export runs";
        if (c.cancel)
            exports->cancelExports();
        ASSERT_TRUE (runUntil ([&] { return exports->finishedCount() != finished; }));
        // Counted after the export has ended, so that just the report is measured: the first call
        // adds one text and the second adds none.
        const auto told = texts.size();
        dialogs.reportFinishedExport();
        ASSERT_EQ (texts.size(), told + 1);
        EXPECT_EQ (texts[texts.size() - 1], c.shown);
        dialogs.reportFinishedExport();
        EXPECT_EQ (texts.size(), told + 1) << "told once";
    }
    EXPECT_TRUE (files.file ("Pool.zip").existsAsFile());
    EXPECT_EQ (files.file ("Chops").findChildFiles (juce::File::findFiles, false, "*.wav").size(), 1);
}

TEST_F (EditorJobWiringTest, AskingForAStemStartsASeparationWhichFailsWithItsReasonWithoutTheProgram)
{
    auto commands = makeCommands();
    const auto wav = files.writeWav ("Night.wav", clickTrack (22050, 4410, 44100.0));
    ASSERT_TRUE (importAndWait (wav, 0));
    // As if the boot step had found the tools; the test's tools folder holds no program.
    status().stemSeparationAvailable.store (true);

    // The current track is track 0, whose job state is watched below; the request is accepted only
    // because the tools are marked as available.
    commands->state().selectStem (1);
    ASSERT_TRUE (runUntil ([&] { return status().stemJobState[0].load() == StemJobState::failed; }));
    // Only the start is compared, as the words after the colon are the reason given by the failed
    // job.
    EXPECT_TRUE (processor->getLastJobFailure().startsWith ("The stems of Audio Track A could not be made: "))
        << processor->getLastJobFailure();
    // A failed separation leaves the imported audio in place.
    EXPECT_TRUE (processor->trackHasAudio (0));
}

TEST_F (EditorJobWiringTest, TheCapturePanelsSessionRequestReachesTheCompanionsClient)
{
    auto commands = makeCommands();
    auto* client = processor->getCaptureCompanionClient();
    ASSERT_NE (client, nullptr);
    // Clears any earlier code, so that the one read below comes from this request.
    status().captureErrorCode.exchange (0);

    // The test's tools folder has no companion: the client itself answers that it is missing.
    commands->services().beginCaptureSession();
    // Read without waiting: the client has stored its answer by the time the request returns.
    EXPECT_EQ (status().captureErrorCode.load(), (int) KorvoCaptureIpc::CaptureError::companionMissing);
    EXPECT_FALSE (client->isSessionWanted());
    // Not connected: a choice of application is not sent anywhere, and nothing breaks.
    commands->services().selectCaptureProcess ("4242");
}
} // namespace
} // namespace korvo::test
