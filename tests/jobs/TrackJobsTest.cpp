#include "jobs/AudioFixtures.h"
#include "jobs/JobFixture.h"
#include "plugin/dsp/stretch/TrackStretcher.h"
#include "plugin/jobs/ReverseJob.h"
#include "plugin/jobs/TrackAudioCommit.h"
#include "plugin/jobs/TrackAudioOperations.h"
#include "support/AudioThreadGuard.h"

#include <chrono>
#include <cstring>
#include <vector>

using namespace korvo::test;

namespace
{
constexpr double fileRate = 48000.0;

class TrackJobsTest : public JobFixture
{
protected:
    juce::File clickFile (const juce::String& stem, double seconds, double clickSeconds)
    {
        return writeFixture (files, stem, FixtureFormat::wav, clickTrack ((int) (seconds * fileRate), (int) (clickSeconds * fileRate), fileRate),
                             fileRate);
    }

    // Puts audio straight into a track as a finished job leaves it.
    void placeAudio (int track, const juce::AudioBuffer<float>& audio)
    {
        auto& state = trackState (track);
        state.recordedBuffer.makeCopyOf (audio);
        state.originalBuffer.makeCopyOf (audio);
        state.sourceSampleRate = 44100.0f;
        state.recordedLength.store (audio.getNumSamples());
        TrackAudioAccess::publish (state, jobs().publishedAudio[(size_t) track]);
    }

    static bool sameSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
            return false;
        for (int c = 0; c < a.getNumChannels(); ++c)
            if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), (size_t) a.getNumSamples() * sizeof (float)) != 0)
                return false;
        return true;
    }

    // One host block under the audio-thread guard: nothing allocated, freed or locked.
    void guardedBlock()
    {
        output.clear();
        juce::MidiBuffer midi;
        AudioThreadGuard guard;
        processor->processBlock (output, midi);
        EXPECT_EQ (guard.allocations() + guard.deallocations(), 0);
        EXPECT_EQ (guard.locks(), 0);
    }

    // A guarded block and a turn of the message loop, the block's output kept in played.
    void guardedStep()
    {
        guardedBlock();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        for (int i = 0; i < output.getNumSamples(); ++i)
            played.push_back (output.getSample (0, i));
    }

    static float loudest (const std::vector<float>& samples, size_t from, size_t to)
    {
        float peak = 0.0f;
        for (auto i = from; i < to; ++i)
            peak = std::max (peak, std::abs (samples[i]));
        return peak;
    }

    // Track 0 holds a two-second tone, its saved chop 0 spans most of it and plays through the
    // main playback.
    void playSavedChop (int track = 0)
    {
        juce::AudioBuffer<float> tone (2, toneLength);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < toneLength; ++i)
                tone.setSample (c, i, 0.3f * (float) std::sin (juce::MathConstants<double>::twoPi * i / 121.0) * (float) (i + 1) / toneLength);
        placeAudio (track, tone);
        auto saved = processor->copySavedChops (track);
        saved.count = 1;
        saved.chops[0].startPercent = 10.0;
        saved.chops[0].endPercent = 90.0;
        processor->setSavedChops (track, saved);
        step();
        ASSERT_TRUE (engine->queueTriggerSavedChop (track, 0));
        for (int b = 0; b < 12; ++b)
            guardedStep();
    }

    static constexpr int toneLength = 88200;
    std::vector<float> played;

    // Two seconds of a steady stereo tone.
    static juce::AudioBuffer<float> steadyTone()
    {
        juce::AudioBuffer<float> tone (2, toneLength);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < toneLength; ++i)
                tone.setSample (c, i, 0.3f * (float) std::sin (juce::MathConstants<double>::twoPi * i / 121.0));
        return tone;
    }

    // Turns of the message loop with no host block, until done.
    bool runMessageLoopUntil (const std::function<bool()>& done)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (10 * timeScale);
        while (! done() && std::chrono::steady_clock::now() < end)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
        return done();
    }

    void toggleReverse (int track)
    {
        auto& flag = processor->trackIsReversed (track);
        flag.store (! flag.load());
        step();
        ASSERT_TRUE (settle());
    }
};

// After the host moves from 44.1 to 48 kHz, every loaded track plays at the new rate: none is
// left waiting for a resample (which would refuse polyphonic triggers on it).
TEST_F (TrackJobsTest, ARateChangeResamplesEveryLoadedTrackWithItsClickInPlace)
{
    const auto file = clickFile ("click", 1.5, 0.5);
    for (const auto track : { 0, 2, 5 })
    {
        status().fastResampleOnImport.store (track != 2);
        ASSERT_TRUE (importAndWait (file, track));
    }

    ASSERT_TRUE (settle());
    const auto chopsBefore = processor->copyChopPoints (0);
    ASSERT_TRUE (chopsBefore.analysisValid);

    prepare (48000.0);
    ASSERT_TRUE (settle());
    EXPECT_TRUE (processor->copyChopPoints (0) == chopsBefore) << "chops sit at fractions of the track: a rate change keeps them";

    for (const auto track : { 0, 2, 5 })
    {
        SCOPED_TRACE (track);
        const auto& state = trackState (track);
        EXPECT_EQ (state.recordedLength.load(), 72000);
        EXPECT_EQ (state.recordedBuffer.getNumSamples(), 72000);
        EXPECT_NEAR (peakIndex (state.recordedBuffer), 24000, 1);
        EXPECT_FALSE (state.resamplePending);
    }
    EXPECT_FALSE (status().resampleActive.load());
    EXPECT_FALSE (status().resamplePending.load());
    EXPECT_EQ (trackState (1).recordedLength.load(), 0);
}

TEST_F (TrackJobsTest, ReversingTwiceGivesTheAudioBackBitForBitWithItsChopsMirroredAndBack)
{
    ASSERT_TRUE (importAndWait (clickFile ("loop", 1.0, 0.25), 0));
    const auto forward = [&] { juce::AudioBuffer<float> copy; copy.makeCopyOf (trackState (0).recordedBuffer); return copy; }();

    auto saved = processor->copySavedChops (0);
    saved.count = 1;
    saved.chops[0].startPercent = 10.0;
    saved.chops[0].endPercent = 30.0;
    processor->setSavedChops (0, saved);
    auto frames = processor->copyChopFrames (0);
    frames.count = 1;
    frames.frames[0].startPercent = 90.0;
    frames.frames[0].spanPercent = 20.0;
    processor->setChopFrames (0, frames);
    const auto points = processor->copyChopPoints (0);
    ASSERT_TRUE (points.analysisValid);

    toggleReverse (0);
    const auto& reversed = trackState (0).recordedBuffer;
    ASSERT_EQ (reversed.getNumSamples(), forward.getNumSamples());
    for (int i : { 0, 1, 777, forward.getNumSamples() - 1 })
        EXPECT_EQ (reversed.getSample (1, i), forward.getSample (1, forward.getNumSamples() - 1 - i));
    EXPECT_EQ (processor->copySavedChops (0).chops[0].startPercent, 70.0);
    EXPECT_EQ (processor->copySavedChops (0).chops[0].endPercent, 90.0);
    EXPECT_EQ (processor->copyChopFrames (0).frames[0].startPercent, 0.0);
    EXPECT_EQ (processor->copyChopFrames (0).frames[0].spanPercent, 20.0);
    const auto mirrored = processor->copyChopPoints (0);
    EXPECT_TRUE (mirrored.mirroredForReverse);
    EXPECT_TRUE (std::is_sorted (mirrored.transientRanking.begin(), mirrored.transientRanking.end(),
                                 [] (const ChopPoint& a, const ChopPoint& b) { return a.positionPercent < b.positionPercent; }));

    toggleReverse (0);
    EXPECT_TRUE (sameSamples (trackState (0).recordedBuffer, forward));
    const auto back = processor->copyChopPoints (0);
    EXPECT_FALSE (back.mirroredForReverse);
    for (size_t i = 0; i < back.transientRanking.size(); ++i)
    {
        EXPECT_NEAR (back.transientRanking[i].positionPercent, points.transientRanking[i].positionPercent, 1.0e-9);
        EXPECT_EQ (back.transientRanking[i].priority, points.transientRanking[i].priority);
    }
    EXPECT_NEAR (processor->copySavedChops (0).chops[0].startPercent, 10.0, 1.0e-9);
}

// A reverse toggled while the track plays freely neither stops nor clicks: the playback turns
// round where it is, reads on backward while the job runs and carries on from the mirrored
// place once the reversed audio lands, with nothing allocated or locked on the audio thread.
TEST_F (TrackJobsTest, AReverseDuringFreePlaybackTurnsTheSoundRoundWithoutAStop)
{
    constexpr int length = toneLength, startAt = 50000;
    const auto tone = steadyTone();
    placeAudio (0, tone);
    status().playbackStopped.store (false);
    engine->playbackStopped.store (false);
    engine->setPlaybackPosition (startAt, false);

    std::vector<float> heard;
    std::vector<int> positions; // the playhead in the forward audio's samples
    const auto block = [&] (bool guarded) {
        output.clear();
        juce::MidiBuffer midi;
        {
            AudioThreadGuard guard;
            processor->processBlock (output, midi);
            if (guarded)
            {
                EXPECT_EQ (guard.allocations() + guard.deallocations(), 0);
                EXPECT_EQ (guard.locks(), 0);
            }
        }
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        for (int i = 0; i < output.getNumSamples(); ++i)
            heard.push_back (output.getSample (0, i));
        const auto playhead = trackState (0).playhead.load();
        positions.push_back (jobs().audioReversed[0].load() ? length - playhead : playhead);
    };

    for (int b = 0; b < 24; ++b)
        block (b > 0);
    ASSERT_TRUE (engine->mainPlayback.running.load());
    const auto settled = heard.size() / 2;
    float ownStep = 0.0f, ownPeak = 0.0f;
    for (auto i = settled; i < heard.size(); ++i)
    {
        ownStep = std::max (ownStep, std::abs (heard[i] - heard[i - 1]));
        ownPeak = std::max (ownPeak, std::abs (heard[i]));
    }
    ASSERT_GT (ownPeak, 0.1f);

    const auto toggleAt = heard.size();
    const auto toggleBlock = positions.size();
    processor->trackIsReversed (0).store (true);
    auto landedAfter = -1;
    for (int b = 0; b < 2000 && (landedAfter < 0 || b < landedAfter + 24); ++b)
    {
        block (true);
        if (landedAfter < 0 && jobs().audioReversed[0].load() && ! status().reverseActive.load())
            landedAfter = b;
    }
    ASSERT_GE (landedAfter, 0) << "the reverse landed";
    EXPECT_TRUE (engine->mainPlayback.running.load()) << "the playback went on through the reverse";
    EXPECT_FALSE (trackState (0).slice.reverseInProgress);
    EXPECT_EQ (trackState (0).recordedBuffer.getSample (0, 100), tone.getSample (0, length - 101));

    float worstStep = 0.0f;
    for (auto i = toggleAt; i < heard.size(); ++i)
        worstStep = std::max (worstStep, std::abs (heard[i] - heard[i - 1]));
    EXPECT_LT (worstStep, 1.6f * ownStep) << "no click where the playback turns or where the reversed audio lands";
    for (auto from = toggleAt; from + 512 <= heard.size(); from += 512)
    {
        const auto loudest = std::abs (*std::max_element (heard.begin() + (long) from, heard.begin() + (long) from + 512,
                                                          [] (float a, float b) { return std::abs (a) < std::abs (b); }));
        ASSERT_GT (loudest, 0.5f * ownPeak) << "sound at sample " << from - toggleAt << " after the toggle";
    }

    // Each block moves the heard place one block further back, the landing included.
    for (auto b = toggleBlock; b < positions.size(); ++b)
        EXPECT_NEAR (positions[b] - positions[b - 1], -512, 2) << "block " << b - toggleBlock << " after the toggle";
}

// A chop cannot turn round while it sounds: a reverse toggled meanwhile fades the chop out at the
// end of that block, and only the restart in the next one starts the reverse, so the sound is
// never cut off mid-block.
TEST_F (TrackJobsTest, AReverseWhileAChopPlaysFadesItOutAndReversesAtTheRestart)
{
    processor->processingEffects.disableLimiter.store (true); // its look-ahead would delay the fade
    playSavedChop();
    const auto& main = engine->mainPlayback;
    ASSERT_TRUE (main.running.load());
    ASSERT_TRUE (trackState (0).slice.monoSliceActive);
    const auto playing = loudest (played, played.size() - 512, played.size());
    ASSERT_GT (playing, 0.02f);
    const auto forward = [&] { juce::AudioBuffer<float> copy; copy.makeCopyOf (trackState (0).recordedBuffer); return copy; }();

    processor->trackIsReversed (0).store (true);
    const auto toggleAt = played.size();
    guardedStep();
    EXPECT_TRUE (main.reverseRequested);
    EXPECT_EQ (main.restart.state.load(), RestartState::restartRequested) << "the block faded out for the restart";
    EXPECT_FALSE (status().reverseActive.load()) << "no reverse while the chop still sounds";
    EXPECT_GT (loudest (played, toggleAt, toggleAt + 64), 0.5f * playing) << "the block starts where the chop was";
    EXPECT_LT (std::abs (played.back()), 0.05f * playing) << "and ends faded out";

    guardedStep();
    EXPECT_TRUE (status().reverseActive.load()) << "the restart started the reverse";
    EXPECT_FALSE (main.reverseRequested);
    EXPECT_EQ (main.restart.state.load(), RestartState::idle);
    EXPECT_FALSE (main.running.load());

    ASSERT_TRUE (settle());
    EXPECT_TRUE (jobs().audioReversed[0].load());
    EXPECT_EQ (trackState (0).recordedBuffer.getSample (0, 100), forward.getSample (0, toneLength - 101));

    // Nothing is left waiting: the chop plays again, from the reversed audio.
    ASSERT_TRUE (engine->queueTriggerSavedChop (0, 0));
    const auto again = played.size();
    for (int b = 0; b < 12; ++b)
        guardedStep();
    EXPECT_TRUE (main.running.load());
    EXPECT_GT (loudest (played, again, played.size()), 0.02f);
}

// Free playback ringing out at the track's end cannot turn round either: it fades out for the
// restart, and once the reversed audio lands it plays on from the mirrored place.
TEST_F (TrackJobsTest, AReverseWhileFreePlaybackRingsOutPlaysOnFromTheMirroredPlace)
{
    placeAudio (0, steadyTone());
    status().freePlaybackLoop.store (false);
    status().playbackStopped.store (false);
    engine->playbackStopped.store (false);
    engine->setPlaybackPosition (toneLength - 4096, false);
    const auto& main = engine->mainPlayback;
    for (int b = 0; b < 40 && ! main.ending.load(); ++b)
        guardedStep();
    ASSERT_TRUE (main.ending.load());
    ASSERT_GT (main.tailRemaining.load(), 512);

    processor->trackIsReversed (0).store (true);
    const auto toggleAt = played.size();
    guardedStep();
    EXPECT_TRUE (main.reverseRequested);
    EXPECT_FALSE (status().reverseActive.load());
    EXPECT_GT (loudest (played, toggleAt, toggleAt + 64), 0.1f) << "the tail fades out instead of being cut";

    ASSERT_TRUE (runUntil ([&] { return jobs().audioReversed[0].load() && ! status().reverseActive.load(); }));
    const auto landedAt = played.size();
    for (int b = 0; b < 8; ++b)
        guardedStep();
    EXPECT_TRUE (main.running.load()) << "no stop";
    EXPECT_GT (loudest (played, played.size() - 512, played.size()), 0.1f);
    EXPECT_GT (trackState (0).playhead.load(), 0);
    EXPECT_LT (trackState (0).playhead.load(), (int) (played.size() - landedAt) + 8192) << "from the start of the reversed audio";
}

// Turned back before the restart, the switch matches the audio again: no reverse runs and the
// playback is prepared afresh where it stood.
TEST_F (TrackJobsTest, AReverseTurnedBackBeforeTheRestartLeavesTheAudioAsItIs)
{
    playSavedChop();
    const auto& main = engine->mainPlayback;
    ASSERT_TRUE (main.running.load());
    const auto forward = [&] { juce::AudioBuffer<float> copy; copy.makeCopyOf (trackState (0).recordedBuffer); return copy; }();

    processor->trackIsReversed (0).store (true);
    guardedStep();
    ASSERT_TRUE (main.reverseRequested);
    const auto stoodAt = trackState (0).playhead.load();

    processor->trackIsReversed (0).store (false);
    guardedStep();
    EXPECT_FALSE (main.reverseRequested);
    EXPECT_FALSE (status().reverseActive.load());
    EXPECT_TRUE (main.running.load()) << "the stretcher was prepared again";
    EXPECT_EQ (main.restart.state.load(), RestartState::restarted);
    EXPECT_NEAR (trackState (0).playhead.load(), stoodAt, 4096) << "at the playhead, not at a mirrored place";

    ASSERT_TRUE (settle());
    EXPECT_FALSE (jobs().audioReversed[0].load());
    EXPECT_TRUE (sameSamples (trackState (0).recordedBuffer, forward));
}

// A start on another track that takes the restart over, or another track's reverse holding the
// job, does not lose the switch: the audio turns round once it can.
TEST_F (TrackJobsTest, AReverseSwitchIsNotLostToAnotherTracksStartOrReverse)
{
    playSavedChop (1);
    playSavedChop (0);
    ASSERT_TRUE (engine->mainPlayback.running.load());
    ASSERT_EQ (engine->getActiveTrack(), 0);

    // The toggle and a start on track 1 reach the same block.
    processor->trackIsReversed (0).store (true);
    ASSERT_TRUE (engine->queueTriggerSavedChop (1, 0));
    guardedStep();
    guardedStep();
    ASSERT_TRUE (settle());
    EXPECT_TRUE (jobs().audioReversed[0].load()) << "track 0 plays as its switch says";
    EXPECT_FALSE (engine->mainPlayback.reverseRequested);

    // Track 1 is reversed by a job when track 0's switch moves: track 0 waits its turn.
    processor->activePage.activePage.store (1);
    processor->runtimeStatus.stopRequested.store (true);
    ASSERT_TRUE (runUntil ([&] { return engine->getActiveTrack() == 0 && ! engine->mainPlayback.running.load(); }));
    processor->trackIsReversed (1).store (true);
    ASSERT_TRUE (jobs().reverses().handleReverse (1));
    ASSERT_TRUE (status().reverseActive.load());
    processor->trackIsReversed (0).store (false);
    step();
    ASSERT_TRUE (settle());
    EXPECT_TRUE (jobs().audioReversed[1].load());
    EXPECT_FALSE (jobs().audioReversed[0].load()) << "track 0 turned back after track 1's reverse";
}

// With the free bin full the audio thread neither frees the replaced audio nor swaps it: the
// reversed audio waits in the task ring, a view the message thread holds stays readable, and
// once the message thread has emptied the bin the reverse lands and the old audio goes to the bin.
TEST_F (TrackJobsTest, AFullFreeBinDefersAnAudioSwapInsteadOfFreeingOnTheAudioThread)
{
    const auto forward = FileTestFolder::ramp (2, 20000);
    placeAudio (0, forward);
    step();
    fillFreeBin();
    TrackAudioAccess::AudioView view;
    ASSERT_TRUE (TrackAudioAccess::viewPlaybackAudio (jobs().publishedAudio[0], view));

    processor->trackIsReversed (0).store (true);
    guardedBlock();
    ASSERT_TRUE (status().reverseActive.load());
    auto& tasks = engine->taskScheduler;
    ASSERT_TRUE (runMessageLoopUntil ([&] { return tasks.getNumWaiting() > 0; })) << "the reversed audio is handed over";

    for (int b = 0; b < 3; ++b)
        guardedBlock();
    EXPECT_FALSE (jobs().audioReversed[0].load()) << "no swap without room for the old audio";
    EXPECT_TRUE (status().reverseActive.load());
    EXPECT_GT (tasks.getNumWaiting(), 0) << "the swap waits in the ring";
    EXPECT_EQ (engine->getFreeBin().getNumFree(), 0);
    EXPECT_EQ (view.data[0][100], forward.getSample (0, 100));

    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (engine->getFreeBin().getNumFull(), 0) << "the audio thread had the message thread empty the bin";
    guardedBlock();
    EXPECT_TRUE (jobs().audioReversed[0].load());
    EXPECT_EQ (trackState (0).recordedBuffer.getSample (0, 100), forward.getSample (0, 20000 - 101));
    EXPECT_EQ (engine->getFreeBin().getNumFull(), 1) << "the old audio waits in the bin";
    EXPECT_EQ (view.data[0][100], forward.getSample (0, 100)) << "and stays readable until the bin is emptied";
    ASSERT_TRUE (settle());
    EXPECT_FALSE (status().reverseActive.load());
}

// Clearing more buffers than the bin holds goes track by track: the tracks beyond the bin's room
// wait for it to be emptied, none is freed on the audio thread and every track ends empty.
TEST_F (TrackJobsTest, ClearingMoreAudioThanTheFreeBinHoldsWaitsForRoomTrackByTrack)
{
    for (int t = 0; t < RealtimeManager::numTracks; ++t)
    {
        placeAudio (t, FileTestFolder::ramp (2, 1000));
        for (const auto slot : { 1, 2 })
            trackState (t).stemSources[(size_t) slot].setSize (2, 1000);
    }
    ASSERT_GT (RealtimeManager::numTracks * 4, FreeBin::numSlots);
    step();
    engine->freeBinReaper.stop();
    ASSERT_EQ (engine->getFreeBin().getNumFull(), 0);

    ASSERT_TRUE (jobs().operations().clearAllTrackAudio ([] {}));
    guardedBlock();
    EXPECT_TRUE (status().trackClearActive.load()) << "the clear waits for room";
    EXPECT_EQ (trackState (0).recordedLength.load(), 0);
    EXPECT_GT (trackState (RealtimeManager::numTracks - 1).recordedLength.load(), 0);

    for (int turn = 0; turn < 4 && status().trackClearActive.load(); ++turn)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        guardedBlock();
    }
    EXPECT_FALSE (status().trackClearActive.load());
    for (int t = 0; t < RealtimeManager::numTracks; ++t)
    {
        EXPECT_EQ (trackState (t).recordedLength.load(), 0) << t;
        EXPECT_EQ (trackState (t).countHeldAudioBuffers(), 0) << t;
    }
}

// A reverse asked for while the track's import runs waits for it, and lands on the track it was
// asked for even when another track is active by then.
TEST_F (TrackJobsTest, AReverseDuringAnImportWaitsAndLandsOnItsOwnTrack)
{
    const auto file = clickFile ("long", 20.0, 5.0);
    status().fastResampleOnImport.store (false);
    ASSERT_TRUE (processor->queueFileImport (file.getFullPathName(), 0));
    ASSERT_TRUE (runUntil ([&] { return status().importActive.load() && status().importPercent.load() > 10; }));

    processor->trackIsReversed (0).store (true);
    step();
    EXPECT_FALSE (status().reverseActive.load()) << "no reverse while the import owns the track";
    processor->activePage.activePage.store (2);
    ASSERT_TRUE (settle());

    const auto& state = trackState (0);
    const auto length = state.recordedLength.load();
    ASSERT_EQ (length, (int) std::ceil (20.0 * 44100.0));
    EXPECT_NEAR (peakIndex (state.recordedBuffer), length - 1 - (int) std::lround (5.0 * 44100.0), 1);
    EXPECT_TRUE (jobs().audioReversed[0].load());
    EXPECT_EQ (trackState (1).recordedLength.load(), 0);
}

TEST_F (TrackJobsTest, DuplicateAndDeleteRefuseWhatTheyCannotDoWithoutTouchingTheModel)
{
    placeAudio (0, FileTestFolder::ramp (2, 1000));
    auto& operations = jobs().operations();
    int started = 0;
    const auto count = [&started] { ++started; };

    struct Case
    {
        int from, to;
    };
    for (const auto c : { Case { 2, 2 }, Case { -1, 3 }, Case { 0, 9 }, Case { 4, 1 } })
        EXPECT_FALSE (operations.duplicateTrackAudio (c.from, c.to, count)) << c.from << " -> " << c.to;
    EXPECT_FALSE (operations.deleteTrackAudio (9, count));

    status().chopAnalysisRunning.store (true);
    EXPECT_FALSE (operations.duplicateTrackAudio (0, 1, count));
    EXPECT_FALSE (operations.deleteTrackAudio (0, count));
    EXPECT_FALSE (operations.clearAllTrackAudio (count));
    status().chopAnalysisRunning.store (false);
    EXPECT_EQ (started, 0);

    processor->trackIsReversed (0).store (true);
    trackState (0).isReversed.store (true);
    jobs().audioReversed[0].store (true); // the source holds its audio reversed
    const auto generation = trackState (3).audioGeneration.load();
    ASSERT_TRUE (operations.duplicateTrackAudio (0, 3, count));
    EXPECT_FALSE (operations.duplicateTrackAudio (0, 4, count)) << "one edit at a time";
    step();
    EXPECT_EQ (started, 1);
    EXPECT_EQ (trackState (3).audioGeneration.load(), generation + 1);
    EXPECT_TRUE (sameSamples (trackState (3).recordedBuffer, trackState (0).recordedBuffer));
    EXPECT_TRUE (processor->trackIsReversed (3).load());
    EXPECT_FALSE (status().trackDuplicateActive.load());

    ASSERT_TRUE (operations.deleteTrackAudio (3, count));
    step();
    EXPECT_EQ (started, 2);
    EXPECT_EQ (trackState (3).recordedLength.load(), 0);
    EXPECT_FALSE (processor->trackIsReversed (3).load());
    EXPECT_FALSE (status().trackClearActive.load());
}

// An edit whose audio-thread half cannot be queued must not edit the model either.
TEST_F (TrackJobsTest, EditsThatFindTheTaskRingFullChangeNothing)
{
    placeAudio (0, FileTestFolder::ramp (2, 1000));
    int queued = 0;
    while (engine->queueTask ([] (RealtimeManager&) {}))
        ++queued;
    ASSERT_GT (queued, 0);

    int started = 0;
    const auto count = [&started] { ++started; };
    auto& operations = jobs().operations();
    EXPECT_FALSE (operations.clearAllTrackAudio (count));
    EXPECT_FALSE (operations.deleteTrackAudio (0, count));
    EXPECT_FALSE (operations.duplicateTrackAudio (0, 1, count));
    EXPECT_EQ (started, 0);
    EXPECT_FALSE (status().trackClearActive.load());
    EXPECT_FALSE (status().trackDuplicateActive.load());

    step();
    EXPECT_TRUE (operations.clearAllTrackAudio (count)) << "the flags did not stay up";
    EXPECT_EQ (started, 1);
}

TEST_F (TrackJobsTest, PeakQueriesSplitTheRangeIntoTheirBins)
{
    juce::AudioBuffer<float> audio (2, 10);
    for (int i = 0; i < 10; ++i)
    {
        audio.setSample (0, i, 0.2f + 0.03f * (float) i);
        audio.setSample (1, i, i == 7 ? -0.5f : 0.3f);
    }
    placeAudio (0, audio);
    auto& commits = jobs().commits();

    const auto bins = commits.getPeaksForRange (0, 0.0f, 100.0f, 4);
    ASSERT_EQ (bins.size(), 4u);
    EXPECT_FLOAT_EQ (bins[0].max, 0.3f);          // [0, 2)
    EXPECT_FLOAT_EQ (bins[3].max, 0.2f + 0.27f);  // [6, 10), the remainder
    EXPECT_FLOAT_EQ (bins[3].min, -0.5f);
    EXPECT_EQ (bins[1].min, 0.0f) << "both ends start at 0";

    const auto sparse = commits.getPeaksForRange (0, 0.0f, 30.0f, 8);
    ASSERT_EQ (sparse.size(), 8u);
    EXPECT_GT (sparse[2].max, 0.0f);
    EXPECT_EQ (sparse[3].max, 0.0f);
    EXPECT_EQ (commits.getPeaksForRange (0, -10.0f, 150.0f, 4).size(), 4u);

    EXPECT_TRUE (commits.getPeaksForRange (0, 0.0f, 100.0f, 0).empty());
    EXPECT_TRUE (commits.getPeaksForRange (0, 60.0f, 40.0f, 4).empty());
    EXPECT_TRUE (commits.getPeaksForRange (5, 0.0f, 100.0f, 4).empty());

    juce::AudioBuffer<float> pair (2, 3);
    pair.clear();
    for (int i = 0; i < 3; ++i)
    {
        pair.setSample (0, i, 1.0f);
        pair.setSample (1, i, 3.0f);
    }
    placeAudio (1, pair);
    const auto channels = commits.getTrackChannels (1);
    ASSERT_EQ (channels.data.size(), 2u);
    EXPECT_EQ (channels.length, 3);
    EXPECT_EQ (channels.data[1][2], 3.0f) << "the playing audio itself, not a copy";
    EXPECT_EQ (channels.data[0], trackState (1).recordedBuffer.getReadPointer (0));
    EXPECT_TRUE (commits.getTrackChannels (6).data.empty());
}

// A file of another channel count imported while the engine plays (a mono file over stereo audio
// and back, on the playing track or another one) reshapes the track's stretcher in the block
// that takes the new audio, with no lock and no allocation on the audio thread.
TEST_F (TrackJobsTest, AChannelChangeDuringPlaybackTakesNoLock)
{
    const auto tone = steadyTone();
    juce::AudioBuffer<float> monoTone (1, toneLength);
    monoTone.copyFrom (0, 0, tone, 0, 0, toneLength);
    const auto mono = writeFixture (files, "mono", FixtureFormat::wav, monoTone, fileRate);
    const auto stereo = writeFixture (files, "stereo", FixtureFormat::wav, tone, fileRate);
    placeAudio (0, tone);
    placeAudio (1, tone);
    step();

    const struct
    {
        const char* what;
        int track;
        const juce::File& file;
        int channels;
    } cases[] = {
        { "another track turns mono", 1, mono, 1 },
        { "the playing track turns mono", 0, mono, 1 },
        { "the playing track turns stereo again", 0, stereo, 2 },
    };

    const auto& main = engine->mainPlayback;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        status().playbackStopped.store (false);
        engine->playbackStopped.store (false);
        engine->setPlaybackPosition (1000, false);
        for (int b = 0; b < 8; ++b)
            guardedStep();
        ASSERT_TRUE (main.running.load());
        ASSERT_NE (trackState (c.track).stretcher->getChannels(), c.channels);

        const auto imports = status().importCompletions.load();
        ASSERT_TRUE (processor->queueFileImport (c.file.getFullPathName(), c.track));
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (20 * timeScale);
        while (trackState (c.track).stretcher->getChannels() != c.channels && std::chrono::steady_clock::now() < end)
            guardedStep();
        ASSERT_EQ (trackState (c.track).stretcher->getChannels(), c.channels);
        EXPECT_EQ (trackState (c.track).recordedBuffer.getNumChannels(), c.channels);
        ASSERT_TRUE (runUntil ([&] { return status().importCompletions.load() != imports; }));
    }
}
} // namespace
