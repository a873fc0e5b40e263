/*
 * Runs the export jobs end to end against temporary folders and checks what they leave on disk, in
 * their messages and in the shared runtime status. The first fixture hands ready-made audio
 * straight to the job runner. The later ones go through the processor and engine, so the export
 * has to gather track audio, bit depth, chops and cached stems itself. An accepted start works in
 * the background, and the test must pump the message loop with waitUntilIdle before reading
 * lastSucceeded, lastMessage or the files. A refused start reports through its refusal string
 * instead. Written audio is decoded again and compared by length, rate, depth or similarity to the
 * source.
 */
#include "engine/ChopPointMaker.h"
#include "engine/EngineFixture.h"
#include "files/ExportTestSupport.h"
#include "jobs/JobFixture.h"
#include "plugin/core/RuntimeStatus.h"
#include "plugin/files/export/ExportJobs.h"
#include "plugin/files/stems/StemCacheFiles.h"
#include "plugin/files/stems/StemHelperBackend.h"
#include "plugin/jobs/stems/StemCacheFolders.h"
#include "plugin/jobs/stems/StemCacheIdentity.h"
#include "plugin/jobs/BackgroundJobs.h"
#include "support/InjectedAllocationFailure.h"
#include "plugin/jobs/TrackAudioAccess.h"

namespace korvo::test
{
namespace
{
// Pumps the message loop until the export has ended or the time is up.
bool waitUntilIdle (ExportJobs& jobs, int ms = 20000)
{
    const auto until = juce::Time::getMillisecondCounter() + (juce::uint32) ms;
    // The loop has to be dispatched here rather than slept through: the end of an export is
    // delivered on this thread, so a plain sleep would always run to the time limit.
    while (jobs.isRunning() && juce::Time::getMillisecondCounter() < until)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    // The answer comes from the job's state and not from the clock, so an export that ends in the
    // very last 10 ms slice still counts as ended.
    return ! jobs.isRunning();
}

// GoogleTest builds a new fixture for each test, so folders and status flags do not carry over
// from one test to the next. Within one test they are shared by each ExportJobs built on them. The
// jobs object is a local of the test body and is therefore destroyed before the status it reports
// to.
class ExportJobsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (folder().createDirectory());
        installLame (roots);
    }

    juce::File documents() const { return roots.roots.userDocuments; }
    juce::File folder() const { return documents().getChildFile ("Exports"); }

    // Builds a request whose target is the name plus the format key, so "First" with "wav" goes to
    // Exports/First.wav. The length is given in whole seconds at 44100 Hz: the default of 2 makes
    // 88200 samples. The export rate is left at its default; a test that wants a conversion sets
    // it afterwards.
    StudioExportingThread::Inputs studio (const juce::String& name, const juce::String& key = "wav", int seconds = 2)
    {
        StudioExportingThread::Inputs in;
        in.audio = makeStereoMaterial (seconds * 44100, 44100.0);
        in.settings.sampleRate = 44100.0f;
        in.target = folder().getChildFile (name + "." + key);
        in.formatKey = key;
        return in;
    }

    TemporaryRoots roots;
    RuntimeStatus status;
};

// No audio block is rendered anywhere in these tests: an export ends through the message loop.
TEST_F (ExportJobsTest, OnlyOneExportRunsAndItEndsWithoutAudioBlocks)
{
    ExportJobs jobs (status);
    juce::String refusal;
    ASSERT_TRUE (jobs.startStudioExport (studio ("First"), refusal));
    EXPECT_TRUE (status.exportActive.load());
    // This refusal does not depend on how fast the worker is. No messages are dispatched between
    // the two starts, so the first export still counts as running even if its file is already
    // written.
    EXPECT_FALSE (jobs.startStudioExport (studio ("Second"), refusal)) << "a second start while one runs";
    EXPECT_EQ (refusal, "Wait for the export to finish");
    ChopExport::ChopExportRequest chops;
    // One default job is enough, as the request must be turned down for the export in progress
    // before its content matters.
    chops.jobs.resize (1);
    EXPECT_FALSE (jobs.startChopExport (chops, refusal)) << "whatever its kind";

    ASSERT_TRUE (waitUntilIdle (jobs));
    EXPECT_TRUE (jobs.lastSucceeded()) << jobs.lastMessage();
    EXPECT_EQ (status.exportPercent.load(), 100);
    EXPECT_FALSE (status.exportCancelRequested.load());
    // The listing covers the whole documents folder, so it also shows that the refused "Second"
    // left nothing behind.
    EXPECT_EQ (filesUnder (documents()), juce::StringArray ({ "Exports/First.wav" }));

    auto failing = studio ("Third");
    failing.exportSampleRate = 48000;
    failing.resampler = [] (const juce::AudioBuffer<float>&, juce::AudioBuffer<float>&, double, double,
                            const std::function<bool()>&) { return false; };
    ASSERT_TRUE (jobs.startStudioExport (failing, refusal)) << "accepted once the first has ended";
    ASSERT_TRUE (waitUntilIdle (jobs));
    EXPECT_FALSE (jobs.lastSucceeded());
    EXPECT_EQ (jobs.lastMessage(), "The track could not be brought to 48000 Hz") << "a failure says why";
    // Four starts were tried and two accepted. Refused starts are not counted, while the failed
    // export is.
    EXPECT_EQ (jobs.finishedCount(), 2);
}

TEST_F (ExportJobsTest, ACancelAtAnyStageClearsTheFlagsAndLeavesNoPartialFile)
{
    // One row per moment of cancelling. The start function receives the jobs object as an argument
    // because the loop below makes a new one for each row.
    struct Stage
    {
        const char* what;
        std::function<bool (ExportJobs&, juce::String&)> start;
        int cancelAfterMs;
    };
    const std::vector<Stage> stages {
        { "before the thread began", [this] (ExportJobs& j, juce::String& r) { return j.startStudioExport (studio ("Song", "wav", 20), r); }, 0 },
        // Long enough that an idle machine is still rendering when the cancel comes.
        { "during the render", [this] (ExportJobs& j, juce::String& r) { return j.startStudioExport (studio ("Song", "flac", 180), r); }, 150 },
        { "during the encoder", [this] (ExportJobs& j, juce::String& r) {
              // The encoder is replaced by one that sleeps for 30 seconds. One second of audio
              // renders quickly, so after 600 ms the export should be waiting on the encoder. The
              // wait after the cancel lasts 5 seconds at most, so the test passes only if the
              // export does not sit out the sleep.
              installLame (roots, "sleep 30");
              return j.startStudioExport (studio ("Song", "mp3", 1), r);
          }, 600 },
        { "during the archive", [this] (ExportJobs& j, juce::String& r) {
              ChopExport::ChopExportRequest request;
              request.mode = ChopExport::ChopExportMode::zipArchive;
              request.target = folder().getChildFile ("Chops.zip");
              request.trackAudio[0] = std::make_shared<juce::AudioBuffer<float>> (makeStereoMaterial (30 * 44100, 44100.0));
              // Eight jobs each cover the full 30 seconds, 1,323,000 samples apiece, all cut from
              // the one shared buffer. That gives enough work to be still under way at 400 ms.
              for (int i = 0; i < 8; ++i)
              {
                  ChopExport::ChopExportJob job;
                  job.startSample = 0;
                  job.endSample = 30 * 44100;
                  job.name = "Chop " + juce::String (i);
                  request.jobs.push_back (job);
              }
              return j.startChopExport (request, r);
          }, 400 },
    };

    for (const auto& stage : stages)
    {
        SCOPED_TRACE (stage.what);
        // A new object per stage starts finishedCount at zero, so the check for exactly one
        // completion holds in each row. The status is shared by all rows, so a flag left set by
        // one stage would reach the next.
        ExportJobs jobs (status);
        juce::String refusal;
        ASSERT_TRUE (stage.start (jobs, refusal)) << refusal;
        // With a delay of 0 the loop is not pumped at all, so the cancel is stored straight after
        // the start.
        if (stage.cancelAfterMs > 0)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (stage.cancelAfterMs);
        // If the export had already ended, the cancel would prove nothing. On a much faster
        // machine this line fails first, and the remedy is more audio or a shorter delay.
        ASSERT_TRUE (jobs.isRunning()) << "the export was still under way";
        status.exportCancelRequested.store (true);   // the interface's Cancel button
        ASSERT_TRUE (waitUntilIdle (jobs, 5000));
        // The export itself must lower the request flag. Left up, it would cancel the next export
        // started with the same status.
        EXPECT_FALSE (status.exportCancelRequested.load());
        EXPECT_FALSE (jobs.lastSucceeded());
        EXPECT_EQ (jobs.lastMessage(), "The export was cancelled");
        // Dispatches for another 100 ms so that a late completion message, if one were queued,
        // would arrive and raise the count to 2.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
        EXPECT_EQ (jobs.finishedCount(), 1) << "no completion of the cancelled export follows";
        EXPECT_TRUE (filesUnder (documents()).isEmpty()) << filesUnder (documents()).joinIntoString (", ");
        EXPECT_TRUE (filesUnder (roots.roots.temporary).isEmpty()) << filesUnder (roots.roots.temporary).joinIntoString (", ");
        // Puts the normal encoder back after the stage that swapped in the sleeping one; for the
        // other stages it changes nothing that matters.
        installLame (roots);
    }
}

class ExportJobsEngineTest : public EngineFixture
{
};

TEST_F (ExportJobsEngineTest, ATrackExportsAsItPlaysAndATrackWithoutAudioIsRefused)
{
    TemporaryRoots roots;
    const auto folder = roots.roots.userDocuments;
    folder.createDirectory();
    ExportJobs jobs (processor->runtimeStatus);
    juce::String refusal;
    // Track index 3 has been given no audio. The refusal comes back from the call itself, so there
    // is nothing to wait for.
    EXPECT_FALSE (jobs.handleFileDialogExport (*processor, *engine, folder.getChildFile ("Empty.wav").getFullPathName(), "wav",
                                               "", 0, 24, 3, false, false, false, refusal));
    EXPECT_EQ (refusal, "The track has no audio to export");

    giveAudio (2, 24000);
    TrackAudioAccess::publish (engine->getTrackEngineState (2), engine->jobs().publishedAudio[2]);
    // Raising the pitch by 12 semitones must not shorten the track. Simply playing it twice as
    // fast would leave about 12000 samples, well outside the 4096 allowed around 24000 below.
    processor->trackPitch (2).store (12.0f);
    ASSERT_TRUE (jobs.handleFileDialogExport (*processor, *engine, folder.getChildFile ("Track.wav").getFullPathName(),
                                              "wav", "", 0, 24, 2, false, false, false, refusal))
        << refusal;
    waitUntilIdle (jobs);
    ASSERT_TRUE (jobs.lastSucceeded()) << jobs.lastMessage();
    const auto decoded = decodeWithFfmpeg (folder.getChildFile ("Track.wav"), roots.roots.temporary);
    EXPECT_EQ (decoded.sampleRate, 48000);
    EXPECT_NEAR (decoded.audio.getNumSamples(), 24000, 4096);

    // A reversed track is exported as it sounds.
    auto& state = engine->getTrackEngineState (2);
    // The phase grows with the square of the index, so the tone rises steadily through the buffer.
    // A constant tone would look nearly the same in both directions and could not show a reversal.
    // The largest i * i is about 576 million, which fits an int.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 24000; ++i)
            state.recordedBuffer.setSample (c, i, 0.5f * (float) std::sin (i * i * 1.0e-6));
    // The samples were rewritten in place after the earlier publish, so the track is published
    // again before it is exported.
    TrackAudioAccess::publish (state, engine->jobs().publishedAudio[2]);
    state.isReversed.store (true);
    processor->trackPitch (2).store (0.0f);
    ASSERT_TRUE (jobs.handleFileDialogExport (*processor, *engine, folder.getChildFile ("Reversed.wav").getFullPathName(),
                                              "wav", "", 0, 24, 2, false, true, true, refusal))
        << refusal;
    waitUntilIdle (jobs);
    ASSERT_TRUE (jobs.lastSucceeded()) << jobs.lastMessage();
    juce::AudioBuffer<float> backwards;
    // The reversed flag leaves recordedBuffer in its forward order, so the expected result is made
    // from a copy turned round here.
    backwards.makeCopyOf (state.recordedBuffer);
    backwards.reverse (0, backwards.getNumSamples());
    const auto reversed = decodeWithFfmpeg (folder.getChildFile ("Reversed.wav"), roots.roots.temporary);
    // Both directions are checked. The export must resemble the reversed copy and must not
    // resemble the forward one, so a signal that matched either way could not pass.
    EXPECT_GT (bestMatch (backwards, reversed.audio, 64).snrDb, 15.0);
    EXPECT_LT (bestMatch (state.recordedBuffer, reversed.audio, 64).snrDb, 3.0);
}
// A 48 kHz file imported into a 44.1 kHz session plays from audio at 44.1 kHz: the export
// writes it at its own length and pitch, at the file's rate or the one asked for.
TEST_F (ExportJobsEngineTest, ATrackResampledToTheSessionRateExportsAtItsOwnLength)
{
    TemporaryRoots roots;
    const auto folder = roots.roots.userDocuments;
    folder.createDirectory();
    ExportJobs jobs (processor->runtimeStatus);
    giveAudio (1, 44100);
    auto& state = engine->getTrackEngineState (1);
    // The original holds 48000 samples and the playing buffer 44100, which is one second each at
    // 48 kHz and 44.1 kHz. The original is silent because only lengths and rates are checked here.
    state.originalBuffer.setSize (2, 48000);
    state.originalBuffer.clear();
    TrackAudioAccess::publish (state, engine->jobs().publishedAudio[1]);
    // The session's rate as the host gives it, so that an engine turn taken while no blocks run
    // keeps it.
    processor->runtimeStatus.sampleRate.store (44100.0f);
    engine->sampleRate.store (44100.0f);
    for (const auto rate : { 0, 44100, 48000 })
    {
        SCOPED_TRACE (rate);
        juce::String refusal;
        const auto file = folder.getChildFile ("Track " + juce::String (rate) + ".wav");
        ASSERT_TRUE (jobs.handleFileDialogExport (*processor, *engine, file.getFullPathName(), "wav", "", rate, 24, 1, false, true, true,
                                                  refusal))
            << refusal;
        waitUntilIdle (jobs);
        ASSERT_TRUE (jobs.lastSucceeded()) << jobs.lastMessage();
        const auto decoded = decodeWithFfmpeg (file, roots.roots.temporary);
        EXPECT_EQ (decoded.sampleRate, rate == 0 ? 48000 : rate) << "Match Original File is the file's rate";
        // Seconds are compared rather than samples, so one bound serves all three rates. Writing
        // the 44100 playing samples unconverted at 48000 Hz would give about 0.92 seconds and
        // fail.
        EXPECT_NEAR (decoded.audio.getNumSamples() / (double) decoded.sampleRate, 1.0, 0.02) << "one second stays one second";
    }
}

// Running out of memory while the export takes its copy of the track, or while its worker
// converts it, ends the export with a message and leaves it free for the next one.
TEST_F (ExportJobsEngineTest, AnAllocationFailureAtAnyStepEndsTheExportWithAMessage)
{
    if (! InjectedAllocationFailure::supported())
        GTEST_SKIP() << "the sanitizers own the C allocator";

    TemporaryRoots roots;
    const auto folder = roots.roots.userDocuments;
    folder.createDirectory();
    giveAudio (2, 96000); // 768 KB a copy; nothing else the export allocates is as large
    ExportJobs jobs (processor->runtimeStatus);

    // The allowed count is how many large allocations succeed before one is refused. With 0 the
    // copy of the track fails and the start returns false with a refusal. With 1 the copy succeeds
    // and the worker's conversion fails, so the start is accepted and the message is found in
    // lastMessage.
    struct Case
    {
        const char* what;
        int allowed;
        bool refused;
        const char* message;
    };
    for (const auto& c : { Case { "the copy of the track", 0, true, "The track is too large for the memory available." },
                           Case { "the conversion to the export's rate", 1, false, "The export is too large for the memory available." } })
    {
        SCOPED_TRACE (c.what);
        juce::String refusal;
        {
            // The limit of 524288 bytes lies below both buffers: the copy takes 768000 bytes, and
            // the track converted from 48000 to 44100 Hz has 88200 samples in two channels, or
            // 705600 bytes. The wait stays inside this scope so that the worker meets the limit
            // while it is in force.
            InjectedAllocationFailure outOfMemory (512 * 1024, c.allowed);
            const auto started = jobs.handleFileDialogExport (*processor, *engine, folder.getChildFile ("Track.wav").getFullPathName(),
                                                              "wav", "", 44100, 24, 2, false, false, false, refusal);
            EXPECT_EQ (started, ! c.refused);
            if (started)
            {
                EXPECT_TRUE (waitUntilIdle (jobs));
                EXPECT_FALSE (jobs.lastSucceeded());
            }
            // Shows that the failure was really injected; otherwise a change in buffer sizes could
            // leave the case testing nothing.
            EXPECT_GT (outOfMemory.refusals(), 0);
        }
        EXPECT_EQ (c.refused ? refusal : jobs.lastMessage(), c.message);
        EXPECT_FALSE (jobs.isRunning());
        EXPECT_FALSE (folder.getChildFile ("Track.wav").existsAsFile());
    }

    // The same jobs object is used again after both failures, which shows that neither left it
    // stuck in a running state.
    juce::String refusal;
    ASSERT_TRUE (jobs.handleFileDialogExport (*processor, *engine, folder.getChildFile ("Track.wav").getFullPathName(), "wav", "",
                                              44100, 24, 2, false, false, false, refusal));
    EXPECT_TRUE (waitUntilIdle (jobs));
    EXPECT_TRUE (jobs.lastSucceeded()) << "with memory back, the next export runs: " << jobs.lastMessage();
}

// Stems from the cache: the source at a quarter level each.
struct QuarterStems final : FullExportStemSource
{
    // Not owned. The buffer must stay alive and unchanged until the export has ended, since the
    // stems are copied from it when the export asks for them.
    const juce::AudioBuffer<float>* source = nullptr;
    bool loadCachedStems (FullExportStems& stems, juce::Thread&) override
    {
        for (auto& stem : stems.buffers)
        {
            stem.makeCopyOf (*source);
            stem.applyGain (0.25f);
        }
        stems.sampleRate = 48000.0;
        return true;
    }
    bool separate (const juce::AudioBuffer<float>&, double, FullExportStems&, const std::function<void (int)>&,
                   const std::function<bool()>&, juce::String& error) override
    {
        // With stems already supplied, separation is not needed. A call here returns failure with
        // a message rather than invented stems, so it cannot pass unnoticed as a good result.
        error = "not expected";
        return false;
    }
};

TEST_F (ExportJobsEngineTest, AFullExportOfAReversedTrackReversesOnlyTheEffectedFile)
{
    TemporaryRoots roots;
    // The folder is not created by the test; the export has to make it.
    const auto folder = roots.roots.userDocuments.getChildFile ("Full");
    giveAudio (4, 24000);
    auto& state = engine->getTrackEngineState (4);
    TrackAudioAccess::publish (state, engine->jobs().publishedAudio[4]);
    state.isReversed.store (true);
    auto stems = std::make_shared<QuarterStems>();
    stems->source = &state.recordedBuffer;

    ExportJobs jobs (processor->runtimeStatus);
    juce::String refusal;
    ASSERT_TRUE (jobs.handleFullExport (*processor, *engine, 1, folder.getFullPathName(), "Song", {}, "wav", "", 0, 24, 4,
                                        false, true, true, refusal, stems))
        << refusal;
    waitUntilIdle (jobs);
    ASSERT_TRUE (jobs.lastSucceeded()) << jobs.lastMessage();
    // The six are the Original, the Effected file and one for each of the four stems.
    EXPECT_EQ (filesUnder (folder).size(), 6);

    const auto original = decodeWithFfmpeg (folder.getChildFile ("Song (Original).wav"), roots.roots.temporary);
    const auto effected = decodeWithFfmpeg (folder.getChildFile ("Song (Effected).wav"), roots.roots.temporary);
    // The Original should carry the recorded samples without effects, so the bar is 60 dB. The
    // Effected file has been through the track's processing and is held to 15 dB.
    EXPECT_GT (bestMatch (state.recordedBuffer, original.audio, 0).snrDb, 60.0) << "the Original plays forwards";
    juce::AudioBuffer<float> backwards;
    backwards.makeCopyOf (state.recordedBuffer);
    backwards.reverse (0, backwards.getNumSamples());
    EXPECT_GT (bestMatch (backwards, effected.audio, 64).snrDb, 15.0) << "the Effected file plays reversed";
}
TEST_F (ExportJobsEngineTest, AFullExportTakesTheTracksCachedStemsWithoutSeparating)
{
    TemporaryRoots roots;
    giveAudio (0, 24000);

    // Four cached stems as a finished separation leaves them, each a level of its own.
    const auto trackFolder = processor->getOrCreateSessionSubfolder ("Stems").getChildFile (StemCacheFolders::trackFolderName (0, "Loop"));
    ASSERT_TRUE (trackFolder.createDirectory());
    StemCacheTrack entry;
    entry.folderPath = trackFolder.getFullPathName();
    // The key is built from the model info of the same backend the program creates, so that the
    // entry counts as belonging to the current model.
    entry.identityKey = StemCacheIdentity::makeKey (StemSeparation::createStemSeparationBackend()->modelInfo());
    entry.stemsSaved = true;
    // Pairs each file name with its slot in the entry's file list, so the order of this table need
    // not follow the slot numbers.
    const std::array<std::pair<const char*, int>, 4> stems { { { "Vocals", StemCacheTrack::vocalsFile },
                                                               { "Drums", StemCacheTrack::drumsFile },
                                                               { "Bass", StemCacheTrack::bassFile },
                                                               { "Other", StemCacheTrack::otherFile } } };
    for (size_t i = 0; i < stems.size(); ++i)
    {
        juce::AudioBuffer<float> stem (2, 24000);
        // Constant levels of 0.1, 0.2, 0.3 and 0.4 identify a stem from a single sample.
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (stem.getWritePointer (c), 0.1f * (float) (i + 1), 24000);
        juce::String error;
        ASSERT_TRUE (StemCacheFiles::writeCachedStem (StemCacheFiles::stemCacheFlacFile (trackFolder, stems[i].first), stem,
                                                      48000.0, entry.files[(size_t) stems[i].second], [] { return false; }, error))
            << error;
    }
    // The table is taken as a copy, so the change takes effect only once the whole table is set
    // again.
    auto table = processor->copyStemCacheTable();
    table.tracks[0] = entry;
    processor->setStemCacheTable (table);

    // The test's tools folder has no stem program: only the cache can give the stems.
    const auto folder = roots.roots.userDocuments.getChildFile ("Full");
    ExportJobs jobs (processor->runtimeStatus);
    juce::String refusal;
    // No stem source is passed this time, so the export has to find the stems through its own
    // default route.
    ASSERT_TRUE (jobs.handleFullExport (*processor, *engine, 1, folder.getFullPathName(), "Song", {}, "wav", "", 0, 24, 0,
                                        false, true, true, refusal))
        << refusal;
    waitUntilIdle (jobs);
    ASSERT_TRUE (jobs.lastSucceeded()) << jobs.lastMessage();

    const auto bass = decodeWithFfmpeg (folder.getChildFile ("Song (Bass).wav"), roots.roots.temporary);
    ASSERT_EQ (bass.audio.getNumSamples(), 24000);
    // Bass is the third stem, so its level is 0.1 * 3 = 0.3. The tolerance is far smaller than the
    // 0.1 step to its neighbours, so a mix-up of stems would show.
    EXPECT_NEAR (bass.audio.getSample (0, 12000), 0.3f, 1.0e-4f);
}

// Start and end are percentages of the track. The speed offset of 30 is deliberately beyond the 24
// that counts, and each offset is nonzero so that a test can see whether the playback mode applied
// it.
SavedChop savedChop (double start, double end, const char* name, int playbackMode = 0)
{
    SavedChop chop;
    chop.startPercent = start;
    chop.endPercent = end;
    // Copies at most one byte less than the array holds, so a longer name is cut and the last byte
    // stays as SavedChop sets it.
    std::strncpy (chop.name.data(), name, chop.name.size() - 1);
    chop.playbackMode = playbackMode;
    chop.speedSemitoneOffset = 30.0f;
    chop.pitchSemitoneOffset = 1.0f;
    chop.volumeDbOffset = -6.0f;
    return chop;
}

// An export that follows the source (depth 0) writes the imported file's depth, for the studio
// export and for chops; a depth the user asked for still wins.
TEST_F (ExportJobsEngineTest, AnExportThatFollowsTheSourceWritesTheImportedFilesDepth)
{
    TemporaryRoots roots;
    const auto folder = roots.roots.userDocuments;
    folder.createDirectory();
    ExportJobs jobs (processor->runtimeStatus);
    giveAudio (2, 24000);
    auto& state = engine->getTrackEngineState (2);

    // A requested depth of 0 follows the source. The 24 to 16 row shows an explicit request
    // winning, and the last row shows that an 8-bit source is written to FLAC as 16 bits.
    struct Case
    {
        const char* format;
        int sourceDepth, requested, written;
    };
    const Case cases[] = {
        { "wav", 24, 0, 24 }, { "flac", 24, 0, 24 }, { "aiff", 24, 0, 24 }, { "wav", 32, 0, 32 },
        { "wav", 16, 0, 16 }, { "wav", 24, 16, 16 }, { "flac", 8, 0, 16 },
    };
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    for (size_t i = 0; i < std::size (cases); ++i)
    {
        const auto& c = cases[i];
        SCOPED_TRACE (juce::String (c.format) + " from " + juce::String (c.sourceDepth) + " bits");
        state.sourceBitDepth.store (c.sourceDepth);
        // The index keeps the names apart, since several rows write the same format. The format
        // key doubles as the file extension.
        const auto file = folder.getChildFile ("Source" + juce::String ((int) i) + "." + c.format);
        juce::String refusal;
        ASSERT_TRUE (jobs.handleFileDialogExport (*processor, *engine, file.getFullPathName(), c.format, "", 0, c.requested, 2,
                                                  false, true, true, refusal))
            << refusal;
        waitUntilIdle (jobs);
        ASSERT_TRUE (jobs.lastSucceeded()) << jobs.lastMessage();
        // The file is opened with a JUCE reader because the depth stored in it is what counts
        // here, not the decoded samples.
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ ((int) reader->bitsPerSample, c.written);
    }

    // The last row left the source depth at 8, so it is set again before the chop job is built.
    state.sourceBitDepth.store (24);
    Model::SavedChops pool;
    pool.count = 1;
    pool.chops[0] = savedChop (10.0, 20.0, "Kick");
    processor->setSavedChops (2, pool);
    const auto chops = ExportJobs::buildChopExportJobs (*processor, *engine, "pool");
    ASSERT_EQ (chops.size(), 1u);
    EXPECT_EQ (chops[0].sourceBitDepth, 24);
}

TEST_F (ExportJobsEngineTest, ChopJobsAreBuiltFromTheScopeAndExportedFromTheAudioTheyWereCutFrom)
{
    // With 48000 samples per track, one percent is 480 samples, which keeps the expected positions
    // below in round numbers.
    for (const int t : { 0, 2, 4 })
    {
        giveAudio (t, 48000);
        TrackAudioAccess::publish (engine->getTrackEngineState (t), engine->jobs().publishedAudio[t]);
    }
    processor->setTrackLastImportPath (0, "/music/Night.Loop.wav");
    processor->trackSpeed (0).store (2.0f);
    Model::SavedChops pool;
    pool.count = 3;
    pool.chops[0] = savedChop (10.0, 20.0, "Kick: one", 1);
    // Start and end are equal, so this chop has no length and must yield no job. The two pools
    // hold four chops in all, and "pool" returns three.
    pool.chops[1] = savedChop (30.0, 30.0, "Empty");
    // The hex escape ends before the "n", which is not a hex digit, so the name holds a tab and
    // one control character. Dropping both leaves "Plain".
    pool.chops[2] = savedChop (40.0, 60.0, "Pl\tai\x01n"); // a state can carry control characters
    processor->setSavedChops (0, pool);
    Model::SavedChops other;
    other.count = 1;
    other.chops[0] = savedChop (0.0, 50.0, "Lanes", 2);
    processor->setSavedChops (4, other);

    Model::ChopPoints points;
    points.analysisValid = true;
    // Points at 25, 50 and 75 percent cut the track into four chops, one more than the number of
    // points.
    for (int i = 0; i < 3; ++i)
        points.points[(size_t) i] = chopPoint (25.0 * (i + 1), 1);
    processor->setChopPoints (2, points);
    processor->trackChopCount (2).store (3);

    // The number after "chops" counts tracks from 1, so "chops3" is index 2. Index 1 has no audio
    // and gives nothing, as do numbers out of range, a missing or negative number, and a word that
    // merely begins with "pool".
    for (const auto& [scope, count] : std::vector<std::pair<const char*, size_t>> {
             { "chops3", 4 }, { "chops0", 0 }, { "chops10", 0 }, { "chops", 0 }, { "chops-3", 0 }, { "poolside", 0 },
             { "pool", 3 }, { "chops2", 0 } })
        EXPECT_EQ (ExportJobs::buildChopExportJobs (*processor, *engine, scope).size(), count) << scope;

    const auto saved = ExportJobs::buildChopExportJobs (*processor, *engine, "pool");
    ASSERT_EQ (saved.size(), 3u);
    // The name joins the imported file's name without its extension, the track number and the
    // chop's name with the colon removed.
    EXPECT_EQ (saved[0].name, "Night.Loop - Track 1 Kick one");
    EXPECT_EQ (saved[0].startSample, 4800);
    EXPECT_EQ (saved[0].endSample, 9600);
    // The track's own speed of 2 is added to the limited offset: 2 + 24 = 26.
    EXPECT_FLOAT_EQ (saved[0].speedSemitones, 26.0f) << "an offset of 30 counts as 24";
    EXPECT_FLOAT_EQ (saved[0].volumeDb, -6.0f);
    EXPECT_EQ (saved[0].comment, "Speed: 26.00 semitones, Pitch: 1.00 semitones, Tempo: 0.00 BPM");
    EXPECT_FLOAT_EQ (saved[1].speedSemitones, 2.0f) << "playback mode 0 keeps the track's speed";
    EXPECT_FLOAT_EQ (saved[1].volumeDb, 0.0f);
    EXPECT_EQ (saved[1].name, "Night.Loop - Track 1 Plain") << "control characters are dropped as from a typed name";
    // Track index 4 has no import path, so its track label takes the place of the file name.
    EXPECT_EQ (saved[2].name, "Track 5 - Track 5 Lanes");
    // Playback mode 2 turns automation on, and the chop's own -6 dB is not applied to the job's
    // fixed volume.
    EXPECT_TRUE (saved[2].automation.active);
    EXPECT_FLOAT_EQ (saved[2].volumeDb, 0.0f);

    const auto chops = ExportJobs::buildChopExportJobs (*processor, *engine, "chops3");
    ASSERT_EQ (chops.size(), 4u);
    EXPECT_EQ (chops[0].name, "Track 3 - Track 3 Chop 01");
    EXPECT_EQ (chops[3].name, "Track 3 - Track 3 Chop 04");
    // The second chop begins at the first point, 25 percent of 48000, and the last one runs to the
    // end of the track.
    EXPECT_EQ (chops[1].startSample, 12000);
    EXPECT_EQ (chops[3].endSample, 48000);

    TemporaryRoots roots;
    const auto folder = roots.roots.userDocuments.getChildFile ("Chops");
    ExportJobs jobs (processor->runtimeStatus);
    juce::String refusal;
    // An empty job list is refused before anything starts, so the same object can take the real
    // export straight after.
    EXPECT_FALSE (jobs.startChopExport (*processor, *engine, {}, "wav", ChopExport::ChopExportMode::folder, folder, 0, 16,
                                        false, false, false, refusal));
    EXPECT_EQ (refusal, "Nothing to export: the selected source has no chops.");
    ASSERT_TRUE (jobs.startChopExport (*processor, *engine, chops, "wav", ChopExport::ChopExportMode::folder, folder, 0, 16,
                                       false, false, false, refusal));
    waitUntilIdle (jobs);
    ASSERT_TRUE (jobs.lastSucceeded()) << jobs.lastMessage();
    EXPECT_EQ (filesUnder (folder), juce::StringArray ({ "Track 3 - Track 3 Chop 01.wav", "Track 3 - Track 3 Chop 02.wav",
                                                         "Track 3 - Track 3 Chop 03.wav", "Track 3 - Track 3 Chop 04.wav" }));
    const auto second = decodeWithFfmpeg (folder.getChildFile ("Track 3 - Track 3 Chop 02.wav"), roots.roots.temporary);
    EXPECT_NEAR (second.audio.getNumSamples(), 12000, 4096);
}

class ChopExportOfAnImportTest : public JobFixture
{
};

// A 48 kHz 16-bit file imported into a 44.1 kHz session: a chop zip that matches the original
// file holds the chops at the file's rate and depth, each as long as it is in the file; a rate
// or depth asked for is written as asked.
TEST_F (ChopExportOfAnImportTest, MatchOriginalFileWritesTheFilesRateAndDepth)
{
    // 96000 samples at 48000 Hz are two seconds, which become 88200 samples once the import has
    // converted them to 44100 Hz.
    const auto source = files.writeWav ("Loop.wav", clickTrack (96000, 30000, 48000.0), 48000.0);
    ASSERT_TRUE (importAndWait (source, 0));
    ASSERT_EQ (trackState (0).recordedBuffer.getNumSamples(), 88200) << "the track plays at the session's rate";
    Model::SavedChops pool;
    pool.count = 1;
    // 25 to 75 percent of two seconds is one second: 44100 samples as it plays, 48000 at the
    // file's rate.
    pool.chops[0] = savedChop (25.0, 75.0, "Half");
    processor->setSavedChops (0, pool);

    struct Case
    {
        int rate, depth, writtenRate, writtenDepth;
    };
    const Case cases[] = { { 0, 0, 48000, 16 }, { 44100, 0, 44100, 16 }, { 0, 24, 48000, 24 } };
    const auto folder = folders.roots.userDocuments;
    ASSERT_TRUE (folder.createDirectory());
    ExportJobs exports (processor->runtimeStatus);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.rate) + " Hz, " + juce::String (c.depth) + " bits asked");
        // Rate and depth are part of the name, so each case writes a zip of its own and cannot
        // read one left by an earlier case.
        const auto zip = folder.getChildFile ("Chops " + juce::String (c.rate) + " " + juce::String (c.depth) + ".zip");
        juce::String refusal;
        ASSERT_TRUE (exports.startChopExport (*processor, *engine, ExportJobs::buildChopExportJobs (*processor, *engine, "pool"), "wav",
                                              ChopExport::ChopExportMode::zipArchive, zip, c.rate, c.depth, false, true, true, refusal))
            << refusal;
        ASSERT_TRUE (waitUntilIdle (exports));
        ASSERT_TRUE (exports.lastSucceeded()) << exports.lastMessage();

        juce::ZipFile archive (zip);
        ASSERT_EQ (archive.getNumEntries(), 1);
        std::unique_ptr<juce::InputStream> entry (archive.createStreamForEntry (0));
        ASSERT_NE (entry, nullptr);
        // The reader takes over the released stream and deletes it. The archive is declared
        // earlier and so outlives the reader that draws on it.
        std::unique_ptr<juce::AudioFormatReader> reader (juce::WavAudioFormat().createReaderFor (entry.release(), true));
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->sampleRate, c.writtenRate);
        EXPECT_EQ ((int) reader->bitsPerSample, c.writtenDepth);
        EXPECT_FALSE (reader->usesFloatingPointData);
        // A chop written at 48000 Hz without conversion from the session rate would last about
        // 0.92 seconds and miss this bound.
        EXPECT_NEAR ((double) reader->lengthInSamples / reader->sampleRate, 1.0, 0.01) << "half of two seconds";
    }
}
} // namespace
} // namespace korvo::test
