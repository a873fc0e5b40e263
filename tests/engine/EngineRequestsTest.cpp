/*
 * Queues requests through the processor or engine as the message thread would, runs them by hand,
 * then checks the state they leave in the trigger inputs, voice slots, track states and status
 * flags. Queuing changes no playback state by itself; a request takes effect when the task ring is
 * drained, either alone by runRequests or as part of syncFromProcessor. The full synchronisation
 * also takes over saved chop pools, page, bank and polyphony, so it has to follow a change to
 * those before a trigger's note is checked. The stem cache tests at the end work on real folders
 * on disk instead.
 */
#include "engine/EngineFixture.h"
#include "plugin/core/FileLocations.h"
#include "plugin/engine/RealtimeManager.h"
#include "support/AudioThreadGuard.h"

#include <functional>

using korvo::test::EngineFixture;

namespace
{
// A processor prepared like a host does it, with its engine's first synchronisation done.
class EngineRequestsTest : public EngineFixture
{
protected:
    // Runs the waiting requests as the next block's synchronisation does, without the rest of the
    // block, which would consume the triggers and releases they leave.
    void runRequests() { engine->taskScheduler.drain(); }

    // Puts a voice into its playing state directly, without a trigger or a rendered block, so a
    // test can choose the slot. The track needs no audio, because nothing here renders the voice.
    void startVoice (int slot, int trackIndex, bool isSaved, int index)
    {
        auto& voiceSlot = engine->voiceSlots[(size_t) slot];
        voiceSlot.state.store (VoiceSlot::playing);
        voiceSlot.voice.track = trackIndex;
        voiceSlot.voice.isSaved = isSaved;
        // A voice names its chop in one of two fields and the other holds -1; a kill can then tell
        // saved chop 4 from plain chop 4 of the same track.
        voiceSlot.voice.savedIndex = isSaved ? index : -1;
        voiceSlot.voice.chopIndex = isSaved ? -1 : index;
        // Looping is on so that the kill-all test can see it being switched off.
        voiceSlot.voice.loop = true;
    }
};

// The code packs what to play into one number: 0x1000 marks a saved chop, the next digit is the
// track and the low byte the index. Track 3, index 5 gives 0x1000 + 0x300 + 5 = 0x1305. The note
// is the key that plays the chop on the shown page, or -1 if no key does.
TEST_F (EngineRequestsTest, SavedChopTriggersCarryTheirCodeAndTheNoteThatPlaysThem)
{
    auto& p = *processor;
    // Full pools on tracks 0 to 2 push track 3's chops past the first bank of the record page:
    // three pools of 20 put its chop 5 at position 65.
    for (int t : { 0, 1, 2 })
        p.setSavedChops (t, savedChops (Model::SavedChops::maxChops));
    p.setSavedChops (3, savedChops (6));
    p.activePage.activePage.store (4);
    engine->syncFromProcessor(); // takes the pools before any trigger asks for their notes

    ASSERT_TRUE (p.queueTriggerSavedChop (3, 5));
    EXPECT_EQ (engine->triggerInputs.monoTrigger.code, -1) << "the trigger waits for the audio thread";
    runRequests();
    EXPECT_EQ (engine->triggerInputs.monoTrigger.code, 0x1305);
    // Saved chops start at note 60 on their track's page, so index 5 is 60 + 5. Page 4 shows track
    // 3, since page 0 is the record page.
    EXPECT_EQ (engine->triggerInputs.monoTrigger.note, 65) << "its key on its own track page";
    EXPECT_FLOAT_EQ (engine->triggerInputs.monoTrigger.gain, 1.0f);

    // A track or index outside its range is refused: cut to its bits it would play another chop.
    engine->triggerInputs.monoTrigger.code = -1;
    EXPECT_FALSE (p.queueTriggerSavedChop (9, 3));
    EXPECT_FALSE (p.queueTriggerSavedChop (3, 300));
    EXPECT_FALSE (engine->queueTriggerChop (0, 257));
    EXPECT_FALSE (engine->queueTriggerChop (0, -1));
    EXPECT_FALSE (engine->queueTriggerFrameSpan (0, 128));
    runRequests();
    EXPECT_EQ (engine->triggerInputs.monoTrigger.code, -1);

    // On the record page the pool of all tracks is played in banks of 64 keys.
    p.activePage.activePage.store (0);
    p.runtimeStatus.performanceBank.store (1);
    // The bank and page are stored on the processor; without this synchronisation the engine would
    // still map keys for the track page.
    engine->syncFromProcessor();
    ASSERT_TRUE (p.queueTriggerSavedChop (3, 5));
    runRequests();
    // Bank 1 covers positions 64 to 127, so 65 - 64 = 1 and the key is 60 + 1.
    EXPECT_EQ (engine->triggerInputs.monoTrigger.note, 61) << "pool position 65 is key 1 of bank 1";
    ASSERT_TRUE (p.queueTriggerSavedChop (0, 3));
    runRequests();
    // Position 3 lies in bank 0. The trigger is still accepted and plays, it just has no key whose
    // release could end it.
    EXPECT_EQ (engine->triggerInputs.monoTrigger.note, -1) << "bank 0's keys are not on the keyboard";

    // A polyphonic track collects its triggers instead of overwriting the monophonic slot.
    p.trackIsPolyphonic (3).store (true);
    // Resetting the slot gives code -1, so a polyphonic trigger that wrongly landed here would
    // show up below.
    engine->triggerInputs.monoTrigger = {};
    engine->syncFromProcessor();
    ASSERT_TRUE (p.queueTriggerSavedChop (3, 1));
    ASSERT_TRUE (p.queueTriggerSavedChop (3, 2));
    runRequests();
    EXPECT_EQ (engine->triggerInputs.monoTrigger.code, -1);
    ASSERT_EQ (engine->triggerInputs.numPendingTriggers(), 2);
    // Pending triggers keep the order they were queued in, so entry 1 is the second request.
    EXPECT_EQ (engine->triggerInputs.pendingTrigger (1).code, 0x1302);

    // Explore mode plays the explored chop monophonically whatever the track's polyphony.
    p.runtimeStatus.exploreOverride.active.store (true);
    // No synchronisation follows the flag above: it is read directly when the request is queued or
    // run. Track 3 is still polyphonic, and the monophonic slot is used all the same.
    ASSERT_TRUE (p.queueTriggerSavedChop (3, 4));
    runRequests();
    EXPECT_EQ (engine->triggerInputs.monoTrigger.code, 0x1304);
}

// Plain chops take the keys after the saved ones. With 4 saved chops on track 2, those use notes
// 60 to 63 and chop n uses 64 + n, so chop 5 is 69. Releases must work out the same notes, or a
// key would leave its chop sounding.
TEST_F (EngineRequestsTest, ChopAndSpanTriggersCarryTheirKeysAndReleasesNameTheSameNotes)
{
    auto& p = *processor;
    p.setSavedChops (2, savedChops (4));
    p.activePage.activePage.store (3);
    engine->syncFromProcessor();
    auto& inputs = engine->triggerInputs;

    struct Case
    {
        // Held as a function so that each request is queued in its own turn; queued together they
        // would overwrite one another in the single monophonic slot.
        std::function<bool()> request;
        int code;
        int note;
    };
    const Case cases[] = {
        { [&] { return engine->queueTriggerChop (2, 5); }, 0x0205, 69 },
        { [&] { return engine->queueTriggerChop (2, 0); }, 0x0200, 64 },
        { [&] { return engine->queueTriggerChop (5, 0); }, 0x0500, -1 }, // not the shown track
        { [&] { return engine->queueTriggerSavedChop (2, 1); }, 0x1201, 61 },
        { [&] { return engine->queueTriggerFrameSpan (1, 2); }, 0x41FD, -1 },
        { [&] { return engine->queueTriggerGapSpan (4, -5.0, 140.0); }, 0x04FC, -1 },
    };
    for (const auto& c : cases)
    {
        ASSERT_TRUE (c.request());
        runRequests();
        EXPECT_EQ (inputs.monoTrigger.code, c.code);
        EXPECT_EQ (inputs.monoTrigger.note, c.note) << "code " << c.code;
    }
    EXPECT_FALSE (engine->queueTriggerSavedChop (2, 100)) << "beyond the pool: refused, not cut to a byte";
    // The requested span was -5 to 140 percent, so both ends have to move.
    EXPECT_DOUBLE_EQ (p.runtimeStatus.lastGapStart[4].load(), 0.0) << "gap bounds are clamped to the track";
    EXPECT_DOUBLE_EQ (p.runtimeStatus.lastGapEnd[4].load(), 100.0);

    // Takes no track: it means the shown one, here track 2, and chop 1 becomes note 60 + 4 + 1 =
    // 65.
    ASSERT_TRUE (engine->queueReleaseChop (1));
    ASSERT_TRUE (engine->queueReleaseSavedChop (2, 3));
    // The result says that the request was queued, not that a note was found. Track 6 is not on
    // the shown page, so no note-off is added and the count below stays at 2.
    ASSERT_TRUE (engine->queueReleaseSavedChop (6, 3)); // no key: nothing to release
    ASSERT_TRUE (engine->queueReleaseGapSpan (false));
    runRequests();
    ASSERT_EQ (inputs.numPendingNoteOffs(), 2);
    EXPECT_EQ (inputs.pendingNoteOff (0).note, 65);
    EXPECT_EQ (inputs.pendingNoteOff (1).note, 63);
    // A gap span has no key, so its release is a flag instead of a note-off.
    EXPECT_TRUE (inputs.gapReleaseRequested);

    inputs.clearReleases();
    p.activePage.activePage.store (0);
    engine->syncFromProcessor();
    ASSERT_TRUE (engine->queueReleaseChop (1));
    runRequests();
    EXPECT_EQ (inputs.numPendingNoteOffs(), 0) << "the record page plays no chops from keys";
}

// Every request has to pass on the failure of the queue, because a caller told true would wait for
// something that never happens.
TEST_F (EngineRequestsTest, RequestsThatFindTheRingFullReportThatTheyWereNotDone)
{
    auto& p = *processor;
    // Fills the ring with tasks that do nothing. No block runs in between, so it stays full until
    // the synchronisation below.
    while (engine->queueTask ([] (RealtimeManager&) {}))
        ;
    EXPECT_FALSE (p.seekToPercent (50.0f));
    EXPECT_FALSE (p.killAllChopPlayback());
    EXPECT_FALSE (p.queueKillSavedChopPlayback (0, 0));
    EXPECT_FALSE (p.queueTriggerSavedChop (0, 0));
    EXPECT_FALSE (p.queueReleaseFrameSpan (false));

    EXPECT_FALSE (p.clearAllTrackAudio ({}));
    // The audio thread's task lowers this flag. Left up after a dropped task, it would refuse
    // every later clearing.
    EXPECT_FALSE (p.runtimeStatus.trackClearActive.load()) << "no busy flag stays up for a dropped task";

    engine->syncFromProcessor();
    EXPECT_TRUE (p.seekToPercent (50.0f)) << "a drained ring takes requests again";
}

// A stopped playhead moves as soon as the request runs. While the main playback runs, the target
// is stored as a pending seek and the playhead stays where it is.
TEST_F (EngineRequestsTest, SeekMovesTheStoppedPlayheadAndWaitsWhileThePlaybackRuns)
{
    auto& p = *processor;
    giveAudio (0, 48000);
    auto& state = engine->getTrackEngineState (0);
    state.slice.monoSliceActive = true;
    state.slice.currentSavedChop = 2;
    p.runtimeStatus.nowPlaying.store (true);

    ASSERT_TRUE (p.seekToPercent (25.0f));
    engine->syncFromProcessor();
    // 25 percent of 48000 samples.
    EXPECT_EQ (state.playhead.load(), 12000);
    EXPECT_FALSE (state.slice.monoSliceActive) << "a seek ends the chop that played";
    EXPECT_EQ (state.slice.currentSavedChop, -1);
    EXPECT_FALSE (p.runtimeStatus.nowPlaying.load());
    EXPECT_EQ (p.runtimeStatus.nowPlayingTrack.load(), -1);
    auto* peaks = p.getWaveformPeakSource (0);
    // The seek leaves the new position pending for the waveform; the display takes it over with
    // this call.
    peaks->applyPendingPlayhead();
    EXPECT_FLOAT_EQ (peaks->getPlayheadFraction(), 0.25f) << "the waveform shows the new position";

    engine->mainPlayback.running.store (true);
    ASSERT_TRUE (p.seekToPercent (150.0f));
    engine->syncFromProcessor();
    EXPECT_EQ (state.playhead.load(), 12000) << "a running playback moves after its block";
    EXPECT_TRUE (engine->mainPlayback.pendingSeek);
    // 150 percent is clamped to 100, the end of the 48000 samples.
    EXPECT_EQ (engine->mainPlayback.pendingSeekPosition, 48000);
    EXPECT_TRUE (engine->mainPlayback.running.load());
}

// Sets up each kind of state that a held note can leave behind, then expects a single request to
// clear it all. Anything forgotten here could restart or hold a chop after the kill.
TEST_F (EngineRequestsTest, KillAllReleasesEveryVoiceAndForgetsWhatHeldNotesDrove)
{
    auto& p = *processor;
    giveAudio (0, 48000);
    startVoice (0, 0, false, 1);
    startVoice (3, 5, true, 2);
    engine->noteSlots[60].active = true;
    engine->noteSlots[NoteSlot::frameSlot].active = true;
    engine->triggerInputs.appendNoteOff ({ 61, 0 });
    engine->triggerInputs.allNotesOff = true;
    engine->getTrackEngineState (0).slice.monoSliceActive = true;
    engine->getTrackEngineState (0).slice.loop = true;
    p.runtimeStatus.heldNotes[60].store (true);
    p.runtimeStatus.heldNotes[127].store (true);

    ASSERT_TRUE (p.killAllChopPlayback());
    engine->syncFromProcessor();

    for (int slot : { 0, 3 })
    {
        // Voices go to releasing and not straight to free, so that later blocks can fade them out
        // instead of cutting them off.
        EXPECT_EQ (engine->voiceSlots[(size_t) slot].state.load(), VoiceSlot::releasing);
        EXPECT_FALSE (engine->voiceSlots[(size_t) slot].voice.loop);
        EXPECT_EQ (engine->voiceSlots[(size_t) slot].voice.releaseLength, 0) << "the fade takes its default length";
    }
    EXPECT_EQ (engine->voiceSlots[1].state.load(), VoiceSlot::free);
    // Covers the frame slot too, which sits in the same array as the slots of the notes.
    for (const auto& slot : engine->noteSlots)
        EXPECT_FALSE (slot.active);
    EXPECT_EQ (engine->triggerInputs.numPendingNoteOffs(), 0);
    EXPECT_FALSE (engine->triggerInputs.allNotesOff);
    EXPECT_FALSE (engine->getTrackEngineState (0).slice.monoSliceActive);
    EXPECT_FALSE (engine->getTrackEngineState (0).slice.loop);
    for (const auto& held : p.runtimeStatus.heldNotes)
        EXPECT_FALSE (held.load());
}

// A voice must match in track, in index and in being a saved chop. Slots 1 to 3 each differ from
// the target in exactly one of these.
TEST_F (EngineRequestsTest, KillingOneSavedChopReleasesOnlyItsVoicesAndItsMainPlayback)
{
    auto& p = *processor;
    giveAudio (2, 48000);
    startVoice (0, 2, true, 4);  // the one to kill
    startVoice (1, 2, true, 5);  // another saved chop of the track
    startVoice (2, 3, true, 4);  // the same index on another track
    startVoice (3, 2, false, 4); // a plain chop with the same index

    // Lowered first, so that finding it raised later can only come from the kill.
    p.runtimeStatus.playbackStopped.store (false);

    // The main playback is track 0's (the sounding track), so track 2's request leaves it alone.
    ASSERT_TRUE (p.queueKillSavedChopPlayback (2, 4));
    engine->syncFromProcessor();
    EXPECT_EQ (engine->voiceSlots[0].state.load(), VoiceSlot::releasing);
    EXPECT_EQ (engine->voiceSlots[0].voice.releaseLength, 480) << "10 ms at 48 kHz";
    EXPECT_EQ (engine->voiceSlots[0].voice.releaseRemaining, 480);
    for (int slot : { 1, 2, 3 })
        EXPECT_EQ (engine->voiceSlots[(size_t) slot].state.load(), VoiceSlot::playing) << "slot " << slot;
    EXPECT_FALSE (p.runtimeStatus.playbackStopped.load());

    // The same saved chop playing on the sounding track stops the main playback.
    giveAudio (0, 48000);
    auto& sounding = engine->getTrackEngineState (0).slice;
    sounding.monoSliceActive = true;
    sounding.currentSavedChop = 4;
    ASSERT_TRUE (p.queueKillSavedChopPlayback (0, 4));
    engine->syncFromProcessor();
    EXPECT_TRUE (p.runtimeStatus.playbackStopped.load());
    EXPECT_FALSE (sounding.monoSliceActive);
    EXPECT_EQ (sounding.currentSavedChop, -1);
}

// The order matters: the request with true comes first, so a plain overwrite by the second would
// lose it.
TEST_F (EngineRequestsTest, FrameSpanReleasesOfOneBlockCombineTheirStopNow)
{
    auto& p = *processor;
    ASSERT_TRUE (p.queueReleaseFrameSpan (true));
    ASSERT_TRUE (p.queueReleaseFrameSpan (false));
    runRequests();
    EXPECT_TRUE (engine->triggerInputs.frameReleaseRequested);
    EXPECT_TRUE (engine->triggerInputs.frameReleaseStopNow) << "once asked to stop now it stays so";
}

// Clearing happens in steps: the caller's thread checks for busy jobs, raises the flag and calls
// back, the audio thread empties the tracks and lowers the flag, and the message thread empties
// the waveform overviews.
TEST_F (EngineRequestsTest, ClearingAllAudioWaitsForJobsAndEmptiesEveryTrackOnTheAudioThread)
{
    auto& p = *processor;
    for (int t = 0; t < RealtimeManager::numTracks; ++t)
        giveAudio (t, 1000 + t);

    int calls = 0;
    const auto countCall = [&calls] { ++calls; };
    // Raises one flag at a time, so each must refuse the clearing by itself.
    for (auto* busy : { &p.runtimeStatus.importActive, &p.runtimeStatus.resampleActive, &p.runtimeStatus.reverseActive,
                        &p.runtimeStatus.chopAnalysisRunning, &p.runtimeStatus.trackDuplicateActive })
    {
        busy->store (true);
        EXPECT_FALSE (p.clearAllTrackAudio (countCall));
        busy->store (false);
    }
    // Here the busy state is a track number, with -1 for no import.
    p.runtimeStatus.importingTrack.store (3);
    EXPECT_FALSE (p.clearAllTrackAudio (countCall));
    p.runtimeStatus.importingTrack.store (-1);
    EXPECT_EQ (calls, 0) << "a job that owns audio refuses the clearing and its callback";

    // Exports and stem separations only read the audio.
    p.runtimeStatus.exportActive.store (true);
    p.runtimeStatus.stemJobState[4].store (1);
    EXPECT_TRUE (p.clearAllTrackAudio (countCall));
    EXPECT_EQ (calls, 1) << "the callback runs at once on the caller's thread";
    EXPECT_TRUE (p.runtimeStatus.trackClearActive.load());
    EXPECT_TRUE (p.trackHasAudio (8)) << "the audio goes on the audio thread";
    EXPECT_FALSE (p.clearAllTrackAudio ({})) << "a clearing under way refuses another";

    engine->syncFromProcessor();
    for (int t = 0; t < RealtimeManager::numTracks; ++t)
    {
        EXPECT_FALSE (p.trackHasAudio (t)) << "track " << t;
        EXPECT_EQ (engine->getTrackEngineState (t).recordedBuffer.getNumSamples(), 0);
    }
    EXPECT_FALSE (p.runtimeStatus.trackClearActive.load());
    EXPECT_GT (engine->getFreeBin().getNumFull(), 0) << "the audio thread retires the buffers instead of freeing them";

    auto* peaks = p.getWaveformPeakSource (8);
    juce::AudioBuffer<float> audio (1, 1000);
    audio.clear();
    ASSERT_TRUE (p.clearAllTrackAudio ({}));
    // Fills the overview after the request is queued but before it runs, so there are peaks for
    // the later steps to keep and then remove. Silence still yields peaks.
    peaks->computeRange (audio, 0, 1000);
    engine->syncFromProcessor();
    EXPECT_FALSE (peaks->getPeaks().empty()) << "the overview is emptied on the message thread, not the audio thread";
    engine->getMessageThreadCallbacks().drainMessageThreadCallbacks();
    EXPECT_TRUE (peaks->getPeaks().empty());
}

// The playhead is clamped to the track before it is turned into percent: 250 of 1000 is 25, 5000
// counts as 1000 and gives 100, and -10 gives 0.
TEST_F (EngineRequestsTest, ProgressIsTheSoundingPlayheadInPercentOfTheRecordedLength)
{
    auto& p = *processor;
    EXPECT_FLOAT_EQ (p.playbackProgressPercent(), 0.0f) << "no length, no progress";
    giveAudio (0, 1000);
    p.runtimeStatus.activeTrackLength.store (1000);
    auto& state = engine->getTrackEngineState (0);

    struct Case
    {
        int playhead;
        float percent;
    };
    for (const auto& c : { Case { 0, 0.0f }, Case { 250, 25.0f }, Case { 1000, 100.0f }, Case { 5000, 100.0f }, Case { -10, 0.0f } })
    {
        state.playhead.store (c.playhead);
        EXPECT_FLOAT_EQ (p.playbackProgressPercent(), c.percent) << "playhead " << c.playhead;
    }

    // Index -4 becomes track 0, which has audio; 12 becomes track 8, which has none.
    EXPECT_TRUE (p.trackHasAudio (-4)) << "track indices are clamped";
    EXPECT_FALSE (p.trackHasAudio (12));
}

TEST_F (EngineRequestsTest, TriggerAndKillTasksRunOnTheAudioThreadWithoutAllocatingOrLocking)
{
    auto& p = *processor;
    giveAudio (0, 48000);
    startVoice (0, 0, true, 1);
    ASSERT_TRUE (p.queueTriggerSavedChop (0, 1));
    ASSERT_TRUE (p.queueKillSavedChopPlayback (0, 1));
    ASSERT_TRUE (p.seekToPercent (10.0f));
    ASSERT_TRUE (p.queueReleaseFrameSpan (false));
    ASSERT_TRUE (p.killAllChopPlayback());

    // Created after the requests are queued, so that it measures running the tasks and not queuing
    // them.
    korvo::test::AudioThreadGuard guard;
    engine->syncFromProcessor();
    EXPECT_EQ (guard.allocations(), 0);
    EXPECT_EQ (guard.locks(), 0);
    // 10 percent of 48000. The kill-all queued after the seek leaves the playhead where the seek
    // put it.
    EXPECT_EQ (engine->getTrackEngineState (0).playhead.load(), 4800);
}

// The session's stem cache as the stem jobs leave it: Stems/Track <n> folders with files.
class StemCacheClearingTest : public EngineRequestsTest
{
protected:
    // Makes a folder with one file in it, so that emptying it can be seen, and notes its path in
    // the table. Tests hand the table to the processor themselves. The checks are EXPECT because
    // ASSERT cannot be used in a function that returns a value.
    juce::File makeCachedTrack (int trackIndex)
    {
        const auto folder = stems.getChildFile ("Track " + juce::String (trackIndex + 1));
        EXPECT_TRUE (folder.createDirectory().wasOk());
        EXPECT_TRUE (folder.getChildFile ("vocals.flac").replaceWithText ("x"));
        table.tracks[(size_t) trackIndex].folderPath = folder.getFullPathName();
        return folder;
    }

    void SetUp() override
    {
        EngineRequestsTest::SetUp();
        // The stems folder lies inside the session's folder, so the session number has to be set
        // before the folder is asked for.
        processor->setSessionNumber (12345);
        stems = processor->getOrCreateSessionSubfolder ("Stems");
        ASSERT_TRUE (stems.isDirectory());
    }

    juce::File stems;
    StemCacheTable table;
};

// A project file in the session folder decides how much goes: with one, each track's folder is
// judged by itself; without one, the whole stems folder is removed.
TEST_F (StemCacheClearingTest, WithAProjectOnlyTheFoldersOfTracksWithoutStemsAreEmptied)
{
    auto& p = *processor;
    const auto unused = makeCachedTrack (0);
    const auto used = makeCachedTrack (1);
    const auto busy = makeCachedTrack (2);
    p.setStemCacheTable (table);
    p.trackStemMode (1).store (2);
    p.runtimeStatus.stemJobState[2].store (1);
    ASSERT_TRUE (FileLocations::projectFileIn (p.getCurrentSessionFolder()).replaceWithText ("<project/>"));

    p.clearSessionStemCache();
    EXPECT_TRUE (unused.isDirectory());
    // The folder itself stays, and its contents go.
    EXPECT_EQ (unused.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    EXPECT_TRUE (used.getChildFile ("vocals.flac").existsAsFile()) << "a track playing stems keeps them";
    EXPECT_TRUE (busy.getChildFile ("vocals.flac").existsAsFile()) << "a running stem job keeps its folder";
}

// Track 0 has no stem mode and no running job, so its folder would be emptied if it lay in the
// session. The stored path alone must prevent that.
TEST_F (StemCacheClearingTest, AStoredFolderOutsideTheSessionIsNeverEmptied)
{
    auto& p = *processor;
    const auto outside = base.getChildFile ("Elsewhere/Track 1");
    ASSERT_TRUE (outside.createDirectory().wasOk());
    ASSERT_TRUE (outside.getChildFile ("keep.txt").replaceWithText ("mine"));
    table.tracks[0].folderPath = outside.getFullPathName();
    p.setStemCacheTable (table);
    ASSERT_TRUE (FileLocations::projectFileIn (p.getCurrentSessionFolder()).replaceWithText ("<project/>"));

    p.clearSessionStemCache();
    EXPECT_TRUE (outside.getChildFile ("keep.txt").existsAsFile());
}

TEST_F (StemCacheClearingTest, WithoutAProjectTheWholeStemsFolderGoes)
{
    auto& p = *processor;
    makeCachedTrack (1);
    // With a project this mode would keep the track's files; without one it makes no difference.
    p.trackStemMode (1).store (2);
    p.setStemCacheTable (table);

    p.clearSessionStemCache();
    EXPECT_FALSE (stems.exists());
    EXPECT_TRUE (p.getCurrentSessionFolder().isDirectory()) << "only the stem cache goes";
}

TEST_F (StemCacheClearingTest, WithoutASessionNothingIsTouched)
{
    auto& p = *processor;
    makeCachedTrack (0);
    // Number 0 means no session. The stems variable still points to the folder made under the
    // earlier number, which must survive.
    p.setSessionNumber (0);
    p.clearSessionStemCache();
    EXPECT_TRUE (stems.isDirectory());
}
} // namespace
